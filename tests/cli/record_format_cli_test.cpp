// hanzen convert's record format options (--lf, --eol, --header, --quoted,
// --encoding) and the notices about a source read otherwise than meant, run
// as a program.
#include <gtest/gtest.h>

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

// Runs hanzen convert on small sources and compares bytes, exit status and standard error. Convert
// is the common path: it writes the source, removes the old output, runs the tool and loads the
// result into Out, which the tests read after the call. A second call in the same test overwrites
// the files and Out. The tests cover converted output, rejected option values, notices that leave
// the exit status at 0, a settings file against the command line, and --diff, which bypasses
// Convert because it takes no destination.
class RecordFormatCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running. With an empty path FDir would be
        // "/", and the files would go to the root folder.
        ASSERT_FALSE(Scratch.Path().empty());
        FDir = Scratch.Path() + "/";
    }
    // Converts source with "hanzen convert in.csv out.csv ARGS..." and
    // returns the run; the output is in Out.
    TToolRun Convert(const std::string& source, std::vector<std::string> args) {
        WriteBytes(FDir + "in.csv", source);
        // Removed before the run, so that Out cannot hold the result of an earlier call when the
        // tool writes nothing.
        std::remove((FDir + "out.csv").c_str());
        // The command and the two paths go in front; the caller's list holds options only.
        args.insert(args.begin(), {"convert", FDir + "in.csv", FDir + "out.csv"});
        TToolRun run = RunHanzen(FDir, args);
        Out = ReadBytes(FDir + "out.csv");
        return run;
    }

    TScratchDir Scratch{"record_format_cli_test"};
    std::string FDir;
    std::string Out;
};

TEST_F(RecordFormatCliTest, LineEndsHeaderAndQuotes) {
    // Column 2 turns ｶ (B6) into カ (83 4A).
    const std::vector<std::string> kana = {"--col", "2:kana=full"};
    // The first row holds no CR LF, so it is one record: column 2 is ｶ, LF and b together, and the
    // missing CR LF is added at the end. With --lf a CR LF in the source also ends a line and is
    // written as LF. Without --quoted, "a,b" splits in two and ｶ moves to column 3, where no
    // setting applies. The emoji has no code in code page 932 and must pass through unchanged as
    // UTF-8.
    const struct {
        const char* Name;
        std::vector<std::string> Args;
        std::string In, Out;
    } cases[] = {
        // one record: its third field (ｶ LF) is column 3, not converted
        {"without options an LF is a byte", {}, "a,\xB6\nb,\xB6\n", "a,\x83\x4A\nb,\xB6\n\r\n"},
        {"--lf reads and writes lines", {"--lf"}, "a,\xB6\nb,\xB6\r\n", "a,\x83\x4A\nb,\x83\x4A\n"},
        {"--lf --eol=crlf", {"--lf", "--eol=crlf"}, "a,\xB6\nb,\xB6", "a,\x83\x4A\r\nb,\x83\x4A\r\n"},
        {"--eol lf alone", {"--eol", "lf"}, "a,\xB6\r\n", "a,\x83\x4A\n"},
        {"--header", {"--header"}, "x,\xB6\r\na,\xB6\r\n", "x,\xB6\r\na,\x83\x4A\r\n"},
        {"--quoted", {"--quoted"}, "\"a,b\",\xB6\r\n", "\"a,b\",\x83\x4A\r\n"},
        {"without --quoted every comma splits", {}, "\"a,b\",\xB6\r\n", "\"a,b\"\x2C\xB6\r\n"},
        {"--encoding=utf-8", {"--encoding=utf-8"}, u8"a,ｶ😀\r\n", u8"a,カ😀\r\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = kana;
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const TToolRun run = Convert(c.In, args);
        EXPECT_EQ(run.Status, 0) << c.Name << ": " << run.Err;
        // Compared as hex, so that a mismatch shows the bytes and not unreadable text.
        EXPECT_EQ(hanzen::test_support::Hex(Out), hanzen::test_support::Hex(c.Out)) << c.Name;
    }
}

TEST_F(RecordFormatCliTest, BadValuesAreUsageErrors) {
    const struct {
        std::vector<std::string> Args;
        const char* Says;
    } cases[] = {
        {{"--eol=cr"}, "invalid value 'cr' for --eol (expected crlf or lf)"},
        {{"--encoding", "latin1"}, "invalid value 'latin1' for --encoding (expected cp932 or utf-8)"},
        {{"--encoding"}, "'--encoding' needs a value"},
    };
    for (const auto& c : cases) {
        // The source is harmless ASCII, so the option is the one possible cause of the failure.
        const TToolRun run = Convert("a\r\n", c.Args);
        // Usage errors exit with 2, apart from the 3 of file failures.
        EXPECT_EQ(run.Status, 2) << c.Says;
        EXPECT_NE(run.Err.find(c.Says), std::string::npos) << run.Err;
    }
}

TEST_F(RecordFormatCliTest, NoticesNameTheRemedy) {
    const struct {
        const char* Name;
        std::string In;
        std::vector<std::string> Args;
        const char* Says;  // nullptr: no notice
    } cases[] = {
        {"LF line ends", "a\nb\n", {}, "--lf reads it by lines"},
        {"LF line ends with --lf", "a\nb\n", {"--lf"}, nullptr},
        {"LF inside a CR LF file", "a\nb\r\n", {}, nullptr},
        {"UTF-8 read as code page 932", u8"ｶﾅ\r\n", {}, "--encoding=utf-8"},
        {"code page 932 read as UTF-8", "\xB6\xC5\x82\xA0\r\n", {"--encoding=utf-8"}, "--encoding=cp932"},
        {"ASCII either way", "abc\r\n", {"--encoding=utf-8"}, nullptr},
        {"a quote never closed", "a\r\n\"b\r\nc\r\n", {"--quoted"}, "the quote opened on line 2 never closes"},
    };
    for (const auto& c : cases) {
        TToolRun run = Convert(c.In, c.Args);
        // A notice is advice: the conversion still counts as a success.
        EXPECT_EQ(run.Status, 0) << c.Name;
        if (c.Says == nullptr) {
            // No notice means that standard error is empty, not merely free of this text.
            EXPECT_EQ(run.Err, "") << c.Name;
            continue;
        }
        EXPECT_NE(run.Err.find(c.Says), std::string::npos) << c.Name << ": " << run.Err;
        // The notice has to name the source as it was passed, in quotes.
        EXPECT_NE(run.Err.find("'" + FDir + "in.csv'"), std::string::npos) << c.Name << ": " << run.Err;
        std::vector<std::string> quiet = c.Args;
        quiet.push_back("--quiet");
        // The same source and options again, to show that --quiet alone removes the notice.
        run = Convert(c.In, quiet);
        EXPECT_EQ(run.Err, "") << c.Name << " with --quiet";
    }
}

TEST_F(RecordFormatCliTest, SettingsFileAsksForQuotesAndUtf8) {
    // 65001 is the Windows code page number of UTF-8. No column has a section of its own, and the
    // expected output shows [Col 0] applied to both fields.
    WriteBytes(FDir + "q.ini", "[Common]\r\nSeparate=1\r\nQuote=1\r\nEncoding=65001\r\n[Col 0]\r\nKana=2\r\n");
    TToolRun run = Convert(u8"\"ｶ,ｷ\",ｸ\r\n", {"--settings", FDir + "q.ini"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    // The comma between カ and キ is inside quotes, so it stays and does not split the field; ク is
    // column 2.
    EXPECT_EQ(Out, u8"\"カ,キ\",ク\r\n");
    // The command line overrides the file's encoding.
    run = Convert("\"\xB6,\xB7\",\xB8\r\n", {"--settings", FDir + "q.ini", "--encoding=cp932"});
    // Only the encoding is overridden; quotes and kana setting still come from the file. B6, B7
    // and B8 are ｶ, ｷ and ｸ in code page 932, and they become 83 4A, 83 4C and 83 4E.
    EXPECT_EQ(Out, "\"\x83\x4A,\x83\x4C\",\x83\x4E\r\n");
}

TEST_F(RecordFormatCliTest, DiffShowsWhatTheFormatConverts) {
    WriteBytes(FDir + "in.csv", u8"name,kana\r\n\"a,b\",ｶﾞ\r\n");
    // The format options must reach --diff as well: without --quoted the kana would be column 3,
    // and with the wrong encoding it would not be recognised.
    const TToolRun run = RunHanzen(FDir, {"convert", "--diff", FDir + "in.csv", "--col", "2:kana=full", "--quoted",
                                          "--header", "--encoding=utf-8"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_NE(run.Out.find(u8"line 2: column 2 changes\n  - \"a,b\",ｶﾞ\n"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find(u8"  + \"a,b\",ガ\n"), std::string::npos) << run.Out;
    EXPECT_EQ(run.Out.find("line 1:"), std::string::npos) << "the header row is not converted";
}

}  // namespace
