// The POSIX file layer.
#include "library/platform/file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/xattr.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace hanzen::library::platform {

const int kFileExistsCode = EEXIST;

// errno values that are codes of the message table keep their number, and so
// does every errno the table does not name: its message is "I/O error (n)".
// The exception is an errno whose number the table gives another meaning:
// EIO is 5 on Linux, which would read "access denied", and ENETDOWN and
// ENETUNREACH (100, 101 on Linux) would read "read past the end" and "disk
// full". They take the Windows codes of the same failures instead.
int SystemErrorCode(int systemError) {
    constexpr int kIoDeviceError = 1117;       // ERROR_IO_DEVICE
    constexpr int kNetworkUnreachable = 1231;  // ERROR_NETWORK_UNREACHABLE
    switch (systemError) {
    case EIO:
        return kIoDeviceError;
    case ENETDOWN:
    case ENETUNREACH:
        return kNetworkUnreachable;
    case ENOENT:
        return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
        return 3;
    case EMFILE:
    case ENFILE:
        return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return 5;
    case ENOSPC:
#if defined(EDQUOT) && EDQUOT != ENOSPC
    case EDQUOT:
#endif
        return 101;
    default:
        return systemError;
    }
}

namespace {

int LastError() { return SystemErrorCode(errno); }

int Descriptor(TFileHandle file) { return static_cast<int>(file); }

constexpr int kAccessDenied = 5;
// Links followed before giving up, as the kernel does (its MAXSYMLINKS).
constexpr int kMaxLinkHops = 40;

// The folder holding the entry at path ("." for a bare name).
std::string FolderOf(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Inside the process views of the kernel, where a "file" can be a pipe, a
// terminal or another process's descriptor.
bool IsProcessView(const std::string& path) {
    auto within = [&](const char* root) {
        const std::string r(root);
        return path == r || path.compare(0, r.size() + 1, r + "/") == 0;
    };
    return within("/proc") || within("/dev/fd");
}

// The folder with every link and "." or ".." resolved; empty on a failure,
// with errno set.
std::string CanonicalFolder(const std::string& folder) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(folder.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

// Makes the entries of a folder durable. A file system that cannot sync a
// folder (EINVAL) has nothing to sync.
int SyncFolder(const std::string& folder) {
    int fd;
    do {
        fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return LastError();
    int rc;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    const int code = rc != 0 && errno != EINVAL ? LastError() : 0;
    ::close(fd);
    return code;
}

// What an extended attribute's failure means: the file system or the caller
// has no such attribute to give or take, which is no failure.
bool AttributeUnsupported(int error) {
    return error == ENOTSUP || error == EOPNOTSUPP || error == EPERM || error == EACCES || error == ENODATA ||
           error == EINVAL;
}

// The names of the extended attributes of path (NUL-separated); false on a
// real failure (errno set).
bool AttributeNames(const std::string& path, std::string& names) {
    for (;;) {
        const ssize_t size = ::listxattr(path.c_str(), nullptr, 0);
        if (size < 0) {
            names.clear();
            return AttributeUnsupported(errno);
        }
        names.assign(static_cast<std::size_t>(size), '\0');
        const ssize_t got = size == 0 ? 0 : ::listxattr(path.c_str(), names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            return true;
        }
        if (errno != ERANGE) {  // ERANGE: the list grew meanwhile
            names.clear();
            return AttributeUnsupported(errno);
        }
    }
}

bool HasAttribute(const std::string& names, const char* name) {
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1)
        if (std::strcmp(names.c_str() + at, name) == 0) return true;
    return false;
}

constexpr char kAccessAcl[] = "system.posix_acl_access";

// Copies every extended attribute of the file at path (the access ACL among
// them) onto fd, and takes from fd an access ACL the old file did not have
// (one inherited from the folder's default ACL).
int CopyExtendedAttributes(const std::string& path, int fd) {
    std::string names;
    if (!AttributeNames(path, names)) return LastError();
    std::string value;
    for (std::size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
        const char* name = names.c_str() + at;
        ssize_t size = ::getxattr(path.c_str(), name, nullptr, 0);
        if (size < 0) continue;  // gone meanwhile, or not readable to us
        value.assign(static_cast<std::size_t>(size), '\0');
        size = ::getxattr(path.c_str(), name, value.data(), value.size());
        if (size < 0) continue;
        if (::fsetxattr(fd, name, value.data(), static_cast<std::size_t>(size), 0) != 0 &&
            !AttributeUnsupported(errno))
            return LastError();
    }
    if (!HasAttribute(names, kAccessAcl) && ::fremovexattr(fd, kAccessAcl) != 0 && errno != ENODATA &&
        !AttributeUnsupported(errno))
        return LastError();
    return 0;
}

int ReadLink(const std::string& path, std::string& text) {
    std::string buffer(PATH_MAX, '\0');
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0) return LastError();
        if (static_cast<std::size_t>(n) < buffer.size()) {
            text.assign(buffer.data(), static_cast<std::size_t>(n));
            return 0;
        }
        buffer.resize(buffer.size() * 2);
    }
}

class TPosixFileSystem final : public TFileSystem {
public:
    int OpenRead(const std::string& path, TFileHandle& file) override {
        int fd;
        do {
            fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) return LastError();
        // open(2) reads folders too; a folder is no source.
        struct stat st;
        int code = 0;
        if (::fstat(fd, &st) != 0)
            code = LastError();
        else if (S_ISDIR(st.st_mode))
            code = SystemErrorCode(EISDIR);
        if (code != 0) {
            ::close(fd);
            return code;
        }
        // Read from start to end once: a larger read-ahead window, and the
        // pages behind may go first. Only advice, so its failure is none.
        if (S_ISREG(st.st_mode)) (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
        file = fd;
        return 0;
    }

    int CreateNew(const std::string& path, int permissions, TFileHandle& file) override {
        // O_EXCL fails on any entry at path, a dangling link included;
        // O_NOFOLLOW says the same once more.
        const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
        int fd;
        do {
            fd = ::open(path.c_str(), flags, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) return LastError();
        // The mode given to open(2) is narrowed by the umask; fchmod is not.
        if (permissions >= 0 && ::fchmod(fd, static_cast<mode_t>(permissions) & 0777) != 0) {
            int code = LastError();
            ::close(fd);
            ::unlink(path.c_str());
            return code;
        }
        file = fd;
        return 0;
    }

    int Read(TFileHandle file, void* buffer, std::size_t size, std::size_t& got) override {
        ssize_t n;
        do {
            n = ::read(Descriptor(file), buffer, size);
        } while (n < 0 && errno == EINTR);
        if (n < 0) return LastError();
        got = static_cast<std::size_t>(n);
        return 0;
    }

    int Write(TFileHandle file, const void* data, std::size_t size) override {
        const char* p = static_cast<const char*>(data);
        while (size > 0) {
            ssize_t n = ::write(Descriptor(file), p, size);
            if (n < 0) {
                if (errno == EINTR) continue;
                return LastError();
            }
            p += n;
            size -= static_cast<std::size_t>(n);
        }
        return 0;
    }

    int Sync(TFileHandle file) override {
        int rc;
        do {
            rc = ::fsync(Descriptor(file));
        } while (rc != 0 && errno == EINTR);
        // A file system that cannot sync (EINVAL) has nothing to sync.
        if (rc != 0 && errno != EINVAL) return LastError();
        return 0;
    }

    int Close(TFileHandle file) override {
        // Linux frees the descriptor even when close fails (EINTR included),
        // so it is never retried.
        if (::close(Descriptor(file)) != 0 && errno != EINTR) return LastError();
        return 0;
    }

    int Replace(const std::string& from, const std::string& to) override {
        if (::rename(from.c_str(), to.c_str()) != 0) return LastError();
        // The rename is an entry of the folder: until the folder is synced a
        // power cut can undo it, or leave a new destination missing.
        return SyncFolder(FolderOf(to));
    }

    int KeepAttributes(const std::string& path, TFileHandle file) override {
        const int fd = Descriptor(file);
        struct stat old;
        if (::stat(path.c_str(), &old) != 0) return LastError();
        // Owner and group first: a change of owner clears setuid and setgid.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0 && errno == EPERM) ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
        if (int rc = CopyExtendedAttributes(path, fd)) return rc;
        // After the ACL: its mask and the group bits are one, and the old
        // mode shows the old mask.
        if (::fchmod(fd, old.st_mode & 07777) != 0) return LastError();
        return 0;
    }

    int Remove(const std::string& path) override {
        if (::unlink(path.c_str()) != 0) return LastError();
        return 0;
    }

    int Query(const std::string& path, TFileInfo& info) override {
        struct stat st;
        if (::stat(path.c_str(), &st) != 0) return LastError();
        info.IsDirectory = S_ISDIR(st.st_mode);
        info.IsOther = !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode);
        info.Permissions = static_cast<unsigned>(st.st_mode & 0777);
        info.OwnerWritable = (st.st_mode & S_IWUSR) != 0;
        // The effective ids, as open(2) would judge them; the mode bits alone
        // would let a user replace a file of root's in a shared folder.
        info.CallerMayWrite = ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
        info.Device = static_cast<std::uint64_t>(st.st_dev);
        info.Inode = static_cast<std::uint64_t>(st.st_ino);
        return 0;
    }

    int Stamp(TFileHandle file, TFileStamp& stamp) override {
        struct stat st;
        if (::fstat(Descriptor(file), &st) != 0) return LastError();
        stamp.IsRegular = S_ISREG(st.st_mode);
        stamp.Size = static_cast<std::uint64_t>(st.st_size);
        stamp.ModifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        return 0;
    }

    int ResolveDestination(const std::string& path, std::string& target) override {
        std::string current = path;
        for (int hop = 0;; ++hop) {
            struct stat st;
            if (::lstat(current.c_str(), &st) != 0) {
                // Nothing at the path itself is a new destination; nothing
                // at the end of a link is a dangling link.
                if (errno == ENOENT && hop > 0) return kAccessDenied;
                if (errno == ENOENT) {
                    target = path;
                    return 0;
                }
                return LastError();
            }
            if (!S_ISLNK(st.st_mode)) {
                if (hop == 0) {
                    target = path;  // the driver judges what is there
                    return 0;
                }
                if (!S_ISREG(st.st_mode)) return kAccessDenied;
                const std::string folder = CanonicalFolder(FolderOf(current));
                if (folder.empty()) return LastError();
                if (IsProcessView(folder)) return kAccessDenied;
                target = (folder == "/" ? folder : folder + "/") + NameOf(current);
                return 0;
            }
            if (hop == kMaxLinkHops) return kAccessDenied;
            // The kernel's rule for links in shared folders (protected
            // symlinks), applied in every folder: a link is trusted when the
            // caller or the folder's owner made it, not when another user
            // planted it to aim the caller at a file of the caller's.
            const std::string folder = CanonicalFolder(FolderOf(current));
            if (folder.empty()) return LastError();
            struct stat holder;
            if (::stat(folder.c_str(), &holder) != 0) return LastError();
            if (st.st_uid != ::geteuid() && st.st_uid != holder.st_uid) return kAccessDenied;
            if (IsProcessView(folder)) return kAccessDenied;
            std::string text;
            if (int rc = ReadLink(current, text)) return rc;
            current = !text.empty() && text[0] == '/' ? text : (folder == "/" ? folder : folder + "/") + text;
            if (IsProcessView(current)) return kAccessDenied;
        }
    }
};

}  // namespace

TFileSystem& SystemFileSystem() {
    static TPosixFileSystem system;
    return system;
}

std::string DirectoryPrefix(const std::string& path) {
    std::string::size_type slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::uint64_t RandomNumber() {
    std::uint64_t value = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(&value);
    std::size_t got = 0;
    while (got < sizeof value) {
        const ssize_t n = ::getrandom(bytes + got, sizeof value - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            // No random source (a kernel before 3.17): still a number that
            // differs from call to call and from process to process.
            static std::uint64_t fallback = 0;
            struct timespec now;
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            return (static_cast<std::uint64_t>(now.tv_nsec) << 20) ^ static_cast<std::uint64_t>(::getpid()) ^
                   (++fallback * 0x9E3779B97F4A7C15ull);
        }
    }
    return value;
}

}  // namespace hanzen::library::platform
