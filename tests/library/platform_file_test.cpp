// The POSIX file layer: the error codes, the exclusive create and the folder
// part of paths (with the Windows rule, a pure function tested here too).
#include "library/platform/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "library/platform/path.h"
#include "tests/support/scratch_dir.h"

namespace hanzen::library::platform {
namespace {

namespace fs = std::filesystem;

TEST(PlatformFileTest, ErrnoMapsOntoTheMessageCodes) {
    struct Case {
        int error;
        int code;
    };
    const Case kCases[] = {
        {ENOENT, 2},      {ENOTDIR, 3},    {ENAMETOOLONG, 3}, {EMFILE, 4},
        {ENFILE, 4},      {EACCES, 5},     {EPERM, 5},        {EROFS, 5},
        {EISDIR, 5},      {ENOSPC, 101},   {EDQUOT, 101},     {EEXIST, EEXIST},
        {EXDEV, EXDEV},   {EBUSY, EBUSY},
        // errno numbers that would read as another code's message
        {EIO, 1117},      {ENETDOWN, 1231}, {ENETUNREACH, 1231},
    };
    for (const Case& c : kCases) EXPECT_EQ(SystemErrorCode(c.error), c.code) << "errno " << c.error;
}

TEST(PlatformFileTest, DirectoryPrefixEndsAtTheLastSlash) {
    const std::pair<const char*, const char*> kCases[] = {
        {"dir/out.csv", "dir/"}, {"/out.csv", "/"},   {"out.csv", ""},
        {"a/b/", "a/b/"},        {"a//b", "a//"},     {"", ""},
        {"a\\b.csv", ""},  // a backslash is a byte of the name on POSIX
    };
    for (const auto& [path, prefix] : kCases) EXPECT_EQ(DirectoryPrefix(path), prefix) << path;
}

TEST(PlatformFileTest, Win32DirectoryPartOfCodePage932Paths) {
    const std::pair<std::string, std::string> kCases[] = {
        {"C:\\data\\out.csv", "C:\\data"},
        {"C:\\out.csv", "C:\\"},
        {"out.csv", ""},
        {"C:out.csv", "C:"},
        {"\\\\server\\share\\x.csv", "\\\\server\\share"},
        {"\\x.csv", "\\"},
        {"C:\\data\\", "C:\\data"},
        // 表 is 0x95 0x5C: its trail byte is no separator
        {"C:\\\x95\x5C\\x.csv", "C:\\\x95\x5C"},
        {"\x95\x5C" "x.csv", ""},
        // a lone lead byte at the end takes nothing with it
        {"C:\\a\x95", "C:\\"},
    };
    for (const auto& [path, part] : kCases) EXPECT_EQ(Win32DirectoryPart(path), part) << path;
}

class PlatformFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(Scratch.Path().empty());
        FDir = Scratch.Path() + "/";
    }
    test_support::TScratchDir Scratch{"platform_file_test"};
    std::string FDir;  // the scratch folder, ending in '/'
    TFileSystem& Files = SystemFileSystem();
};

TEST_F(PlatformFilesTest, CreateNewNeverOpensAnExistingEntry) {
    const std::string file = FDir + "file";
    std::ofstream(file) << "kept";
    const std::string link = FDir + "link";
    ASSERT_EQ(::symlink((FDir + "target").c_str(), link.c_str()), 0);  // dangling
    for (const std::string& path : {file, link}) {
        TFileHandle handle = kNoFile;
        EXPECT_EQ(Files.CreateNew(path, -1, handle), kFileExistsCode) << path;
        EXPECT_EQ(handle, kNoFile);
    }
    std::ifstream in(file);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "kept");
    EXPECT_FALSE(fs::exists(FDir + "target")) << "the link was followed";
}

TEST_F(PlatformFilesTest, CreateNewSetsExactPermissions) {
    const mode_t old = ::umask(077);
    TFileHandle handle = kNoFile;
    const int rc = Files.CreateNew(FDir + "new", 0664, handle);
    ::umask(old);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(Files.Close(handle), 0);
    TFileInfo info;
    ASSERT_EQ(Files.Query(FDir + "new", info), 0);
    EXPECT_EQ(info.Permissions, 0664u);
    EXPECT_TRUE(info.OwnerWritable);
    ::chmod((FDir + "new").c_str(), 0464);
    ASSERT_EQ(Files.Query(FDir + "new", info), 0);
    EXPECT_FALSE(info.OwnerWritable);
}

TEST_F(PlatformFilesTest, OpenReadFailures) {
    TFileHandle handle = kNoFile;
    EXPECT_EQ(Files.OpenRead(FDir, handle), 5);  // a folder
    EXPECT_EQ(Files.OpenRead(FDir + "missing", handle), 2);
    EXPECT_EQ(Files.OpenRead("", handle), 2);
    EXPECT_EQ(handle, kNoFile);
}

}  // namespace
}  // namespace hanzen::library::platform
