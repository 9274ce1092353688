// hanzen convert and hanzen settings run as programs: settings on the command
// line, standard streams, many files, the preview.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/bytes.h"
#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using hanzen::test_support::ReadBytes;
using hanzen::test_support::RunHanzen;
using hanzen::test_support::TScratchDir;
using hanzen::test_support::TToolOptions;
using hanzen::test_support::TToolRun;
using hanzen::test_support::WriteBytes;

// ｶﾞｲﾄﾞ,ａｂｃ,あい　ｱ,aB ｧ / ﾊﾟﾝ<TAB>Ａ,ヴ / an empty line / ｱ,ｲ,ｳ,ｴ,ｵ
const std::string kSource =
    "\xB6\xDE\xB2\xC4\xDE,\x82\x81\x82\x82\x82\x83,\x82\xA0\x82\xA2\x81\x40\xB1,aB \xA7\r\n"
    "\xCA\xDF\xDD\t\x82\x60,\x83\x94\r\n"
    "\r\n"
    "\xB1,\xB2,\xB3,\xB4,\xB5\r\n";

class ToolCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal assertion in SetUp keeps googletest from running the test body, so no test goes
        // on without a scratch directory to write into.
        ASSERT_FALSE(FDir.Path().empty());
        // FDir / name gives a full path as a string. As / binds tighter than +, the tests can
        // write "'" + FDir / "x" + "'" without parentheses.
        Src = FDir / "in.csv";
        WriteBytes(Src, kSource);
    }
    TToolRun Run(const std::vector<std::string>& args, const TToolOptions& options = {}) {
        return RunHanzen(FDir.Path(), args, options);
    }
    // Callers compare the whole list, so a leftover file of any name fails them; they spell the
    // expected names in alphabetical order.
    std::vector<std::string> Entries() const { return hanzen::test_support::Names(FDir.Path()); }

    // googletest builds a new fixture object for each test, so FDir is constructed anew and the
    // tests do not build on each other's files.
    TScratchDir FDir{"tool_cli_test"};
    std::string Src;
};

// Each option set takes two routes: straight on the convert command line, and through a settings
// file made by settings --write and read back with --settings. Both outputs must be the same
// bytes, which ties the option parser, the settings writer and the settings reader together.
TEST_F(ToolCliTest, InlineSettingsConvertAsTheFileTheyWrite) {
    // The sets mix the spellings that must agree: "--all x" and "--separator=tab", names such as
    // kana=full and raw keys such as Kana=7, single columns and the range 4-5, presets alone and
    // with columns on top. Values like 258 and -1 are there because they too must survive the trip
    // through the file.
    const std::vector<std::vector<std::string>> kOptionSets = {
        {"--col", "1:kana=full", "--col", "2:alpha=half", "--all", "hira=half"},
        {"--separator=tab", "--all", "kana=hira,to-hira=half,size=big"},
        {"--preset", "bank"},
        {"--preset", "widen", "--col", "3:space=none,Kana=258", "--col", "6:kana=full"},
        {"--preset", "narrow", "--separator", "tab"},
        {"--all", "Kana=7,ToHira=5,Convert=-1", "--col", "4-5:kana=full"},
    };
    // column 1 kana, column 2 ASCII, the rest hiragana to half-width katakana
    const std::string kFirst =
        "\x83\x4B\x83\x43\x83\x68,abc,\xB1\xB2\x81\x40\xB1,aB \xA7\r\n"
        "\x83\x70\x83\x93\t\x82\x60,\x83\x94\r\n"
        "\r\n"
        "\x83\x41,\xB2,\xB3,\xB4,\xB5\r\n";
    for (std::size_t i = 0; i < kOptionSets.size(); ++i) {
        std::vector<std::string> convert = {"convert", Src, FDir / "inline.csv"};
        convert.insert(convert.end(), kOptionSets[i].begin(), kOptionSets[i].end());
        const TToolRun inlined = Run(convert);
        // Status is asserted, not expected, because inline.csv keeps its name from round to round:
        // after a failed run the comparison would read the bytes of an earlier set.
        ASSERT_EQ(inlined.Status, 0) << inlined.Err;
        EXPECT_EQ(inlined.Err, "");

        std::vector<std::string> write = {"settings", "--write", FDir / "w.ini"};
        write.insert(write.end(), kOptionSets[i].begin(), kOptionSets[i].end());
        ASSERT_EQ(Run(write).Status, 0);
        ASSERT_EQ(Run({"convert", Src, FDir / "file.csv", "--settings", FDir / "w.ini"}).Status, 0);

        // A failure prints the first option of the set and the settings file written for it, which
        // shows whether the writer or the reader went astray.
        EXPECT_EQ(ReadBytes(FDir / "inline.csv"), ReadBytes(FDir / "file.csv")) << kOptionSets[i][0] << "\n"
                                                                                 << ReadBytes(FDir / "w.ini");
        // Equality alone would also hold if both routes ignored the options, so the first set is
        // checked against bytes written by hand. In its first field B6 DE B2 C4 DE becomes 83 4B
        // 83 43 83 68: each voiced mark DE merges with the kana before it.
        if (i == 0) {
            EXPECT_EQ(ReadBytes(FDir / "inline.csv"), kFirst);
        }
    }
}

// Inline options are laid over a settings file: a key they name replaces the file's value, and the
// other keys keep theirs. Each case runs the same source and s.ini with different options on top.
TEST_F(ToolCliTest, InlineSettingsChangeOnlyWhatTheyNameOfAFile) {
    // column 1 ASCII to full width, every other column kana
    WriteBytes(FDir / "s.ini", "[Common]\nSeparate=1\nColCount=1\n[Col 0]\nKana=2\n[Col 1]\nAlphabet=2\n");
    WriteBytes(Src, "\xB6\x61,\xB6\xDE,\x82\x81\r\n");  // ｶa,ｶﾞ,ａ
    struct Case {
        std::vector<std::string> options;
        std::string out;
    };
    // With no options, column 1 follows [Col 1], so its a widens to 82 81 and its ｶ stays B6.
    // Columns 2 and 3 lie beyond ColCount=1 and follow [Col 0], so ｶﾞ becomes 83 4B while ａ, which
    // is no kana, stays. The other cases each change one thing against this baseline.
    const Case kCases[] = {
        {{}, "\xB6\x82\x81,\x83\x4B,\x82\x81\r\n"},
        {{"--col", "1:kana=full"}, "\x83\x4A\x82\x81,\x83\x4B,\x82\x81\r\n"},
        {{"--all", "alpha=half"}, "\xB6\x82\x81,\x83\x4B,a\r\n"},
        // column 3 is new: its unnamed keys are 0, column 2 keeps [Col 0]
        {{"--col", "3:alpha=half"}, "\xB6\x82\x81,\x83\x4B,a\r\n"},
        // one field: column 1's settings for the whole line, commas widened
        {{"--separator=tab"}, "\xB6\x82\x81\x81\x43\xB6\xDE\x81\x43\x82\x81\r\n"},
    };
    for (const Case& c : kCases) {
        std::vector<std::string> args = {"convert", Src, FDir / "out.csv", "--settings", FDir / "s.ini"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const TToolRun run = Run(args);
        EXPECT_EQ(run.Status, 0) << run.Err;
        // The first case has no options, so the label must not index into an empty vector.
        EXPECT_EQ(ReadBytes(FDir / "out.csv"), c.out) << (c.options.empty() ? "" : c.options[0]);
    }
}

// Mistakes in a settings file are notices, not errors: the run still ends with status 0 and
// converts with what could be read. Convert, the preview and a run with inline options on top must
// all give the same notices.
TEST_F(ToolCliTest, SettingsMistakesAreNoticedByConvertAndDiff) {
    // the comment makes ColCount no integer, so [Col 1] is never read
    const std::string ini = FDir / "mistakes.ini";
    WriteBytes(ini, "[Common]\r\nSeparate=1\r\nColCount=1   ; one column\r\n[Col 0]\r\nKna=2\r\n[Col 1]\r\nKana=2\r\n");
    const std::vector<std::string> notices = {
        "hanzen convert: settings '" + ini + "', line 3: 'ColCount=1   ; one column' has a value that is no integer",
        "hanzen convert: settings '" + ini + "', line 5: 'Kna' is not a key the library reads",
        "hanzen convert: settings '" + ini + "', line 6: [Col 1] is not read: ColCount is 0",
    };
    const std::vector<std::vector<std::string>> runs = {
        {"convert", Src, FDir / "out.csv", "--settings", ini},
        {"convert", "--diff", Src, "--settings", ini},
        {"convert", Src, FDir / "out2.csv", "--settings=" + ini, "--col", "2:kana=full"},
    };
    for (const std::vector<std::string>& args : runs) {
        const TToolRun run = Run(args);
        EXPECT_EQ(run.Status, 0) << args[1];
        for (const std::string& notice : notices) EXPECT_NE(run.Err.find(notice), std::string::npos) << run.Err;
        // The same command runs again with --quiet. Only the notices may vanish: standard error is
        // empty and standard output equals that of the first run, which matters for --diff, whose
        // report goes there.
        std::vector<std::string> quiet = args;
        quiet.push_back("--quiet");
        const TToolRun silent = Run(quiet);
        EXPECT_EQ(silent.Status, 0);
        EXPECT_EQ(silent.Err, "");
        EXPECT_EQ(silent.Out, run.Out);
    }
    // out2.csv is left out of this check, as its run asks for kana conversion in column 2.
    EXPECT_EQ(ReadBytes(FDir / "out.csv"), ReadBytes(Src)) << "nothing converts with ColCount 0 and no Kana";
}

// A named settings file that is missing is an error for hanzen convert, with
// inline options too (quiet or not); hanzen settings only explains what it
// finds, and is quiet with --quiet.
TEST_F(ToolCliTest, MissingSettingsFileAndQuiet) {
    const std::string missing = FDir / "none.ini";
    const TToolRun withInline = Run({"convert", Src, FDir / "out.csv", "--settings", missing, "--all", "kana=full"});
    EXPECT_EQ(withInline.Status, 3);
    EXPECT_NE(withInline.Err.find("cannot read the settings file '" + missing + "': no such file"), std::string::npos)
        << withInline.Err;
    // The failure must come before any output is made, so not even an empty out.csv may appear.
    EXPECT_FALSE(fs::exists(FDir / "out.csv"));
    const TToolRun quiet = Run({"convert", Src, FDir / "out.csv", "--settings", missing, "--quiet", "--col", "1:kana=1"});
    EXPECT_EQ(quiet.Status, 3);
    EXPECT_NE(quiet.Err, "") << "an error is no notice: --quiet keeps it";
    const TToolRun explained = Run({"settings", missing, "--quiet"});
    EXPECT_EQ(explained.Status, 0);
    EXPECT_EQ(explained.Err, "");
}

// A file-to-file run gives the expected bytes, and each mix of standard streams must reproduce
// them exactly.
TEST_F(ToolCliTest, DashIsStandardInputAndOutput) {
    const std::vector<std::string> kOptions = {"--preset", "widen"};
    std::vector<std::string> toFile = {"convert", Src, FDir / "file.csv"};
    toFile.insert(toFile.end(), kOptions.begin(), kOptions.end());
    ASSERT_EQ(Run(toFile).Status, 0);
    const std::string expected = ReadBytes(FDir / "file.csv");

    TToolOptions fromSource;
    // Standard input is set for every case, also for {Src, "-"}, where the source is named and
    // only the output is a stream.
    fromSource.Stdin = Src;
    struct Case {
        std::vector<std::string> paths;
        bool toStdout;
    };
    // A lone "-" reads standard input and writes standard output, since no target is named.
    const Case kCases[] = {{{"-"}, true}, {{"-", FDir / "out.csv"}, false}, {{Src, "-"}, true}};
    for (const Case& c : kCases) {
        // The second case leaves out.csv behind; without this the third case would find it in the
        // directory listing. Removing a file that does not exist is no error.
        fs::remove(FDir / "out.csv");
        std::vector<std::string> args = {"convert"};
        args.insert(args.end(), c.paths.begin(), c.paths.end());
        args.insert(args.end(), kOptions.begin(), kOptions.end());
        const TToolRun run = Run(args, fromSource);
        EXPECT_EQ(run.Status, 0) << run.Err;
        EXPECT_EQ(c.toStdout ? run.Out : ReadBytes(FDir / "out.csv"), expected) << c.paths[0];
        EXPECT_EQ(Entries(), (c.toStdout ? std::vector<std::string>{"file.csv", "in.csv"}
                                         : std::vector<std::string>{"file.csv", "in.csv", "out.csv"}))
            << "a temporary file was left";
    }

    // lines ended by CR alone come out ended by CR LF
    WriteBytes(FDir / "cr.csv", "a\rb\r");
    TToolOptions fromCr;
    fromCr.Stdin = FDir / "cr.csv";
    EXPECT_EQ(Run({"convert", "-", "--all", "kana=full"}, fromCr).Out, "a\r\nb\r\n");

    // When the source cannot be read, nothing may reach standard output, so a program reading from
    // the pipe gets no partial data.
    const TToolRun failed = Run({"convert", FDir / "missing.csv", "-", "--all", "kana=full"});
    EXPECT_EQ(failed.Status, 3);
    EXPECT_NE(failed.Err.find("cannot read '" + FDir / "missing.csv" + "'"), std::string::npos) << failed.Err;
    EXPECT_EQ(failed.Out, "");
}

TEST_F(ToolCliTest, ManyFilesIntoAnOutputFolder) {
    fs::create_directory(FDir / "a");
    fs::create_directory(FDir / "out");
    WriteBytes(FDir / "a/one.csv", "\xB6\xDE\r\n");
    WriteBytes(FDir / "two.csv", "\xB7\xDE\r\n");
    // Each result takes the file name of its source without its folder: a/one.csv becomes
    // out/one.csv.
    const TToolRun run = Run({"convert", FDir / "a/one.csv", FDir / "two.csv", "--output-dir", FDir / "out", "--all",
                          "kana=full"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(ReadBytes(FDir / "out/one.csv"), "\x83\x4B\r\n");
    EXPECT_EQ(ReadBytes(FDir / "out/two.csv"), "\x83\x4D\r\n");
    EXPECT_EQ(ReadBytes(FDir / "two.csv"), "\xB7\xDE\r\n") << "a source changed";

    // a file that fails is reported and the rest still converted
    fs::remove(FDir / "out/two.csv");
    // The missing file stands first, so two.csv is converted only if the run goes on after a
    // failure. The status is still 3, although one file succeeded.
    const TToolRun partly = Run({"convert", FDir / "missing.csv", FDir / "two.csv", "--output-dir=" + FDir / "out"});
    EXPECT_EQ(partly.Status, 3);
    EXPECT_NE(partly.Err.find("'" + FDir / "missing.csv" + "'"), std::string::npos) << partly.Err;
    EXPECT_TRUE(fs::exists(FDir / "out/two.csv"));

    // a missing folder is made with its parents, as mkdir -p does, and named
    const TToolRun made = Run({"convert", FDir / "two.csv", "--output-dir", FDir / "new/sub", "--all", "kana=full"});
    EXPECT_EQ(made.Status, 0) << made.Err;
    EXPECT_EQ(ReadBytes(FDir / "new/sub/two.csv"), "\x83\x4D\r\n");
    EXPECT_NE(made.Err.find("created the folder '" + FDir / "new/sub" + "'"), std::string::npos) << made.Err;
    // The folder is still created under --quiet; only the message about it is dropped.
    const TToolRun quiet = Run({"convert", FDir / "two.csv", "--output-dir", FDir / "new2", "--quiet"});
    EXPECT_EQ(quiet.Status, 0);
    EXPECT_EQ(quiet.Err, "");
    EXPECT_TRUE(fs::exists(FDir / "new2/two.csv"));

    // a file in the way is said, and nothing is written
    const TToolRun blocked = Run({"convert", FDir / "two.csv", "--output-dir", FDir / "two.csv/sub"});
    // The path asked for is two.csv/sub, but the message names two.csv, the part of the path that
    // is in the way.
    EXPECT_EQ(blocked.Status, 3);
    EXPECT_NE(blocked.Err.find("'" + FDir / "two.csv" + "' exists and is no folder"), std::string::npos)
        << blocked.Err;
    EXPECT_EQ(ReadBytes(FDir / "two.csv"), "\xB7\xDE\r\n");
}

TEST_F(ToolCliTest, DiffShowsChangedRecordsAndWritesNothing) {
    const TToolRun run = Run({"convert", "--diff", Src, "--col", "1:kana=full", "--col", "2:alpha=half"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out,
              "line 1: columns 1, 2 change\n"
              "  - ｶﾞｲﾄﾞ,ａｂｃ,あい　ｱ,aB ｧ\n"
              "    ^^^^^ ^^^^^^\n"
              "  + ガイド,abc,あい　ｱ,aB ｧ\n"
              "    ^^^^^^ ^^^\n"
              "line 2: column 1 changes\n"
              "  - ﾊﾟﾝ\\tＡ,ヴ\n"
              "    ^^^^^^^\n"
              "  + パン\\tＡ,ヴ\n"
              "    ^^^^^^^^\n"
              "line 4: column 1 changes\n"
              "  - ｱ,ｲ,ｳ,ｴ,ｵ\n"
              "    ^\n"
              "  + ア,ｲ,ｳ,ｴ,ｵ\n"
              "    ^^\n" +
                  Src +
                  ": 4 lines, 3 change\n"
                  "changed fields per column:\n"
                  "  column 1: 3\n"
                  "  column 2: 1\n");
    EXPECT_EQ(ReadBytes(Src), kSource);
    EXPECT_EQ(Entries(), std::vector<std::string>{"in.csv"});

    // a limit, and a file whose lines end in LF alone
    WriteBytes(FDir / "lf.csv", "\xB1\n\xB2\n");
    const TToolRun limited = Run({"convert", "--diff=1", Src, FDir / "lf.csv", "--all", "kana=full", "-q"});
    EXPECT_EQ(limited.Status, 0);
    EXPECT_NE(limited.Out.find("==> " + Src + " <==\nline 1: "), std::string::npos) << limited.Out;
    EXPECT_EQ(limited.Out.find("line 2: "), limited.Out.rfind("line 2: ")) << "more than one record shown";
    EXPECT_NE(limited.Out.find("(the first 1 of 3 changing lines are shown)"), std::string::npos) << limited.Out;
    // A lone LF does not end a line here, so lf.csv is one record whose LF bytes are printed as
    // \n.
    EXPECT_NE(limited.Out.find("note: line 1 holds LF bytes"), std::string::npos) << limited.Out;
    EXPECT_NE(limited.Out.find("  - ｱ\\nｲ\\n\n"), std::string::npos) << limited.Out;
}

TEST_F(ToolCliTest, SettingsExplainsWritesAndRefuses) {
    WriteBytes(FDir / "s.ini", "[Common]\nColCount=1\n[Col 1]\nKana=7\n[Col 2]\nKana=2\n");
    const TToolRun explained = Run({"settings", FDir / "s.ini"});
    EXPECT_EQ(explained.Status, 0) << explained.Err;
    for (const char* says : {"Settings file '", "Column 1 [Col 1]: nothing converted", "Kana=7           outside 0..3",
                             "Remarks on the file:\nline 5: [Col 2] is not read: ColCount is 1\n"})
        EXPECT_NE(explained.Out.find(says), std::string::npos) << says << "\n" << explained.Out;

    // Naming column 2 raises ColCount from 1 to 2. The out-of-range Kana=7 is written back as it
    // stood instead of being corrected, and "--write -" sends the settings to standard output.
    const TToolRun written = Run({"settings", FDir / "s.ini", "--col", "2:kana=full", "--write", "-"});
    EXPECT_EQ(written.Status, 0) << written.Err;
    EXPECT_NE(written.Out.find("ColCount=2\r\n"), std::string::npos) << written.Out;
    EXPECT_NE(written.Out.find("[Col 1]\r\nKana=7\r\n"), std::string::npos) << written.Out;
    EXPECT_NE(written.Out.find("[Col 2]\r\nKana=2\r\n"), std::string::npos) << written.Out;

    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    // Mistakes on the command line end with status 2, and a file that cannot be written ends with
    // 3.
    const Case kCases[] = {
        {{"settings"}, 2, "missing FILE"},
        {{"settings", "a.ini", "b.ini"}, 2, "too many arguments"},
        {{"settings", "a.ini", "--preset", "bank"}, 2, "do not combine"},
        {{"settings", "--write"}, 2, "'--write' needs a file"},
        {{"settings", "--all", "kana=9x"}, 2, "invalid value '9x' for Kana"},
        {{"settings", "--all", "kana=1", "--write", FDir / "no/such/dir.ini"}, 3, "cannot write"},
        {{"presets", "extra"}, 2, "unexpected argument 'extra'"},
        {{"help", "nothing"}, 2, "unknown command 'nothing'"},
    };
    for (const Case& c : kCases) {
        const TToolRun run = Run(c.args);
        EXPECT_EQ(run.Status, c.status) << c.args.back();
        EXPECT_NE(run.Err.find(c.says), std::string::npos) << run.Err;
    }
}

}  // namespace
