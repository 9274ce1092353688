/*
 * Sits between the conversion driver and the real file layer, so that standard input and output
 * can stand in for files. For a stream it hands out a duplicated descriptor and answers calls that
 * make sense only for a file, such as Replace and Query, by itself; the rest goes on to FSystem.
 * On the way it feeds the progress display with the source's reads and with writes, and keeps the
 * stop-signal code informed of the temporary file from CreateNew until Replace or Remove. The
 * functions at the end check and name paths.
 */
#include "cli/tool_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <cstring>

#include "cli/progress.h"
#include "cli/stop_signals.h"

namespace hanzen::cli {

using hanzen::library::platform::kNoFile;

namespace {

// A descriptor of our own for fd, so that the driver's close leaves fd open.
int Duplicate(int fd, hanzen::library::platform::TFileHandle& file) {
    // The 3 is the lowest number the copy may get, so it cannot take the place of a standard
    // stream that was closed.
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (copy < 0) return hanzen::library::platform::SystemErrorCode(errno);
    file = copy;
    return 0;
}

// The path with every link, "." and ".." resolved; empty when it cannot be.
std::string CanonicalPath(const std::string& path) {
    // Given a null buffer, realpath allocates the result with malloc, hence free as the deleter.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

}  // namespace

TToolFileSystem::TToolFileSystem(bool stdinSource, bool stdoutDestination, TProgress* progress,
                                 hanzen::library::platform::TFileSystem& system)
    : FSystem(system),
      FStdinSource(stdinSource),
      FStdoutDestination(stdoutDestination),
      FProgress(progress) {}

int TToolFileSystem::OpenRead(const std::string& path, TFileHandle& file) {
    const int rc = FStdinSource ? Duplicate(STDIN_FILENO, file) : FSystem.OpenRead(path, file);
    if (rc != 0) return rc;
    FSource = file;
    if (FProgress != nullptr) {
        // only a regular file tells its size
        struct stat st;
        // Input redirected from a file still has a size, since the copy refers to that file; a
        // pipe or terminal passes 0.
        const bool sized = ::fstat(static_cast<int>(file), &st) == 0 && S_ISREG(st.st_mode);
        FProgress->Start(sized ? static_cast<std::uint64_t>(st.st_size) : 0);
    }
    return 0;
}

int TToolFileSystem::CreateNew(const std::string& path, int permissions, TFileHandle& file) {
    if (!FStdoutDestination) {
        // Known to the signal handlers from the moment it exists.
        TStopSignalsHeld held;
        // Both steps run with the signals held: one arriving between them would otherwise end the
        // process before the path is known and leave the new file behind.
        const int rc = FSystem.CreateNew(path, permissions, file);
        if (rc == 0) TrackTempFile(path);
        return rc;
    }
    const int rc = Duplicate(STDOUT_FILENO, file);
    if (rc == 0) {
        // Sync and Close know the stream by this handle, Remove by the path.
        FStdout = file;
        FStdoutPath = path;
    }
    return rc;
}

int TToolFileSystem::Read(TFileHandle file, void* buffer, std::size_t size, std::size_t& got) {
    const int rc = FSystem.Read(file, buffer, size, got);
    if (rc == 0 && file == FSource && FProgress != nullptr) FProgress->Advance(got);
    return rc;
}

int TToolFileSystem::ReadView(TFileHandle file, std::size_t size, const char*& data, std::size_t& got) {
    const int rc = FSystem.ReadView(file, size, data, got);
    if (rc == 0 && data != nullptr && file == FSource && FProgress != nullptr) FProgress->Advance(got);
    return rc;
}

int TToolFileSystem::Write(TFileHandle file, const void* data, std::size_t size) {
    const int rc = FSystem.Write(file, data, size);
    if (rc == 0 && FProgress != nullptr) FProgress->Written(static_cast<const char*>(data), size);
    return rc;
}

int TToolFileSystem::Sync(TFileHandle file) {
    // a pipe or a terminal holds nothing to make durable
    if (file == FStdout) return 0;
    if (FProgress != nullptr) FProgress->Syncing();
    return FSystem.Sync(file);
}

int TToolFileSystem::Close(TFileHandle file) {
    // The system may give the same number to the next file opened, which must not be counted as
    // the source or skipped by Sync.
    if (file == FSource) FSource = kNoFile;
    if (file == FStdout) FStdout = kNoFile;
    return FSystem.Close(file);
}

int TToolFileSystem::Replace(const std::string& from, const std::string& to) {
    if (FStdoutDestination) return 0;  // already written out
    TStopSignalsHeld held;
    const int rc = FSystem.Replace(from, to);
    // Renamed, it is the destination now, even if the sync after failed.
    struct stat st;
    // When the rename failed and from still exists, it stays tracked, so a signal can still remove
    // it until Remove is called.
    if (rc == 0 || ::lstat(from.c_str(), &st) != 0) UntrackTempFile();
    return rc;
}

int TToolFileSystem::Remove(const std::string& path) {
    if (FStdoutDestination && path == FStdoutPath) return 0;  // never a file
    TStopSignalsHeld held;
    const int rc = FSystem.Remove(path);
    // Done before the signals are let go, so the handler cannot unlink a later file of the same
    // name.
    UntrackTempFile();
    return rc;
}

int TToolFileSystem::Query(const std::string& path, hanzen::library::platform::TFileInfo& info) {
    if (FStdoutDestination) return 2;  // no destination file whose mode to keep
    return FSystem.Query(path, info);
}

int TToolFileSystem::Stamp(TFileHandle file, hanzen::library::platform::TFileStamp& stamp) {
    return FSystem.Stamp(file, stamp);
}

int TToolFileSystem::ResolveDestination(const std::string& path, std::string& target) {
    if (FStdoutDestination) {
        target = path;  // no file
        return 0;
    }
    return FSystem.ResolveDestination(path, target);
}

int TToolFileSystem::KeepAttributes(const std::string& path, TFileHandle file) {
    if (FStdoutDestination) return 0;  // no file of the user's is replaced
    return FSystem.KeepAttributes(path, file);
}

bool CanReadSettingsFile(const std::string& path, std::string& reason) {
    struct stat st;
    // The kind first: opening a FIFO would wait for a writer.
    if (::stat(path.c_str(), &st) != 0) {
        reason = errno == ENOENT ? "no such file" : std::strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        reason = "it is a folder";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = "it is no regular file";
        return false;
    }
    // Opening is the real test of permission; the descriptor is closed again at once.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    ::close(fd);
    return true;
}

bool SameFile(const std::string& a, const std::string& b, std::string& how) {
    if (a == kStandardStream || b == kStandardStream) return false;
    struct stat sa, sb;
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    // Device and inode number together identify a file; an inode number alone can recur on another
    // file system.
    if (sa.st_dev != sb.st_dev || sa.st_ino != sb.st_ino) return false;
    struct stat la, lb;
    const bool aLink = ::lstat(a.c_str(), &la) == 0 && S_ISLNK(la.st_mode);
    const bool bLink = ::lstat(b.c_str(), &lb) == 0 && S_ISLNK(lb.st_mode);
    if (a == b)
        how = "the same path";
    else if (aLink != bLink)
        how = "'" + (aLink ? a : b) + "' is a symbolic link to '" + (aLink ? b : a) + "'";
    else if (aLink)
        how = "both are symbolic links to one file";
    else if (CanonicalPath(a) == CanonicalPath(b))
        how = "two spellings of one path";
    else if (sa.st_nlink > 1)
        how = "hard links to one file";
    else
        how = "two names of one file, on a file system that ignores case";
    return true;
}

std::string DescribePath(const std::string& path, bool isSource) {
    if (path == kStandardStream) return isSource ? "standard input" : "standard output";
    return "'" + path + "'";
}

}  // namespace hanzen::cli
