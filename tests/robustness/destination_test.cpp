// What a conversion may replace, and how: destinations behind symbolic links,
// destinations the caller may not write, temporary names a planted file
// cannot take first, and errors that name the path the user gave.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "library/driver.h"
#include "library/errors.h"
#include "library/settings.h"
#include "tests/support/bytes.h"
#include "tests/support/sample_files.h"
#include "tests/support/scratch_dir.h"

namespace hanzen::robustness {
namespace {

using test_support::kSettings;
using test_support::MakeSource;
using test_support::ReadBytes;
using test_support::TempFiles;
using test_support::TScratchDir;
using test_support::WriteBytes;
namespace fs = std::filesystem;

using hanzen::library::ConvertFile;
using hanzen::library::EInOutError;

constexpr const char* kOld = "old\r\n";
// The source, and what kSettings makes of it (column 1 ASCII to full width).
constexpr const char* kSource = "ab,c\r\n";
constexpr const char* kConverted = "\x82\x81\x82\x82,c\r\n";

// The code of the EInOutError that ConvertFile throws (0 when it returns 1,
// -1 for anything else).
int ConversionCode(const std::string& src, const std::string& dst, const std::string& settings) {
    try {
        return ConvertFile(src, dst, 0, settings) == 1 ? 0 : -1;
    } catch (const EInOutError& e) {
        return e.ErrorCode;
    } catch (...) {
        return -1;
    }
}

// Runs body in a child process as the user nobody (group nogroup, and the
// supplementary group extra when it is not -1) and returns its exit status;
// -1 when the user does not exist or the child died.
int RunAsNobody(const std::function<int()>& body, gid_t extra = static_cast<gid_t>(-1)) {
    const passwd* user = ::getpwnam("nobody");
    if (user == nullptr) return -1;
    const uid_t uid = user->pw_uid;
    const gid_t gid = user->pw_gid;
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int groups = extra == static_cast<gid_t>(-1) ? 0 : 1;
        if (::setgroups(groups, &extra) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(120);
        ::_exit(body());
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

class DestinationTest : public ::testing::Test {
protected:
    void SetUp() override {
        hanzen::library::ResetSettings();
        Src = Dir / "in.csv";
        Settings = Dir / "columns.ini";
        WriteBytes(Src, kSource);
        WriteBytes(Settings, kSettings);
    }
    void TearDown() override { hanzen::library::ResetSettings(); }

    bool IsLink(const std::string& path) {
        struct stat st;
        return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    }

    TScratchDir Dir{"destination_test"};
    std::string Src, Settings;
};

// Regression: a destination that was a symbolic link was replaced by a
// regular file, and converting in place through a link left its target
// unconverted. The link stays; the file it names is converted, its
// temporary file made in that file's folder.
TEST_F(DestinationTest, LinkedDestinationConvertsTheFileItNames) {
    ASSERT_EQ(::mkdir((Dir / "data").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((Dir / "links").c_str(), 0755), 0);
    const std::string target = Dir / "data/out.csv";
    struct TCase {
        const char* Name;
        std::string Link;
        std::string Text;  // what the link says
    };
    const std::vector<TCase> cases = {
        {"absolute", Dir / "links/abs.csv", target},
        {"relative, another folder", Dir / "links/rel.csv", "../data/out.csv"},
        {"chain of two", Dir / "links/chain.csv", "abs.csv"},
    };
    for (const TCase& c : cases) {
        WriteBytes(target, kOld);
        ::unlink(c.Link.c_str());
        ASSERT_EQ(::symlink(c.Text.c_str(), c.Link.c_str()), 0) << c.Name;
        EXPECT_EQ(ConversionCode(Src, c.Link, Settings), 0) << c.Name;
        EXPECT_TRUE(IsLink(c.Link)) << c.Name << ": the link was replaced";
        EXPECT_EQ(ReadBytes(target), kConverted) << c.Name;
        EXPECT_TRUE(TempFiles(Dir / "data").empty() && TempFiles(Dir / "links").empty()) << c.Name;
    }

    // In place through a link: the file named is converted where it is.
    WriteBytes(target, kSource);
    const std::string link = Dir / "links/abs.csv";
    EXPECT_EQ(ConversionCode(link, link, Settings), 0);
    EXPECT_TRUE(IsLink(link));
    EXPECT_EQ(ReadBytes(target), kConverted);
}

// Regression: a link to /proc/self/fd/1 (what /dev/stdout is) swallowed the
// output, was replaced, and the call reported success. Links that end
// nowhere, in the kernel's process views, or at no regular file are refused
// with 5 and nothing is written.
TEST_F(DestinationTest, LinksThatEndAtNoFileAreRefused) {
    ASSERT_EQ(::mkfifo((Dir / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((Dir / "folder").c_str(), 0755), 0);
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"dangling", Dir / "missing.csv"},
        {"standard output", "/dev/stdout"},
        {"a descriptor", "/proc/self/fd/1"},
        {"through /dev/fd", "/dev/fd/2"},
        {"a FIFO", Dir / "fifo"},
        {"a folder", Dir / "folder"},
    };
    for (const auto& [name, text] : cases) {
        const std::string link = Dir / "link.csv";
        ::unlink(link.c_str());
        ASSERT_EQ(::symlink(text.c_str(), link.c_str()), 0) << name;
        EXPECT_EQ(ConversionCode(Src, link, Settings), 5) << name;
        EXPECT_TRUE(IsLink(link)) << name << ": the link was replaced";
        EXPECT_TRUE(TempFiles(Dir.Path()).empty()) << name;
    }
    EXPECT_FALSE(fs::exists(Dir / "missing.csv")) << "a dangling link's target was created";
    // The process views themselves, named without a link.
    EXPECT_EQ(ConversionCode(Src, "/proc/self/fd/1", Settings), 5);
}

// A link planted by another user in a shared folder must not aim a root
// caller at a file of root's (the kernel's protected_symlinks rule): only a
// link owned by the caller or by the folder's owner is followed.
TEST_F(DestinationTest, LinkPlantedByAnotherUserIsNotFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give a link to another user";
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "no user nobody";
    const std::string shared = Dir / "shared";
    ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);  // sticky, like /tmp
    const std::string secret = Dir / "secret.csv";
    WriteBytes(secret, kOld);
    const std::string planted = shared + "/out.csv";
    ASSERT_EQ(::symlink(secret.c_str(), planted.c_str()), 0);
    ASSERT_EQ(::lchown(planted.c_str(), nobody->pw_uid, nobody->pw_gid), 0);

    EXPECT_EQ(ConversionCode(Src, planted, Settings), 5);
    EXPECT_EQ(ReadBytes(secret), kOld);
    EXPECT_TRUE(IsLink(planted));

    // The same link in a folder that nobody owns is nobody's to make.
    ASSERT_EQ(::chown(shared.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    EXPECT_EQ(ConversionCode(Src, planted, Settings), 0);
    EXPECT_EQ(ReadBytes(secret), kConverted);
}

// Regression: as nobody, a root-owned 644 file in a world-writable folder was
// replaced (and then belonged to nobody). A destination the caller could not
// open for writing is refused with 5, whatever its folder allows.
TEST_F(DestinationTest, DestinationTheCallerMayNotWriteIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to act as another user";
    ASSERT_EQ(::chmod(Dir.Path().c_str(), 0777), 0);
    ASSERT_EQ(::chmod(Src.c_str(), 0644), 0);
    ASSERT_EQ(::chmod(Settings.c_str(), 0644), 0);
    const std::string dst = Dir / "root.csv";
    WriteBytes(dst, kOld);
    ASSERT_EQ(::chmod(dst.c_str(), 0644), 0);
    const std::string src = Src, settings = Settings;
    const int status = RunAsNobody([&] { return ConversionCode(src, dst, settings); });
    ASSERT_NE(status, -1) << "could not run as nobody";
    EXPECT_EQ(status, 5);
    EXPECT_EQ(ReadBytes(dst), kOld);
    struct stat st;
    ASSERT_EQ(::stat(dst.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u) << "the destination changed hands";
    EXPECT_TRUE(TempFiles(Dir.Path()).empty());

    // A file nobody may write (group-writable for nogroup) is replaced.
    ASSERT_EQ(::chown(dst.c_str(), 0, ::getpwnam("nobody")->pw_gid), 0);
    ASSERT_EQ(::chmod(dst.c_str(), 0664), 0);
    EXPECT_EQ(RunAsNobody([&] { return ConversionCode(src, dst, settings); }), 0);
    EXPECT_EQ(ReadBytes(dst), kConverted);
}

// An extended attribute's bytes; empty when there is none.
std::string Attribute(const std::string& path, const char* name) {
    char value[4096];
    const ssize_t n = ::getxattr(path.c_str(), name, value, sizeof value);
    return n < 0 ? std::string() : std::string(value, static_cast<std::size_t>(n));
}

// Regression: owner nobody:nogroup, mode 2660, an ACL (user:daemon:rw with
// group::r-- under mask::rw-) and the attribute user.origin became root:root
// 660 with no ACL and the group widened to rw- (the mask taken for the group
// bits). The new file keeps all of it.
TEST_F(DestinationTest, OwnerModeAclAndAttributesOfTheDestinationAreKept) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give the destination to another user";
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "no user nobody";
    const std::string dst = Dir / "out.csv";
    WriteBytes(dst, kOld);
    ASSERT_EQ(::chown(dst.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(::chmod(dst.c_str(), 02640), 0);
    const std::string setfacl = "setfacl -m u:daemon:rw '" + dst + "' 2>/dev/null";
    if (std::system(setfacl.c_str()) != 0) GTEST_SKIP() << "no ACLs here (setfacl missing or refused)";
    if (::setxattr(dst.c_str(), "user.origin", "ledger", 6, 0) != 0)
        GTEST_SKIP() << "no user attributes on this file system";
    struct stat before;
    ASSERT_EQ(::stat(dst.c_str(), &before), 0);
    ASSERT_EQ(before.st_mode & 07777, 02660u) << "the mask shows as the group bits";
    const std::string acl = Attribute(dst, "system.posix_acl_access");
    ASSERT_FALSE(acl.empty());

    EXPECT_EQ(ConversionCode(Src, dst, Settings), 0);
    EXPECT_EQ(ReadBytes(dst), kConverted);
    struct stat after;
    ASSERT_EQ(::stat(dst.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, nobody->pw_uid);
    EXPECT_EQ(after.st_gid, nobody->pw_gid);
    EXPECT_EQ(after.st_mode & 07777, 02660u);
    EXPECT_TRUE(Attribute(dst, "system.posix_acl_access") == acl) << "the ACL changed (group::r-- widened?)";
    EXPECT_EQ(Attribute(dst, "user.origin"), "ledger");
}

// A caller that may not give the file away keeps its group when it belongs
// to it, as cp -p does; the mode bits stay.
TEST_F(DestinationTest, GroupIsKeptWhenTheOwnerCannotBe) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to act as another user";
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "no user nobody";
    ASSERT_EQ(::chmod(Dir.Path().c_str(), 0777), 0);
    ASSERT_EQ(::chmod(Src.c_str(), 0644), 0);
    ASSERT_EQ(::chmod(Settings.c_str(), 0644), 0);
    const group* users = ::getgrnam("users");
    if (users == nullptr) GTEST_SKIP() << "no group users";
    const gid_t shared = users->gr_gid;
    const std::string dst = Dir / "shared.csv";
    WriteBytes(dst, kOld);
    ASSERT_EQ(::chown(dst.c_str(), 0, shared), 0);
    ASSERT_EQ(::chmod(dst.c_str(), 0664), 0);
    const std::string src = Src, settings = Settings;
    // nobody, a member of users besides its own group nogroup
    EXPECT_EQ(RunAsNobody([&] { return ConversionCode(src, dst, settings); }, shared), 0);
    EXPECT_EQ(ReadBytes(dst), kConverted);
    struct stat after;
    ASSERT_EQ(::stat(dst.c_str(), &after), 0);
    EXPECT_EQ(after.st_uid, nobody->pw_uid) << "only root gives a file away";
    EXPECT_EQ(after.st_gid, shared) << "the group became the caller's own";
    EXPECT_EQ(after.st_mode & 07777, 0664u);
}

// Regression: entries planted at the temporary names a process would try
// (prefix, process id, a counter from 0) made every call fail with code 17
// after 100 tries. The names' ends are random.
TEST_F(DestinationTest, PlantedTemporaryNamesDoNotStopTheConversion) {
    const std::string prefix = Dir / hanzen::library::kTempFilePrefix;
    for (int n = 0; n < 200; ++n) {
        WriteBytes(prefix + std::to_string(::getpid()) + "." + std::to_string(n), "planted");
        WriteBytes(prefix + std::to_string(n), "planted");
    }
    const std::size_t planted = TempFiles(Dir.Path()).size();
    const std::string dst = Dir / "out.csv";
    EXPECT_EQ(ConversionCode(Src, dst, Settings), 0);
    EXPECT_EQ(ReadBytes(dst), kConverted);
    EXPECT_EQ(TempFiles(Dir.Path()).size(), planted);
}

// Regression: an error on the temporary file named it ('nodir/$$$$$$$$.~kn…')
// where the user had typed nodir/out.csv.
TEST_F(DestinationTest, ErrorsNameTheDestinationTheUserGave) {
    const std::string dst = Dir / "nodir/out.csv";
    try {
        ConvertFile(Src, dst, 0, Settings);
        ADD_FAILURE() << "converted into a missing folder";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode, 2);
        EXPECT_EQ(e.Path(), dst);
        EXPECT_EQ(e.Role(), hanzen::library::TFileRole::Destination);
    }
}

}  // namespace
}  // namespace hanzen::robustness
