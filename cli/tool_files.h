// The file layer the tool hands the conversion driver: the system's, with
// '-' standing for standard input as the source and standard output as the
// destination, and the reads of the source reported to a progress display.
//
// For standard output the driver's temporary file is standard output itself
// (a duplicate of descriptor 1): the records stream out as they are
// converted, there is nothing to sync or to put in place, and no destination
// to inspect. What was written before a failure stays written; the
// destination never being a file, there is none to keep.
#pragma once

#include <string>

#include "library/platform/file.h"

namespace hanzen::cli {

class TProgress;

// The path that names standard input or output.
constexpr const char* kStandardStream = "-";

class TToolFileSystem final : public hanzen::library::platform::TFileSystem {
public:
    using TFileHandle = hanzen::library::platform::TFileHandle;

    // stdinSource: OpenRead gives standard input whatever the path;
    // stdoutDestination: the destination is standard output; system: the
    // layer every file operation goes through (cli/overlapped_files.h, say).
    TToolFileSystem(bool stdinSource, bool stdoutDestination, TProgress* progress = nullptr,
                    hanzen::library::platform::TFileSystem& system = hanzen::library::platform::SystemFileSystem());

    int OpenRead(const std::string& path, TFileHandle& file) override;
    int CreateNew(const std::string& path, int permissions, TFileHandle& file) override;
    int Read(TFileHandle file, void* buffer, std::size_t size, std::size_t& got) override;
    int ReadView(TFileHandle file, std::size_t size, const char*& data, std::size_t& got) override;
    int Write(TFileHandle file, const void* data, std::size_t size) override;
    int Sync(TFileHandle file) override;
    int Close(TFileHandle file) override;
    int Replace(const std::string& from, const std::string& to) override;
    int Remove(const std::string& path) override;
    int Query(const std::string& path, hanzen::library::platform::TFileInfo& info) override;
    int Stamp(TFileHandle file, hanzen::library::platform::TFileStamp& stamp) override;
    int ResolveDestination(const std::string& path, std::string& target) override;
    int KeepAttributes(const std::string& path, TFileHandle file) override;

private:
    hanzen::library::platform::TFileSystem& FSystem;
    bool FStdinSource;
    bool FStdoutDestination;
    TProgress* FProgress;
    TFileHandle FSource = hanzen::library::platform::kNoFile;
    TFileHandle FStdout = hanzen::library::platform::kNoFile;
    std::string FStdoutPath;
};

// Whether the settings file at path can be read: a regular file that opens
// for reading. When not, reason says why ("no such file", "a folder", ...).
bool CanReadSettingsFile(const std::string& path, std::string& reason);

// Whether the paths a and b name one file (the same device and inode, links
// followed), which a path's spelling does not tell: "a.csv" and "./a.csv",
// a link and its target, two hard links. How says what was found, for a
// message ("the same path", "'b' is a symbolic link to it", ...). Paths that
// name no file, or '-', are never the same file.
bool SameFile(const std::string& a, const std::string& b, std::string& how);

// A path for messages: '-' is said as standard input or output.
std::string DescribePath(const std::string& path, bool isSource);

}  // namespace hanzen::cli
