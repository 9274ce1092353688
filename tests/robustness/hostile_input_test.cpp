// Hostile inputs that are quick to build: sources and destinations that are
// no regular file, paths longer than the system takes, the largest column
// counts, settings paths that are a FIFO or a device. None may crash, hang or
// cost the destination its content.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "library/driver.h"
#include "library/errors.h"
#include "library/record.h"
#include "library/settings.h"
#include "tests/support/bytes.h"
#include "tests/support/convert_failure.h"
#include "tests/support/process.h"
#include "tests/support/sample_files.h"
#include "tests/support/scratch_dir.h"

#if defined(__SANITIZE_ADDRESS__)
#define HANZEN_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HANZEN_ASAN 1
#endif
#endif

namespace hanzen::robustness {
namespace {

using library::ConvertFile;
using test_support::ConvertFailureCode;
using test_support::kSettings;
using test_support::Names;
using test_support::ReadBytes;
using test_support::TempFiles;
using test_support::TExit;
using test_support::TScratchDir;
using test_support::WriteBytes;
namespace fs = std::filesystem;

constexpr const char* kOld = "old\r\n";

class HostileInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        library::ResetSettings();
        Src = Dir / "in.csv";
        Dst = Dir / "out.csv";
        WriteBytes(Src, "a,b\r\n");
    }
    void TearDown() override { library::ResetSettings(); }

    // Writes the settings file that columns.ini names and loads it.
    std::string LoadedSettings() {
        const std::string path = Dir / "columns.ini";
        WriteBytes(path, kSettings);
        library::LoadSettings(path);
        EXPECT_EQ(library::ColCount, 2);
        return path;
    }

    TScratchDir Dir{"hostile_input_test"};
    std::string Src, Dst;
};

// Runs body in a child process and waits for it at most the deadline: a body
// that blocks fails the test instead of hanging the suite. The child's exit
// status is body's result (0 when all is well; 99 when it threw).
void ExpectReturnsInTime(const char* what, std::chrono::seconds deadline, const std::function<int()>& body) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Nothing may unwind into the test framework's copy in the child.
        int result = 98;
        try {
            result = body();
        } catch (...) {
            result = 99;
        }
        ::_exit(result);
    }
    const TExit exit = test_support::Wait(pid, deadline);
    ASSERT_FALSE(exit.TimedOut) << what << ": still running after " << deadline.count() << " s";
    ASSERT_TRUE(exit.Exited) << what << ": died by signal " << exit.Signal;
    EXPECT_EQ(exit.Status, 0) << what;
}

TEST_F(HostileInputTest, SourcesThatAreNoRegularFile) {
    // A FIFO whose writer writes a few lines and closes: it converts. (With
    // no writer at all the open would wait for one, as any reader of a FIFO
    // does.)
    const std::string fifo = Dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] {
        // Waits for the driver to open the read end; gives up after 30 s.
        int fd = -1;
        for (int i = 0; i < 3000 && fd < 0; ++i) {
            fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (fd < 0) return;
        const std::string lines = "x,y\r\nz";
        EXPECT_EQ(::write(fd, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
        ::close(fd);
    });
    const int result = ConvertFile(fifo, Dst, 0, "");
    writer.join();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(ReadBytes(Dst), "x,y\r\nz\r\n");

    // /dev/null is an empty source.
    WriteBytes(Dst, kOld);
    EXPECT_EQ(ConvertFile("/dev/null", Dst, 0, ""), 1);
    EXPECT_EQ(ReadBytes(Dst), "");

    // A socket cannot be opened: ENXIO, an I/O error of its own number.
    const std::string socketPath = Dir / "socket";
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    WriteBytes(Dst, kOld);
    EXPECT_EQ(ConvertFailureCode(socketPath, Dst), ENXIO);
    ::close(sock);
    EXPECT_EQ(ReadBytes(Dst), kOld);
    EXPECT_TRUE(TempFiles(Dir.Path()).empty());
}

// Regression: a destination that was a FIFO or a device node was replaced by
// a regular file (as root, "hanzen convert in.csv /dev/null" took /dev/null's
// place). Only a regular file is replaced; anything else is refused with 5.
TEST_F(HostileInputTest, DestinationThatIsNoRegularFileIsRefused) {
    const std::string fifo = Dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    std::vector<std::string> targets = {fifo};
    const std::string device = Dir / "null";
    if (::mknod(device.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0) targets.push_back(device);
    // A link to a FIFO is no regular file either.
    const std::string link = Dir / "link";
    ASSERT_EQ(::symlink(fifo.c_str(), link.c_str()), 0);
    targets.push_back(link);
    for (const std::string& target : targets) {
        EXPECT_EQ(ConvertFailureCode(Src, target), 5) << target;
        struct stat st;
        ASSERT_EQ(::lstat(target.c_str(), &st), 0) << target;
        EXPECT_FALSE(S_ISREG(st.st_mode)) << target << " was replaced";
        EXPECT_TRUE(TempFiles(Dir.Path()).empty()) << target;
    }
    if (targets.size() < 3) std::printf("(no device node: mknod is refused here)\n");
}

TEST_F(HostileInputTest, PathsLongerThanTheSystemTakes) {
    const std::string longName(NAME_MAX + 1, 'n');
    std::string longPath = Dir.Path() + "/";
    while (longPath.size() <= PATH_MAX) longPath += "d/";
    WriteBytes(Dst, kOld);
    struct Case {
        const char* what;
        std::string src, dst;
    };
    const Case kCases[] = {
        {"source name over NAME_MAX", Dir / longName, Dst},
        {"source path over PATH_MAX", longPath + "in.csv", Dst},
        {"destination name over NAME_MAX", Src, Dir / longName},
        {"destination path over PATH_MAX", Src, longPath + "out.csv"},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(ConvertFailureCode(c.src, c.dst), 3) << c.what;  // ENAMETOOLONG
        EXPECT_EQ(ReadBytes(Dst), kOld) << c.what;
        EXPECT_EQ(Names(Dir.Path()), (std::vector<std::string>{"in.csv", "out.csv"})) << c.what;
    }

    // A destination whose own path fits, in a folder so deep that the
    // temporary file's longer name does not: the create fails with 3 and the
    // destination there keeps its content.
    std::string deep = Dir.Path() + "/";
    const std::size_t folderLength = PATH_MAX - 3;  // the destination "o" fits
    while (deep.size() < folderLength) {
        const std::size_t room = folderLength - deep.size();
        // components of at most 200 bytes, none shorter than 2 ("x/")
        const std::size_t n = room > 202 ? 200 : (room <= 200 ? room - 1 : room - 3);
        deep += std::string(n, 'f') + "/";
    }
    ASSERT_EQ(deep.size(), folderLength);
    fs::create_directories(deep);
    const std::string deepDst = deep + "o";
    WriteBytes(deepDst, kOld);
    ASSERT_EQ(ReadBytes(deepDst), kOld);
    EXPECT_EQ(ConvertFailureCode(Src, deepDst), 3);
    EXPECT_EQ(ReadBytes(deepDst), kOld);
    EXPECT_EQ(Names(deep), std::vector<std::string>{"o"});

    // A settings path over PATH_MAX names no file: the settings are kept.
    LoadedSettings();
    library::LoadSettings(longPath + "columns.ini");
    EXPECT_EQ(library::ColCount, 2);
}

// ColCount 65535 and above: the table stops at 65536 records and the load
// reads exactly the sections up to Col 65535; a record with more fields than
// that converts, the fields past the 65535th taking Col 0.
TEST_F(HostileInputTest, LargestColumnCounts) {
    const std::string path = Dir / "wide.ini";
    const std::string ga = "\xB6";                 // ｶ
    const std::string fullKa = "\x83\x4A";         // カ
    const std::string fullA = "\x82\x81";          // ａ
    for (const char* count : {"65535", "65536", "2147483647", "$7FFFFFFF", "0x7fffffff"}) {
        library::ResetSettings();
        WriteBytes(path, std::string("[Common]\nSeparate=1\nColCount=") + count +
                             "\n[Col 0]\nKana=2\n[Col 65535]\nAlphabet=2\n[Col 65536]\nKana=2\nAlphabet=2\n");
        library::LoadSettings(path);
        EXPECT_EQ(library::ColCount, 65535) << count;
        EXPECT_EQ(library::ColSettings.size(), 65536u) << count;
    }
    std::string line;
    for (int i = 0; i < 65537; ++i) line += (i ? "," : "") + ga + "a";
    const std::string out = library::ConvertRecord(line);
    // field 65534 (from 0) is column 65535: letters to full width, kana kept
    std::string expected;
    for (int i = 0; i < 65537; ++i) {
        if (i) expected += ",";
        if (i < 65534)
            expected += ga + "a";
        else if (i == 65534)
            expected += ga + fullA;
        else
            expected += fullKa + "a";
    }
    expected += "\r\n";
    EXPECT_TRUE(out == expected) << "record of 65537 fields";
}

TEST_F(HostileInputTest, SettingsPathThatIsAFolderKeepsTheSettings) {
    LoadedSettings();
    library::LoadSettings(Dir.Path() + "/");
    library::LoadSettings(Dir.Path() + "/.");
    EXPECT_EQ(library::ColCount, 2);
    EXPECT_EQ(library::Separate, 1);
}

// Regression: LoadSettings opened a FIFO as a settings file, and with no
// writer it blocked for good; a settings path of /dev/zero was read without
// end. Only a regular file is a settings file; anything else changes nothing.
TEST_F(HostileInputTest, SettingsThatAreAFifoOrADeviceAreNotRead) {
    const std::string fifo = Dir / "fifo.ini";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    LoadedSettings();
    ExpectReturnsInTime("LoadSettings of a FIFO without a writer", std::chrono::seconds(20), [&] {
        library::LoadSettings(fifo);
        return library::ColCount == 2 ? 0 : 1;
    });
    // The conversion with such a settings path goes ahead on the settings kept.
    ExpectReturnsInTime("ConvertFile with a FIFO as the settings", std::chrono::seconds(20), [&] {
        const int result = ConvertFile(Src, Dst, 0, fifo);
        return result == 1 && ReadBytes(Dst) == "\x82\x81,b\r\n" ? 0 : 1;
    });

    library::LoadSettings("/dev/null");
    EXPECT_EQ(library::ColCount, 2) << "/dev/null was loaded";
#ifndef HANZEN_ASAN
    // An endless device: the child gets 1 GiB of address space, so a loader
    // that reads on fails in a few seconds rather than exhausting the machine.
    ExpectReturnsInTime("LoadSettings of /dev/zero", std::chrono::seconds(60), [&] {
        const rlimit limit{rlim_t{1} << 30, rlim_t{1} << 30};
        ::setrlimit(RLIMIT_AS, &limit);
        library::LoadSettings("/dev/zero");
        return library::ColCount == 2 ? 0 : 1;
    });
#endif
}

}  // namespace
}  // namespace hanzen::robustness
