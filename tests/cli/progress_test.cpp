// The progress display: what it draws and when, that it keeps within the
// terminal's width, its summary line, and that the tool shows it only on a
// terminal.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "cli/progress.h"
#include "tests/support/bytes.h"
#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"

namespace {

using hanzen::cli::DisplayWidth;
using hanzen::cli::FitName;
using hanzen::cli::kProgressMinBytes;
using hanzen::cli::ProgressLine;
using hanzen::cli::SummaryLine;
using hanzen::cli::TProgress;
using hanzen::test_support::RunHanzen;
using hanzen::test_support::TScratchDir;
using hanzen::test_support::TToolOptions;
using hanzen::test_support::TToolRun;
using hanzen::test_support::WriteBytes;

// Tests the progress display from its text up to the running tool. First come the functions that
// build a line for a given number of columns, then TProgress driven by a fake screen, clock and
// width, then the lookup of the terminal's width, and last the tool itself with standard error on
// a terminal. A display goes through Start, Advance for what is read, Written for what is put out,
// Syncing, and then either Complete, which leaves a summary, or Finish, which erases the line.
TEST(Progress, LinesSayPercentOrBytesRateTimeLeftAndSummary) {
    struct Case {
        std::string line, expected;
    };
    // The numbers are bytes done, bytes in total, seconds and columns; a MB is a million bytes. 50
    // MB in 2 s is 25.0 MB/s, and the other 50 MB need 2 s more. In the third row 7200 MB are left
    // at 1 MB/s, so 7200 s show as 2:00:00. The two shortened progress lines are 39 and 29 wide,
    // one less than their 40 and 30 columns.
    const Case kCases[] = {
        {ProgressLine("in.csv", 50'000'000, 100'000'000, 2.0, 80), "in.csv   50%  25.0 MB/s  0:02 left"},
        {ProgressLine("in.csv", 1'000'000, 100'000'000, 0.1, 80), "in.csv    1%"},  // no rate yet
        {ProgressLine("x", 1'000'000, 7'201'000'000, 1.0, 80), "x    0%  1.0 MB/s  2:00:00 left"},
        // a source that grew while read stays at 100%
        {ProgressLine("x", 200, 100, 1.0, 80), "x  100%  0.0 MB/s  0:00 left"},
        // unknown size: bytes done and speed
        {ProgressLine("standard input", 120'000'000, 0, 2.0, 80), "standard input  120.0 MB  60.0 MB/s"},
        {SummaryLine("in.csv", 300'000'000, 2'085'173, 10'426, 1.5, 80),
         "in.csv: 300.0 MB, 2085173 records, 10426 fields changed, 1.50 s, 200.0 MB/s"},
        {SummaryLine("in.csv", 10, 1, 1, 12.0, 80), "in.csv: 0.0 MB, 1 record, 1 field changed, 12.0 s, 0.0 MB/s"},
        // narrow: the name is shortened in its middle, then facts are left out
        {ProgressLine("folder/sub/customers-2026.csv", 50, 100, 2.0, 40), "fol...26.csv   50%  0.0 MB/s  0:02 left"},
        {ProgressLine("folder/sub/customers-2026.csv", 50, 100, 2.0, 30), "fol...026.csv   50%  0.0 MB/s"},
        {SummaryLine("folder/sub/customers-2026.csv", 300'000'000, 7, 0, 1.5, 50),
         "folder/s...ustomers-2026.csv: 300.0 MB, 7 records"},  // later facts left out
    };
    for (const Case& c : kCases) EXPECT_EQ(c.line, c.expected);
}

TEST(Progress, EveryLineFitsTheTerminalAndKeepsTheNamesEnd) {
    // The last name holds bytes that cannot be decoded as UTF-8. Its width must still be bounded,
    // because file names may be arbitrary bytes.
    const std::string kNames[] = {
        "in.csv",
        "a very long folder name for the progress display/and another level/customers-2026-december.csv",
        "顧客データ/二〇二六年十二月/ｶﾅ顧客一覧表_最終版_確定.csv",  // wide, narrow and mixed
        std::string("bad\xFF\xFEnames\x95\x5C.csv"),                   // bytes that are no UTF-8
    };
    for (const std::string& name : kNames)
        for (int columns = 1; columns <= 140; ++columns) {
            const std::string lines[] = {
                ProgressLine(name, 42'000'000, 100'000'000, 3.0, columns),
                ProgressLine(name, 42'000'000, 0, 3.0, columns),
                SummaryLine(name, 300'000'000, 2'085'173, 10'426, 1.5, columns),
            };
            // A line may take one column less than the terminal has, so that the cursor does not
            // run into the next row. With a single column the limit is 1, not 0.
            for (const std::string& line : lines)
                ASSERT_LE(DisplayWidth(line), static_cast<std::size_t>(std::max(columns - 1, 1)))
                    << columns << " columns: " << line;
            // From 60 columns on there must be room for the end of the name, which tells files
            // with the same beginning apart.
            if (columns >= 60) {
                EXPECT_NE(lines[0].find(".csv"), std::string::npos) << lines[0];
            }
        }

    // the middle goes, never half a character
    EXPECT_EQ(FitName("顧客データ一覧表.csv", 12), "顧...表.csv");
    // 顧 takes 2 columns, the dots 3, 覧表 4 and .csv 4, which makes exactly 13. With 12 columns 覧 no
    // longer fits, and the result is 11 wide.
    EXPECT_EQ(FitName("顧客データ一覧表.csv", 13), "顧...覧表.csv");
    EXPECT_EQ(FitName("abcdefghij", 10), "abcdefghij");
    // Nine columns leave six beside the dots: two for the start and four for the end, which gets
    // the larger share.
    EXPECT_EQ(FitName("abcdefghij", 9), "ab...ghij");
    // Three columns would hold nothing but the dots, so the name is simply cut.
    EXPECT_EQ(FitName("abcdefghij", 3), "abc");
    // Five half-width characters, with the sound marks counted separately, one space and three
    // characters of two columns: 5 + 1 + 6 = 12.
    EXPECT_EQ(DisplayWidth("ｶﾞｲﾄﾞ ガイド"), 12u);
}

// Stands in for the terminal: it records each write and holds the clock, in seconds, and the
// width, which a test changes between calls.
struct TScreen {
    std::vector<std::string> Writes;
    double Now = 0;
    int Columns = 80;
};

// The callbacks keep a reference to the screen, so the screen must outlive the TProgress. The
// tests declare it outside the inner block for that reason, and can then look at what the
// destructor wrote.
TProgress OnScreen(TScreen& screen, const std::string& label) {
    return TProgress(
        label, [&](const std::string& s) { screen.Writes.push_back(s); }, [&] { return screen.Now; },
        [&] { return screen.Columns; });
}

TEST(Progress, RedrawsAtMostEveryTenthOfASecondThenSummarisesOrErases) {
    TScreen screen;
    {
        TProgress progress = OnScreen(screen, "f");
        progress.Start(kProgressMinBytes * 10);
        progress.Advance(kProgressMinBytes);  // the first read shows it
        // Only 0.05 s after the first drawing: these bytes are counted but not drawn, which is why
        // the next line jumps from 10% to 30%.
        screen.Now = 0.05;
        progress.Advance(kProgressMinBytes);
        screen.Now = 0.15;
        // The width is asked for anew at a redraw. Seven columns allow six, and "f   30%" needs
        // seven, so the name goes and the percentage stays.
        screen.Columns = 7;  // the window was made narrow
        progress.Advance(kProgressMinBytes);
        // Records are counted by CR LF: the lone LF after b ends none, so this block holds two and
        // the next one a third.
        progress.Written("a\r\nb\nc\r\n", 8);
        progress.Written("d\r\n", 3);
        // Still two writes, so neither the second Advance nor the calls of Written drew anything.
        ASSERT_EQ(screen.Writes.size(), 2u);
        EXPECT_EQ(screen.Writes[0], "\rf   10%\x1b[K");
        EXPECT_EQ(screen.Writes[1], "\r 30%\x1b[K");
        screen.Columns = 80;
        // Draws at once although the clock has not moved since the last redraw, and shows 100%
        // although three tenths were reported as read.
        progress.Syncing();
        EXPECT_EQ(screen.Writes.back(), "\rf  100%  writing to disk\x1b[K");
        screen.Now = 2;
        // The argument is the number of changed fields. The bytes are those reported by Advance,
        // 12.6 MB in 2 s. The line feed at the end makes the summary stay on the screen.
        progress.Complete(2);
        EXPECT_EQ(screen.Writes.back(), "\rf: 12.6 MB, 3 records, 2 fields changed, 2.00 s, 6.3 MB/s\x1b[K\n");
    }
    // Two redraws, the sync line and the summary. The destructor has run by now and must not have
    // added an erasing write.
    EXPECT_EQ(screen.Writes.size(), 4u) << "the summary was erased";

    TScreen failed;
    {
        TProgress progress = OnScreen(failed, "f");
        progress.Start(kProgressMinBytes);
        progress.Advance(kProgressMinBytes);
        // Without a summary the line is cleared. The count after the block, one drawing and one
        // erasure, shows that the destructor does not repeat it.
        progress.Finish();
        EXPECT_EQ(failed.Writes.back(), "\r\x1b[K");
    }
    EXPECT_EQ(failed.Writes.size(), 2u) << "erased twice";

    // unknown size: shown once enough is read
    TScreen piped;
    {
        TProgress progress = OnScreen(piped, "standard input");
        // A total of 0 means that the size is unknown. One byte below the threshold nothing may
        // appear; the byte that reaches it draws the first line.
        progress.Start(0);
        progress.Advance(kProgressMinBytes - 1);
        EXPECT_TRUE(piped.Writes.empty());
        progress.Advance(1);
        ASSERT_EQ(piped.Writes.size(), 1u);
        EXPECT_EQ(piped.Writes[0], "\rstandard input  4.2 MB\x1b[K");
    }

    TScreen small;
    {
        TProgress progress = OnScreen(small, "f");
        // A known size below the threshold keeps the display off from the start, so Complete has
        // no line to replace and writes nothing.
        progress.Start(kProgressMinBytes - 1);
        progress.Advance(kProgressMinBytes - 1);
        progress.Complete(0);
    }
    EXPECT_TRUE(small.Writes.empty()) << "a small file shows nothing, not even a summary";
}

TEST(Progress, WidthFromTheTerminalThenColumnsThen80) {
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);  // no terminal, so no window size
    const char* saved = std::getenv("COLUMNS");
    // Copied, because the setenv calls below may invalidate the pointer that getenv returned.
    const std::string keep = saved ? saved : "";
    ::setenv("COLUMNS", "61", 1);
    EXPECT_EQ(hanzen::cli::TerminalColumns(pipe[0]), 61);
    ::setenv("COLUMNS", "wide", 1);
    // A value that is no number is treated like an unset variable.
    EXPECT_EQ(hanzen::cli::TerminalColumns(pipe[0]), 80);
    ::unsetenv("COLUMNS");
    EXPECT_EQ(hanzen::cli::TerminalColumns(pipe[0]), 80);
    // COLUMNS is unset at this point, so there is something to restore only if it was set before
    // the test.
    if (saved) ::setenv("COLUMNS", keep.c_str(), 1);
    ::close(pipe[0]);
    ::close(pipe[1]);
}

// What each redraw left on the line: the text between carriage returns,
// without the clearing escape and the terminal's line end.
std::vector<std::string> Redraws(const std::string& err) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Empty pieces between two carriage returns are skipped.
    for (std::size_t cr; (cr = err.find('\r', start)) != std::string::npos; start = cr + 1)
        if (cr > start) parts.push_back(err.substr(start, cr - start));
    parts.push_back(err.substr(start));
    for (std::string& p : parts) {
        for (std::size_t at; (at = p.find("\x1b[K")) != std::string::npos;) p.erase(at, 3);
        // The terminal turns the summary's line feed into CR LF, so the piece after the last CR is
        // a bare line feed. It becomes empty here and is dropped below, which makes the summary
        // the last element.
        if (!p.empty() && p.back() == '\n') p.pop_back();
    }
    if (!parts.empty() && parts.back().empty()) parts.pop_back();
    return parts;
}

TEST(Progress, ToolShowsItOnATerminalWithinItsWidthAndEndsWithASummary) {
    TScratchDir dir;
    // ｶﾞ,ａ lines up to a little over the threshold
    std::string big;
    while (big.size() <= kProgressMinBytes) big += "\xB6\xDE,\x82\x81\r\n";
    // A record is 7 bytes long: ｶﾞ takes 2, the comma 1, ａ 2 and the CR LF 2.
    const std::size_t records = big.size() / 7;
    // At 53 characters the name is wider than the 50 columns set below, so it has to be shortened.
    const std::string name = "a-long-name-for-the-progress-display-of-this-test.csv";
    WriteBytes(dir / name, big);

    for (const bool piped : {false, true}) {
        TToolOptions terminal;
        terminal.StderrOnTerminal = true;
        terminal.TerminalColumns = 50;
        // a pipe, whose size is not known, fed by a thread of the test
        std::thread feeder;
        if (piped) {
            // Checked before the thread starts, because leaving the test with a running, unjoined
            // thread would end the whole program.
            ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
            terminal.Stdin = dir / "pipe";
            // Opening a named pipe for writing waits for a reader, so writing it here directly
            // would block before the tool is ever started.
            feeder = std::thread([&] { WriteBytes(dir / "pipe", big); });
        }
        const std::vector<std::string> convert = {"convert",   piped ? "-" : dir / name, dir / "out.csv", "--all",
                                                  "kana=full", "--jobs",                 "1"};
        const TToolRun shown = RunHanzen(dir.Path(), convert, terminal);
        // Joined before the first ASSERT that could leave the loop body.
        if (feeder.joinable()) feeder.join();
        EXPECT_EQ(shown.Status, 0);
        // One less than the 50 columns of the terminal.
        for (const std::string& line : Redraws(shown.Err))
            EXPECT_LE(DisplayWidth(line), 49u) << "wider than the terminal: " << line;
        const std::string summary = std::to_string(records) + " records";
        // With fewer than two bytes the substr below would get a wrapped position and throw.
        ASSERT_GE(shown.Err.size(), 2u);
        EXPECT_EQ(shown.Err.substr(shown.Err.size() - 2), "\r\n") << "no summary line at the end: " << shown.Err;
        EXPECT_NE(Redraws(shown.Err).back().find(summary), std::string::npos) << shown.Err;
        // The tail "test.csv" must survive the shortening; for a pipe the label is "standard
        // input".
        EXPECT_NE(Redraws(shown.Err).back().find(piped ? "standard input: 4.2 MB" : "test.csv: 4.2 MB"),
                  std::string::npos)
            << shown.Err;
    }
    // Wide enough for every fact: the count of changed fields (the ｶﾞ of
    // each record; ａ stays) is the same in every record format and on any
    // number of threads.
    const std::vector<std::string> kCountedFlags[] = {
        {"--jobs", "1"}, {"--jobs", "4"}, {"--jobs", "1", "--quoted"}, {"--jobs", "4", "--quoted"}};
    for (const std::vector<std::string>& flags : kCountedFlags) {
        TToolOptions wide;
        wide.StderrOnTerminal = true;
        wide.TerminalColumns = 120;
        std::vector<std::string> convert = {"convert", dir / name, dir / "out.csv", "--all", "kana=full"};
        convert.insert(convert.end(), flags.begin(), flags.end());
        const TToolRun shown = RunHanzen(dir.Path(), convert, wide);
        EXPECT_EQ(shown.Status, 0);
        // The same number twice: each record has exactly one field that changes.
        const std::string counted =
            std::to_string(records) + " records, " + std::to_string(records) + " fields changed";
        EXPECT_NE(Redraws(shown.Err).back().find(counted), std::string::npos) << flags.back() << ": " << shown.Err;
    }
    TToolOptions terminal;
    terminal.StderrOnTerminal = true;
    // --quiet silences the display even on a terminal, summary included.
    EXPECT_EQ(RunHanzen(dir.Path(), {"convert", dir / name, dir / "out.csv", "--quiet"}, terminal).Err,
              "");
    // standard error into a file: no display
    const TToolRun toFile =
        RunHanzen(dir.Path(), {"convert", dir / name, dir / "out.csv", "--all", "kana=full"});
    EXPECT_EQ(toFile.Status, 0);
    EXPECT_EQ(toFile.Err, "");
}

}  // namespace
