// hanzen convert killed with SIGKILL at random moments. A source of about
// 24 MiB is converted once for the reference; then, again and again, the
// destination is given old content, a conversion is started and killed after
// a random delay spread over the length of a whole run (and past it, so that
// some runs finish). After each kill the destination must be the old content
// or the whole reference, never a part. A killed process leaves its
// temporary file; those are counted and reported, and removed before the
// next run.
//
// The number of kills adapts to how long one run takes, so that the test
// takes about half a minute also in a slow (sanitizer) build.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/bytes.h"
#include "tests/support/process.h"
#include "tests/support/sample_files.h"
#include "tests/support/scratch_dir.h"

namespace hanzen::robustness {
namespace {

using test_support::kSettings;
using test_support::MakeSource;
using test_support::ReadBytes;
using test_support::RunWithDeadline;
using test_support::Spawn;
using test_support::TempFiles;
using test_support::TExit;
using test_support::TScratchDir;
using test_support::WriteBytes;
namespace fs = std::filesystem;

using Clock = std::chrono::steady_clock;

TEST(CrashTest, KilledConversionLeavesTheOldOrTheWholeNewDestination) {
    TScratchDir dir("crash_test");
    const std::string src = dir / "in.csv";
    const std::string dst = dir / "out.csv";
    const std::string settings = dir / "columns.ini";
    WriteBytes(src, MakeSource(24u << 20, 5));
    WriteBytes(settings, kSettings);
    const std::vector<std::string> args = {HANZEN_CLI, "convert", src, dst, "--settings", settings};

    // The reference, and the length of one run.
    const auto start = Clock::now();
    const TExit first = RunWithDeadline(args, std::chrono::minutes(2));
    const double runSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    ASSERT_TRUE(first.Exited && first.Status == 0) << "the reference conversion failed";
    const std::string reference = ReadBytes(dst);
    ASSERT_GT(reference.size(), 20u << 20);
    ASSERT_TRUE(TempFiles(dir.Path()).empty());

    // About 30 s of runs (a killed run lasts half a run on average), 15 to 50.
    const int kills = std::clamp(static_cast<int>(30.0 / (0.6 * runSeconds + 0.05)), 15, 50);
    const std::string old = "old content\r\n";
    std::mt19937 rng(std::random_device{}());
    const unsigned seed = rng();
    rng.seed(seed);
    std::uniform_real_distribution<double> jitter(0.0, 1.0);

    int keptOld = 0, tookNew = 0, finishedFirst = 0, broken = 0;
    // Temporary files left, by how far the killed run had written them.
    int tempsEmpty = 0, tempsPartial = 0, tempsWhole = 0;
    for (int i = 0; i < kills; ++i) {
        if (ReadBytes(dst) != old) WriteBytes(dst, old);
        // The i-th kill lands at a random point of the i-th slice of 0 .. 1.4 runs.
        const double delay = (i + jitter(rng)) / kills * 1.4 * runSeconds;
        const pid_t pid = Spawn(args);
        ASSERT_GT(pid, 0) << "cannot start " << args[0];
        std::this_thread::sleep_for(std::chrono::duration<double>(delay));
        // The last run is let finish, so that a machine that slowed down since
        // the reference run still shows the new destination in place once.
        if (i + 1 < kills) ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        const bool exited = WIFEXITED(status);
        if (exited) {
            ++finishedFirst;
            EXPECT_EQ(WEXITSTATUS(status), 0) << "run " << i << " failed";
        }

        const std::string now = ReadBytes(dst);
        if (now == old) {
            ++keptOld;
            EXPECT_FALSE(exited) << "run " << i << " exited 0 without replacing the destination";
        } else if (now == reference) {
            ++tookNew;
        } else {
            ++broken;
            ADD_FAILURE() << "kill " << i << " after " << delay << " s left a destination of " << now.size()
                          << " bytes, neither old nor new (seed " << seed << ")";
        }
        for (const std::string& t : TempFiles(dir.Path())) {
            const std::uintmax_t size = fs::file_size(dir / t);
            if (size == 0)
                ++tempsEmpty;
            else if (size < reference.size())
                ++tempsPartial;
            else
                ++tempsWhole;  // killed between the last write and the rename
            fs::remove(dir / t);
        }
    }
    std::printf("one run: %.2f s; %d kills (seed %u): old kept %d, new in place %d (of which %d finished "
                "before the kill), broken %d; temporary files left by killed runs: %d empty, %d partial, "
                "%d whole\n",
                runSeconds, kills, seed, keptOld, tookNew, finishedFirst, broken, tempsEmpty, tempsPartial,
                tempsWhole);
    RecordProperty("kills", kills);
    RecordProperty("old_kept", keptOld);
    RecordProperty("new_in_place", tookNew);
    RecordProperty("temps_left", tempsEmpty + tempsPartial + tempsWhole);
    EXPECT_EQ(broken, 0);
    // The delays span the run, so both outcomes come up.
    EXPECT_GT(keptOld, 0);
    EXPECT_GT(tookNew, 0);
}

}  // namespace
}  // namespace hanzen::robustness
