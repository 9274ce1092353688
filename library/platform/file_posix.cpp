// The POSIX file layer.
#include "library/platform/file.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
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
        return 0;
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

unsigned long ProcessId() { return static_cast<unsigned long>(::getpid()); }

}  // namespace hanzen::library::platform
