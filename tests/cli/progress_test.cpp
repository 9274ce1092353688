// The progress display: what it draws and when, and that the tool shows it
// only on a terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/progress.h"
#include "tests/support/bytes.h"
#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"

namespace {

using hanzen::cli::kProgressMinBytes;
using hanzen::cli::TProgress;
using hanzen::test_support::RunHanzen;
using hanzen::test_support::TScratchDir;
using hanzen::test_support::TToolOptions;
using hanzen::test_support::TToolRun;
using hanzen::test_support::WriteBytes;

TEST(Progress, LineShowsPercentRateAndTimeLeft) {
    EXPECT_EQ(hanzen::cli::ProgressLine("in.csv", 50'000'000, 100'000'000, 2.0), "in.csv   50%  25.0 MB/s  0:02 left");
    EXPECT_EQ(hanzen::cli::ProgressLine("in.csv", 1'000'000, 100'000'000, 0.1), "in.csv    1%");  // no rate yet
    EXPECT_EQ(hanzen::cli::ProgressLine("x", 1'000'000, 7'201'000'000, 1.0), "x    0%  1.0 MB/s  2:00:00 left");
    const std::string longName(60, 'n');
    EXPECT_EQ(hanzen::cli::ProgressLine(longName, 0, 10, 0).substr(0, 40), "..." + std::string(37, 'n'));
}

struct TScreen {
    std::vector<std::string> Writes;
    double Now = 0;
};

TEST(Progress, DrawsAtMostEveryTenthOfASecondAndErasesItself) {
    TScreen screen;
    {
        TProgress progress("f", [&](const std::string& s) { screen.Writes.push_back(s); }, [&] { return screen.Now; });
        progress.Start(kProgressMinBytes * 10);
        progress.Advance(kProgressMinBytes);  // the first read shows it
        screen.Now = 0.05;
        progress.Advance(kProgressMinBytes);
        screen.Now = 0.15;
        progress.Advance(kProgressMinBytes);
        ASSERT_EQ(screen.Writes.size(), 2u);
        EXPECT_EQ(screen.Writes[0], "\rf   10%\x1b[K");
        EXPECT_EQ(screen.Writes[1], "\rf   30%\x1b[K");
        progress.Finish();
        ASSERT_EQ(screen.Writes.size(), 3u);
        EXPECT_EQ(screen.Writes[2], "\r\x1b[K");
    }
    EXPECT_EQ(screen.Writes.size(), 3u) << "erased twice";

    TScreen small;
    {
        TProgress progress("f", [&](const std::string& s) { small.Writes.push_back(s); }, [&] { return small.Now; });
        progress.Start(kProgressMinBytes - 1);
        progress.Advance(kProgressMinBytes - 1);
    }
    EXPECT_TRUE(small.Writes.empty()) << "a small file shows nothing, not even the erase";
}

TEST(Progress, ToolShowsItOnATerminalOnly) {
    TScratchDir dir;
    // ｶﾞ,ａ lines up to a little over the threshold
    std::string big;
    while (big.size() <= kProgressMinBytes) big += "\xB6\xDE,\x82\x81\r\n";
    WriteBytes(dir / "big.csv", big);
    const std::vector<std::string> convert = {"convert", dir / "big.csv", dir / "out.csv", "--all", "kana=full"};

    TToolOptions terminal;
    terminal.StderrOnTerminal = true;
    const TToolRun shown = RunHanzen(dir.Path(), convert, terminal);
    EXPECT_EQ(shown.Status, 0);
    EXPECT_NE(shown.Err.find("big.csv"), std::string::npos) << shown.Err;
    EXPECT_NE(shown.Err.find("%"), std::string::npos) << shown.Err;
    EXPECT_EQ(shown.Err.substr(shown.Err.size() - 4), "\r\x1b[K") << "the display is not erased";

    std::vector<std::string> quiet = convert;
    quiet.push_back("--quiet");
    EXPECT_EQ(RunHanzen(dir.Path(), quiet, terminal).Err, "");
    // standard error into a file: no display
    const TToolRun piped = RunHanzen(dir.Path(), convert);
    EXPECT_EQ(piped.Status, 0);
    EXPECT_EQ(piped.Err, "");
}

}  // namespace
