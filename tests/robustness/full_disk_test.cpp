// A real full disk: a 1 MiB tmpfs mounted in a scratch folder (which needs
// root, or CAP_SYS_ADMIN), a destination on it and a source larger than it
// outside. The write fails with ENOSPC, and the conversion ends with code
// 101, the old destination whole and no temporary file taking up the space.
// Where mounting is refused the tests skip.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "library/driver.h"
#include "library/errors.h"
#include "library/settings.h"
#include "tests/support/bytes.h"
#include "tests/support/convert_failure.h"
#include "tests/support/sample_files.h"
#include "tests/support/scratch_dir.h"

namespace hanzen::robustness {
namespace {

using library::ConvertFile;
using test_support::ConvertFailureCode;
using test_support::MakeSource;
using test_support::Names;
using test_support::ReadBytes;
using test_support::TScratchDir;
using test_support::WriteBytes;
namespace fs = std::filesystem;

class FullDiskTest : public ::testing::Test {
protected:
    // Mounts a tmpfs with the given options on a folder of the scratch.
    void Mount(const std::string& options) {
        Disk = Scratch / "disk";
        fs::create_directory(Disk);
        if (::mount("hanzen-full-disk", Disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            const int err = errno;
            GTEST_SKIP() << "cannot mount a tmpfs (" << std::strerror(err)
                         << "): a full disk needs root or CAP_SYS_ADMIN";
        }
        FMounted = true;
        Disk += "/";
    }
    void SetUp() override { library::ResetSettings(); }
    void TearDown() override {
        if (FMounted && ::umount2(Disk.c_str(), 0) != 0) ::umount2(Disk.c_str(), MNT_DETACH);
        library::ResetSettings();
    }

    TScratchDir Scratch{"full_disk_test"};
    std::string Disk;

private:
    bool FMounted = false;
};

TEST_F(FullDiskTest, SourceLargerThanTheDiskKeepsTheOldDestination) {
    Mount("size=1m,mode=0700");
    if (IsSkipped()) return;
    const std::string src = Scratch / "big.csv";
    WriteBytes(src, MakeSource(3 * 1024 * 1024, 3));
    // An old destination that takes part of the space: the new file cannot
    // count on it being freed first, since it is kept to the end.
    const std::string dst = Disk + "out.csv";
    const std::string old = MakeSource(300 * 1024, 4);
    WriteBytes(dst, old);

    EXPECT_EQ(ConvertFailureCode(src, dst), 101);
    EXPECT_TRUE(ReadBytes(dst) == old) << "the old destination changed";
    EXPECT_EQ(Names(Disk), std::vector<std::string>{"out.csv"});

    // Once the space is freed, the disk takes what fits.
    WriteBytes(src, "small\r\n");
    ASSERT_EQ(ConvertFile(src, dst, 0, ""), 1);
    EXPECT_EQ(ReadBytes(dst), "small\r\n");
    EXPECT_EQ(Names(Disk), std::vector<std::string>{"out.csv"});
}

TEST_F(FullDiskTest, NoInodeLeftForTheTempFile) {
    // Two inodes: the root folder and the destination; the temporary file
    // cannot be created at all.
    Mount("size=1m,nr_inodes=2,mode=0700");
    if (IsSkipped()) return;
    const std::string src = Scratch / "in.csv";
    WriteBytes(src, "a,b\r\n");
    const std::string dst = Disk + "out.csv";
    WriteBytes(dst, "old");
    ASSERT_EQ(ReadBytes(dst), "old") << "the tmpfs took no file";

    EXPECT_EQ(ConvertFailureCode(src, dst), 101);
    EXPECT_EQ(ReadBytes(dst), "old");
    EXPECT_EQ(Names(Disk), std::vector<std::string>{"out.csv"});
}

}  // namespace
}  // namespace hanzen::robustness
