// The platform file layer: the few file operations the conversion driver
// needs, behind one interface so that each platform puts its own file beside
// this one (file_posix.cpp here, file_win32.cpp for Windows) and a test can
// wrap the real layer and make any single operation fail.
//
// Every operation returns 0 on success or an error code. The codes are those
// of EInOutError (library/errors.h): the platform's error number mapped by
// SystemErrorCode onto 2 not found, 3 bad name, 4 too many open files,
// 5 access denied, 101 disk full, or left as it is.
//
// Nothing here buffers: the driver reads and writes in large blocks of its
// own. A layer that does keep blocks of its own (the tool's read-ahead) may
// lend them instead of copying: ReadView.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace hanzen::library::platform {

// An open file: a descriptor on POSIX, a HANDLE on Windows.
using TFileHandle = std::intptr_t;
inline constexpr TFileHandle kNoFile = -1;

// What Query learns about a path.
struct TFileInfo {
    bool IsDirectory = false;
    // Neither a file nor a folder: a FIFO, a device, a socket.
    bool IsOther = false;
    // The permission bits (rwxrwxrwx) of the entry.
    unsigned Permissions = 0;
    // The owner may write the entry, by its mode bits alone (also for root).
    bool OwnerWritable = false;
    // The calling process may open the entry for writing, as the system
    // decides for its effective user and groups (ACLs included).
    bool CallerMayWrite = false;
    // The entry's identity: two paths name the same file when both are equal
    // (0 and 0 where the platform tells none).
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
};

// What tells a file's content apart from what it was: taken on the open
// file before it is read and again after, they differ when something wrote
// to it meanwhile.
struct TFileStamp {
    // Only a regular file has a size and a time to compare; a FIFO, a
    // terminal or a device is never found changed.
    bool IsRegular = false;
    std::uint64_t Size = 0;
    // The last modification, in nanoseconds since the platform's epoch.
    std::int64_t ModifiedNs = 0;

    friend bool operator==(const TFileStamp& a, const TFileStamp& b) {
        return a.IsRegular == b.IsRegular && a.Size == b.Size && a.ModifiedNs == b.ModifiedNs;
    }
    friend bool operator!=(const TFileStamp& a, const TFileStamp& b) { return !(a == b); }
};

class TFileSystem {
public:
    virtual ~TFileSystem() = default;

    // Opens an existing file for reading. A folder fails with 5.
    virtual int OpenRead(const std::string& path, TFileHandle& file) = 0;
    // Creates a new file for writing. It fails with kFileExistsCode when any
    // entry, a symbolic link included, is already at path: an existing file
    // is never opened or emptied, and no link is followed. permissions < 0
    // gives the platform's default for a new file; otherwise the file gets
    // exactly these permission bits (on POSIX; Windows has none to give).
    virtual int CreateNew(const std::string& path, int permissions, TFileHandle& file) = 0;
    // Reads up to size bytes; got is 0 at the end of the file.
    virtual int Read(TFileHandle file, void* buffer, std::size_t size, std::size_t& got) = 0;
    // Writes all size bytes.
    virtual int Write(TFileHandle file, const void* data, std::size_t size) = 0;

    // Read without the copy, for a layer whose reads go through blocks of its
    // own. A layer that passes calls on to another passes this on too; one
    // that does not gets the base's, which falls back on Read, so that every
    // layer keeps working.
    //
    // Reads up to size bytes into storage of the layer's own and points data
    // at them, valid until the next operation on the file; got is 0 at the
    // end. Returning 0 with data null, the layer lends nothing for this file
    // (the base never does): the caller reads it with Read instead.
    virtual int ReadView(TFileHandle /*file*/, std::size_t /*size*/, const char*& data, std::size_t& got) {
        data = nullptr;
        got = 0;
        return 0;
    }
    // Makes what was written to the file durable (fsync).
    virtual int Sync(TFileHandle file) = 0;
    // Closes the file; the handle is gone afterwards even when this fails.
    virtual int Close(TFileHandle file) = 0;
    // Puts the file at from in the place of to in one step: a file at to is
    // replaced, and on a failure to is left as it was. Then makes the change
    // durable (on POSIX by syncing the folder of to); a failure of that is
    // reported although to is already the new file.
    virtual int Replace(const std::string& from, const std::string& to) = 0;
    // Gives the new file (open for writing) what the existing file at path
    // has beside its content: owner and group (where the caller may; else
    // the group alone when the caller belongs to it, as cp -p does), every
    // mode bit (setuid, setgid and sticky too), extended attributes and the
    // access ACL. An attribute the file system does not keep or the caller
    // may not set (trusted.*) is skipped, not a failure. Where Replace
    // carries these over itself (Windows) this does nothing.
    virtual int KeepAttributes(const std::string& path, TFileHandle file) = 0;
    // Removes the file (the entry itself, never a link's target).
    virtual int Remove(const std::string& path) = 0;
    // Looks up the entry at path, following symbolic links; 2 when there is
    // none.
    virtual int Query(const std::string& path, TFileInfo& info) = 0;
    // The stamp of an open file.
    virtual int Stamp(TFileHandle file, TFileStamp& stamp) = 0;
    // The path a destination is written at: path itself, unless it is a
    // symbolic link, which is followed (hop by hop) to the file it names, so
    // that the link stays and that file is replaced. A link is followed only
    // when its owner is the caller or the owner of the folder holding it (a
    // link planted in a shared folder is not); a link so refused, a dangling
    // link, a resolution that passes through /proc or /dev/fd, or one that
    // ends at anything but a regular file fails with 5 (access denied). No
    // entry at path is no failure: target is path.
    virtual int ResolveDestination(const std::string& path, std::string& target) = 0;
};

// The file layer of the platform the library was built for.
TFileSystem& SystemFileSystem();

// The code CreateNew returns when its path is taken.
extern const int kFileExistsCode;

// Maps a platform error number onto the codes of EInOutError.
int SystemErrorCode(int systemError);

// The directory part of a path, ready for a file name to be appended: on
// POSIX everything up to and including the last '/', empty when there is none;
// on Windows Win32DirectoryPrefix (library/platform/path.h).
std::string DirectoryPrefix(const std::string& path);

// A number no other process can predict, from the system's random source,
// for names that a planted file must not be able to take first.
std::uint64_t RandomNumber();

}  // namespace hanzen::library::platform
