// The Windows file layer: the ANSI file functions, so that every path is
// taken as the caller gave it, in the system code page (932).
//
// Error codes are GetLastError's numbers, which are already those of the
// message table (2 not found, 3 bad path, 4 too many open files, 5 access
// denied); only the two disk-full errors are mapped, onto 101.
//
// Sharing: the source may be read and written by others while it is read (a
// CSV file open in a spreadsheet can still be converted); the temporary file
// is opened by no one else while it is written.
// rand_s is declared only with this, before the first standard header.
#define _CRT_RAND_S
#include "library/platform/file.h"

#include <stdlib.h>
#include <windows.h>

#include <algorithm>

#include "library/platform/path.h"

namespace hanzen::library::platform {

const int kFileExistsCode = ERROR_FILE_EXISTS;

int SystemErrorCode(int systemError) {
    switch (systemError) {
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
        return 101;
    default:
        return systemError;
    }
}

namespace {

// ReadFile and WriteFile take a DWORD count; the driver's blocks are far
// smaller, but a larger one is split.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;

// The code of the failure that just happened. A failure never reads as
// success, even if the system left no error number.
int LastError() {
    const DWORD error = ::GetLastError();
    return SystemErrorCode(error != ERROR_SUCCESS ? static_cast<int>(error) : ERROR_GEN_FAILURE);
}

HANDLE Handle(TFileHandle file) { return reinterpret_cast<HANDLE>(file); }

class TWin32FileSystem final : public TFileSystem {
public:
    int OpenRead(const std::string& path, TFileHandle& file) override {
        // Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open (5).
        HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (h == INVALID_HANDLE_VALUE) return LastError();
        file = reinterpret_cast<TFileHandle>(h);
        return 0;
    }

    // Windows has no permission bits to give: the new file takes the access
    // rights its folder passes on, which is what a replaced destination had
    // unless someone changed them by hand.
    int CreateNew(const std::string& path, int /*permissions*/, TFileHandle& file) override {
        // CREATE_NEW fails on any entry at path and opens nothing there.
        HANDLE h = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            if (::GetLastError() == ERROR_ALREADY_EXISTS) return kFileExistsCode;
            return LastError();
        }
        file = reinterpret_cast<TFileHandle>(h);
        return 0;
    }

    int Read(TFileHandle file, void* buffer, std::size_t size, std::size_t& got) override {
        DWORD n = 0;
        if (!::ReadFile(Handle(file), buffer, static_cast<DWORD>(std::min(size, kMaxTransfer)), &n,
                        nullptr)) {
            // A pipe whose writer has gone is at its end.
            if (::GetLastError() == ERROR_BROKEN_PIPE) {
                got = 0;
                return 0;
            }
            return LastError();
        }
        got = n;
        return 0;
    }

    int Write(TFileHandle file, const void* data, std::size_t size) override {
        const char* p = static_cast<const char*>(data);
        while (size > 0) {
            DWORD n = 0;
            if (!::WriteFile(Handle(file), p, static_cast<DWORD>(std::min(size, kMaxTransfer)), &n,
                             nullptr))
                return LastError();
            // A disk file takes every byte or fails; nothing taken would
            // loop for ever.
            if (n == 0) return ERROR_WRITE_FAULT;
            p += n;
            size -= n;
        }
        return 0;
    }

    int Sync(TFileHandle file) override {
        // A device that cannot flush (ERROR_INVALID_FUNCTION) has nothing
        // to flush.
        if (!::FlushFileBuffers(Handle(file)) && ::GetLastError() != ERROR_INVALID_FUNCTION)
            return LastError();
        return 0;
    }

    int Close(TFileHandle file) override {
        if (!::CloseHandle(Handle(file))) return LastError();
        return 0;
    }

    int Replace(const std::string& from, const std::string& to) override {
        // Windows refuses to replace a read-only file, but Wine's
        // MoveFileExA replaces it all the same: the attribute is tested
        // here so that both keep the destination.
        const DWORD attributes = ::GetFileAttributesA(to.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0)
            return ERROR_ACCESS_DENIED;
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            // An existing destination keeps its ACL, attributes, creation
            // time and streams: ReplaceFileA carries them over to the new
            // content.
            if (::ReplaceFileA(to.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
                return 0;
            const DWORD error = ::GetLastError();
            // The old file is gone and the new one still has its own name:
            // it is moved into place below (without the old attributes).
            if (error != ERROR_UNABLE_TO_MOVE_REPLACEMENT) return SystemErrorCode(static_cast<int>(error));
        }
        // A rename within the folder: the destination is the old file or the
        // new one, never neither.
        if (!::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return LastError();
        return 0;
    }

    // Replace keeps the old file's attributes (ReplaceFileA).
    int KeepAttributes(const std::string& /*path*/, TFileHandle /*file*/) override { return 0; }

    int Remove(const std::string& path) override {
        if (!::DeleteFileA(path.c_str())) return LastError();
        return 0;
    }

    // The read-only attribute stands for the owner's write bit; whether the
    // caller's rights allow writing shows only when the file is opened (the
    // replacement then fails and the destination stays).
    int Query(const std::string& path, TFileInfo& info) override {
        const DWORD attributes = ::GetFileAttributesA(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
        info.IsDirectory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        info.OwnerWritable = (attributes & FILE_ATTRIBUTE_READONLY) == 0;
        info.CallerMayWrite = info.OwnerWritable;
        info.Permissions = info.OwnerWritable ? 0666 : 0444;
        return 0;
    }

    int Stamp(TFileHandle file, TFileStamp& stamp) override {
        stamp.IsRegular = ::GetFileType(Handle(file)) == FILE_TYPE_DISK;
        if (!stamp.IsRegular) return 0;
        BY_HANDLE_FILE_INFORMATION info;
        if (!::GetFileInformationByHandle(Handle(file), &info)) return LastError();
        stamp.Size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        // 100-nanosecond ticks
        const std::uint64_t ticks =
            (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
        stamp.ModifiedNs = static_cast<std::int64_t>(ticks * 100);
        return 0;
    }

    // Links are not followed here: the DLL replaces the entry at the path.
    int ResolveDestination(const std::string& path, std::string& target) override {
        target = path;
        return 0;
    }
};

}  // namespace

TFileSystem& SystemFileSystem() {
    static TWin32FileSystem system;
    return system;
}

std::string DirectoryPrefix(const std::string& path) { return Win32DirectoryPrefix(path); }

std::uint64_t RandomNumber() {
    unsigned int high = 0, low = 0;
    if (::rand_s(&high) == 0 && ::rand_s(&low) == 0) return (static_cast<std::uint64_t>(high) << 32) | low;
    // Without the system's generator: still a number that differs from call
    // to call and from process to process.
    static std::uint64_t fallback = 0;
    return (static_cast<std::uint64_t>(::GetTickCount()) << 32) ^ ::GetCurrentProcessId() ^
           (++fallback * 0x9E3779B97F4A7C15ull);
}

}  // namespace hanzen::library::platform
