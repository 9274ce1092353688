// Faults below the file layer: this program defines read, write, fsync,
// close, fchmod and rename itself, so that the POSIX layer linked into it
// calls these instead of the C library's. Disarmed they make the system call
// and nothing else; armed they interrupt calls (EINTR), move fewer bytes than
// asked, or fail with a chosen errno, as a busy or failing system does. The
// layer must retry what was interrupted, finish short transfers, never close
// a descriptor twice, and report the rest with the mapped code, leaving the
// destination as it was and no temporary file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <string>

#include "library/driver.h"
#include "library/errors.h"
#include "library/settings.h"
#include "tests/support/bytes.h"
#include "tests/support/sample_files.h"
#include "tests/support/scratch_dir.h"

namespace {

enum TCall { kRead, kWrite, kFsync, kClose, kFchmod, kRename, kCallKinds };

struct TRule {
    int Errno = 0;          // errno of the failing calls
    int FailFrom = 0;       // first failing call (counted while armed), 0: none
    int FailCount = 0;      // calls that fail from FailFrom on
    bool InterruptOdd = false;  // EINTR on every odd call, the work undone
    std::size_t MaxBytes = 0;   // read, write: bytes moved per call at most (0: all)
    int Calls = 0;              // calls while armed
};

TRule gRules[kCallKinds];
std::atomic<bool> gArmed{false};

// Whether this call fails (errno set); size is narrowed to MaxBytes.
bool Fails(TCall which, std::size_t* size = nullptr) {
    if (!gArmed.load()) return false;
    TRule& r = gRules[which];
    const int call = ++r.Calls;
    if (r.InterruptOdd && call % 2 == 1) {
        errno = EINTR;
        return true;
    }
    if (r.FailFrom != 0 && call >= r.FailFrom && call < r.FailFrom + r.FailCount) {
        errno = r.Errno;
        return true;
    }
    if (size && r.MaxBytes != 0 && *size > r.MaxBytes) *size = r.MaxBytes;
    return false;
}

}  // namespace

extern "C" {

ssize_t read(int fd, void* buffer, size_t size) {
    if (Fails(kRead, &size)) return -1;
    return static_cast<ssize_t>(::syscall(SYS_read, fd, buffer, size));
}

ssize_t write(int fd, const void* data, size_t size) {
    if (Fails(kWrite, &size)) return -1;
    return static_cast<ssize_t>(::syscall(SYS_write, fd, data, size));
}

// Whether a folder was synced after a rename, while armed.
std::atomic<bool> gRenamed{false};
std::atomic<bool> gFolderSyncedAfterRename{false};

int fsync(int fd) {
    if (Fails(kFsync)) return -1;
    struct stat st;
    if (gArmed.load() && gRenamed.load() && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
        gFolderSyncedAfterRename = true;
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

int close(int fd) {
    // Linux frees the descriptor whatever close reports, EINTR included.
    const bool fails = Fails(kClose);
    const int saved = errno;
    const int rc = static_cast<int>(::syscall(SYS_close, fd));
    if (fails) {
        errno = saved;
        return -1;
    }
    return rc;
}

int fchmod(int fd, mode_t mode) {
    if (Fails(kFchmod)) return -1;
    return static_cast<int>(::syscall(SYS_fchmod, fd, mode));
}

int rename(const char* from, const char* to) {
    if (Fails(kRename)) return -1;
    const int rc = static_cast<int>(::syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to));
    if (rc == 0 && gArmed.load()) gRenamed = true;
    return rc;
}

}  // extern "C"

namespace hanzen::robustness {
namespace {

using library::ConvertFile;
using library::EInOutError;
using test_support::kSettings;
using test_support::MakeSource;
using test_support::Names;
using test_support::ReadBytes;
using test_support::TempFiles;
using test_support::TScratchDir;
using test_support::WriteBytes;

class SyscallFaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        library::ResetSettings();
        Src = Dir / "in.csv";
        Dst = Dir / "out.csv";
        // A little over two of the driver's blocks.
        WriteBytes(Src, MakeSource(2200 * 1024, 11));
        WriteBytes(Dir / "columns.ini", kSettings);
        library::LoadSettings(Dir / "columns.ini");
        // The conversions below name a settings file that does not exist, so
        // they keep these settings and open no file but the source.
        ASSERT_EQ(ConvertFile(Src, Dst, 0, Dir / "none.ini"), 1);
        Reference = ReadBytes(Dst);
    }
    void TearDown() override {
        gArmed = false;
        library::ResetSettings();
    }

    TScratchDir Dir{"syscall_faults_test"};
    std::string Src, Dst, Reference;
};

TEST_F(SyscallFaultsTest, InterruptedShortAndFailedCalls) {
    struct Case {
        const char* name;
        TCall call;  // the call the case is about (it must be reached)
        TRule rule;
        TRule rule2;  // for call2
        TCall call2;
        int code;  // 0: the conversion succeeds
    };
    const TRule none;
    auto fail = [](int err, int from, int count = 1) {
        TRule r;
        r.Errno = err;
        r.FailFrom = from;
        r.FailCount = count;
        return r;
    };
    TRule shortTransfers;
    shortTransfers.InterruptOdd = true;
    shortTransfers.MaxBytes = 4093;
    TRule shortWrite = fail(ENOSPC, 2, 1000);
    shortWrite.MaxBytes = 1000;
    TRule shortRead = fail(EIO, 4, 1);
    shortRead.MaxBytes = 300 * 1024;
    const Case kCases[] = {
        {"reads and writes interrupted and short", kRead, shortTransfers, shortTransfers, kWrite, 0},
        {"fsync interrupted", kFsync, fail(EINTR, 1), none, kFsync, 0},
        {"fsync not supported by the file system", kFsync, fail(EINVAL, 1), none, kFsync, 0},
        {"close interrupted, both files", kClose, fail(EINTR, 1, 2), none, kClose, 0},
        {"read fails in the middle", kRead, shortRead, none, kRead, 1117},
        {"a short write, then the disk is full", kWrite, shortWrite, none, kWrite, 101},
        {"fsync fails", kFsync, fail(EIO, 1), none, kFsync, 1117},
        {"close of the source fails", kClose, fail(EIO, 1), none, kClose, 1117},
        {"close of the temporary file fails", kClose, fail(ENOSPC, 2), none, kClose, 101},
        {"permissions cannot be set", kFchmod, fail(EPERM, 1), none, kFchmod, 5},
        {"rename across file systems", kRename, fail(EXDEV, 1), none, kRename, EXDEV},
    };
    for (const Case& c : kCases) {
        WriteBytes(Dst, "old");
        for (TRule& r : gRules) r = TRule();
        gRules[c.call] = c.rule;
        if (c.call2 != c.call) gRules[c.call2] = c.rule2;
        int code = 0;
        gArmed = true;
        try {
            ConvertFile(Src, Dst, 0, Dir / "none.ini");
        } catch (const EInOutError& e) {
            code = e.ErrorCode;
        }
        gArmed = false;
        if (gRules[c.call].Calls == 0) GTEST_SKIP() << c.name << ": the C library functions are not replaced here";
        EXPECT_EQ(code, c.code) << c.name;
        if (c.code == 0) {
            EXPECT_TRUE(ReadBytes(Dst) == Reference) << c.name;
        } else {
            EXPECT_EQ(ReadBytes(Dst), "old") << c.name;
        }
        // The source and the temporary file, each closed once, and after a
        // rename the destination's folder, opened to sync it.
        EXPECT_EQ(gRules[kClose].Calls, c.code == 0 ? 3 : 2) << c.name;
        EXPECT_TRUE(TempFiles(Dir.Path()).empty()) << c.name;
        EXPECT_EQ(Names(Dir.Path()), (std::vector<std::string>{"columns.ini", "in.csv", "out.csv"})) << c.name;
    }
}

// Regression: nothing synced the folder after the rename, so that a power cut
// could undo a conversion reported as done (a new destination could be
// missing altogether). The folder is synced after the rename, and a failure
// of that sync is reported (the new content is in place, but not durable).
TEST_F(SyscallFaultsTest, RenameIsMadeDurableBySyncingTheFolder) {
    for (TRule& r : gRules) r = TRule();
    std::remove(Dst.c_str());
    gRenamed = false;
    gFolderSyncedAfterRename = false;
    gArmed = true;
    const int result = ConvertFile(Src, Dst, 0, Dir / "none.ini");
    gArmed = false;
    if (gRules[kRename].Calls == 0) GTEST_SKIP() << "the C library functions are not replaced here";
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(gFolderSyncedAfterRename.load()) << "the folder was not synced after the rename";

    // The temporary file's sync is the first, the folder's the second.
    for (TRule& r : gRules) r = TRule();
    gRules[kFsync].Errno = EIO;
    gRules[kFsync].FailFrom = 2;
    gRules[kFsync].FailCount = 1;
    int code = 0;
    gArmed = true;
    try {
        ConvertFile(Src, Dst, 0, Dir / "none.ini");
    } catch (const EInOutError& e) {
        code = e.ErrorCode;
    }
    gArmed = false;
    EXPECT_EQ(code, 1117) << "a failed folder sync was not reported";
    EXPECT_TRUE(TempFiles(Dir.Path()).empty());
}

}  // namespace
}  // namespace hanzen::robustness
