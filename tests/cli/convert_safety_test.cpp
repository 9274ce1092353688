// hanzen convert refusing what would lose a user's data or leave litter: an
// --output-dir output that is its own source, bytes after a 0x1A byte in a
// file converted in place, a temporary file left by a stop signal.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include <string>
#include <vector>

#include "tests/support/bytes.h"
#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"

namespace {

using hanzen::test_support::ReadBytes;
using hanzen::test_support::RunHanzen;
using hanzen::test_support::TScratchDir;
using hanzen::test_support::TToolRun;
using hanzen::test_support::WriteBytes;

// ｶﾞ and what --all kana=full makes of it (ガ).
const std::string kHalf = "\xB6\xDE\r\n";
const std::string kFull = "\x83\x4B\r\n";

class ConvertSafetyTest : public ::testing::Test {
protected:
    TToolRun Run(std::vector<std::string> args) {
        args.insert(args.begin(), "convert");
        return RunHanzen(Dir.Path(), args);
    }
    TScratchDir Dir{"convert_safety_test"};
};

// Regression: an --output-dir naming the sources' own folder (also spelt
// "./in" or "in/../in") converted the sources in place, so that with lossy
// settings the originals were gone. Such an output is refused with 2 and not
// written; the other sources still convert.
TEST_F(ConvertSafetyTest, OutputDirThatHoldsTheSourceIsRefused) {
    ASSERT_EQ(::mkdir((Dir / "in").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((Dir / "out").c_str(), 0755), 0);
    const std::string source = Dir / "in/x.csv";
    const std::string other = Dir / "y.csv";
    WriteBytes(other, kHalf);
    for (const std::string& folder : {Dir / "in", Dir / "in/", Dir / "./in", Dir / "in/../in"}) {
        WriteBytes(source, kHalf);
        const TToolRun run = Run({source, other, "--output-dir", folder, "--all", "kana=full"});
        EXPECT_EQ(run.Status, 2) << folder << ": " << run.Err;
        EXPECT_NE(run.Err.find("is the source '" + source + "'"), std::string::npos) << run.Err;
        EXPECT_EQ(ReadBytes(source), kHalf) << folder << ": the source was converted in place";
        EXPECT_EQ(ReadBytes(Dir / "in/y.csv"), kFull) << folder << ": the other source was not converted";
    }
    // Without --output-dir, in place stays what it is.
    EXPECT_EQ(Run({source, "--all", "kana=full"}).Status, 0);
    EXPECT_EQ(ReadBytes(source), kFull);
}

// Regression: the bytes after the first 0x1A were dropped without a word (a
// 500 KB file converted in place shrank to 9 bytes). A notice names the
// offset and how many bytes were not converted; in place, such a file is
// refused (1, nothing written) unless --force is given.
TEST_F(ConvertSafetyTest, BytesAfterTheEndMarkAreNoticedAndNotLostInPlace) {
    const std::string file = Dir / "dos.csv";
    const std::string content = kHalf + "\x1A" + std::string(500, 'z');
    const std::string notice = "the input ends at the 0x1A byte at offset 4; the 500 bytes after it";

    WriteBytes(file, content);
    TToolRun run = Run({file, Dir / "out.csv", "--all", "kana=full"});
    EXPECT_EQ(run.Status, 0);
    EXPECT_NE(run.Err.find(notice + " were not converted"), std::string::npos) << run.Err;
    EXPECT_EQ(ReadBytes(Dir / "out.csv"), kFull);
    EXPECT_EQ(Run({file, Dir / "out.csv", "--all", "kana=full", "--quiet"}).Err, "");

    run = Run({file, "--all", "kana=full"});
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Err.find(notice + " would be lost"), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("--force"), std::string::npos) << run.Err;
    EXPECT_TRUE(ReadBytes(file) == content) << "the file was rewritten";
    EXPECT_EQ(Run({file, "--quiet", "--all", "kana=full"}).Status, 1) << "--quiet hides no refusal";

    run = Run({file, "--all", "kana=full", "--force"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(ReadBytes(file), kFull);

    // A 0x1A as the very last byte (an old end-of-file mark) loses nothing:
    // converted in place without a word.
    WriteBytes(file, kHalf + "\x1A");
    run = Run({file, "--all", "kana=full"});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(ReadBytes(file), kFull);
}

// Starts "hanzen convert ARGS..." with the stop signals at their default
// actions (whatever this process ignores), its streams on /dev/null.
pid_t SpawnConvert(const std::vector<std::string>& args) {
    std::vector<std::string> all = {HANZEN_CLI, "convert"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, s);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd : {0, 1, 2}) posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd ? O_WRONLY : O_RDONLY, 0);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return rc == 0 ? pid : -1;
}

// Regression: SIGINT, SIGTERM and SIGHUP left the temporary file (a fresh
// name each run, so they piled up). The tool removes it and dies of the
// signal. The source is a FIFO kept open, so the conversion waits with its
// temporary file written to.
TEST_F(ConvertSafetyTest, StopSignalsRemoveTheTemporaryFile) {
    const std::string fifo = Dir / "in.fifo";
    const std::string dst = Dir / "out.csv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        WriteBytes(dst, kHalf);
        const pid_t pid = SpawnConvert({fifo, dst, "--all", "kana=full", "--quiet"});
        ASSERT_GT(pid, 0);
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);  // waits for the tool to open it
        ASSERT_GE(writer, 0);
        ASSERT_EQ(::write(writer, kHalf.data(), kHalf.size()), static_cast<ssize_t>(kHalf.size()));
        // The temporary file appears beside the destination.
        for (int i = 0; i < 2000 && hanzen::test_support::TempFiles(Dir.Path()).empty(); ++i) ::usleep(5000);
        EXPECT_EQ(hanzen::test_support::TempFiles(Dir.Path()).size(), 1u) << "no temporary file to remove";
        ASSERT_EQ(::kill(pid, signal), 0);
        const hanzen::test_support::TExit exit = hanzen::test_support::Wait(pid, std::chrono::seconds(30));
        ::close(writer);
        EXPECT_EQ(exit.Signal, signal) << "the tool did not die of signal " << signal;
        EXPECT_TRUE(hanzen::test_support::TempFiles(Dir.Path()).empty()) << "signal " << signal << " left it";
        EXPECT_EQ(ReadBytes(dst), kHalf);
    }
}

}  // namespace
