// hanzen convert, run as a program: its exit statuses and what it says.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <iterator>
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

namespace fs = std::filesystem;

class ConvertCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(Scratch.Path().empty());
        FDir = Scratch.Path() + "/";
        Src = FDir + "in.csv";
        Dst = FDir + "out.csv";
        Settings = FDir + "columns.ini";
        // comma separated; column 1 ASCII to full width, the rest kana
        WriteBytes(Settings, "[Common]\nSeparate=1\nColCount=1\n[Col 0]\nKana=2\n[Col 1]\nAlphabet=2\n");
        WriteBytes(Src, "ab,\xB6\xDE\r\n");
    }
    // Runs "hanzen convert ARGS...".
    TToolRun Run(std::vector<std::string> args) {
        args.insert(args.begin(), "convert");
        return RunHanzen(FDir, args);
    }

    TScratchDir Scratch{"convert_cli_test"};
    std::string FDir;  // the scratch folder, ending in '/'
    std::string Src, Dst, Settings;
};

// ａｂ,ガ
const std::string kConverted = "\x82\x81\x82\x82,\x83\x4B\r\n";

TEST_F(ConvertCliTest, UsageErrorsExitWith2) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case kCases[] = {
        {{}, "missing SRC"},
        {{"--settings", "x.ini"}, "missing SRC"},
        {{"a", "b", "c"}, "too many arguments"},
        {{"a", "--bogus"}, "unknown option '--bogus'"},
        {{"-x", "a"}, "unknown option '-x'"},
        {{"a", "--settings"}, "'--settings' needs a file"},
    };
    for (const Case& c : kCases) {
        const TToolRun run = Run(c.args);
        EXPECT_EQ(run.Status, 2) << c.says;
        EXPECT_NE(run.Err.find(c.says), std::string::npos) << run.Err;
        EXPECT_NE(run.Err.find("--help"), std::string::npos) << run.Err;
    }
}

// The opt-in keys from a settings file and from the command line, through
// the record conversion; without them the file converts as before.
TEST_F(ConvertCliTest, OptInKeysConvertTheirColumns) {
    // ＴＥＬ０３, ｺｰﾋｰ, カ゛ｶﾞ, ヽゝ
    WriteBytes(Src, "\x82\x73\x82\x64\x82\x6B\x82\x4F\x82\x52,\xBA\xB0\xCB\xB0,\x83\x4A\x81\x4A\xB6\xDE,"
                    "\x81\x52\x81\x54\r\n");
    WriteBytes(Settings, "[Common]\nColCount=3\n[Col 1]\nDigits=1\n[Col 2]\nKana=2\nLongVowel=1\n"
                         "[Col 3]\nKana=2\nMarks=1\n[Col 0]\nKana=3\nIterationMarks=1\n");
    ASSERT_EQ(Run({Src, Dst, "--settings", Settings, "-q"}).Status, 0);
    EXPECT_EQ(hanzen::test_support::Hex(ReadBytes(Dst)),
              hanzen::test_support::Hex("\x82\x73\x82\x64\x82\x6B" "03,\x83\x52\x81\x5B\x83\x71\x81\x5B,"
                                "\x83\x4A\x81\x4A\x83\x4A\x81\x4A,\x81\x54\x81\x54\r\n"));
    // the same file with the inline keys changing column 3 and 4
    ASSERT_EQ(Run({Src, Dst, "--settings", Settings, "-q", "--col", "3:marks=join,keep=ｶ", "--col", "4:hira=full"}).Status, 0);
    EXPECT_EQ(hanzen::test_support::Hex(ReadBytes(Dst)),
              hanzen::test_support::Hex("\x82\x73\x82\x64\x82\x6B" "03,\x83\x52\x81\x5B\x83\x71\x81\x5B,"
                                "\x83\x4B\xB6\x81\x4A,\x81\x52\x81\x54\r\n"));
}

TEST_F(ConvertCliTest, HelpShowsAnExamplePerOption) {
    const TToolRun run = Run({"--help"});
    EXPECT_EQ(run.Status, 0);
    for (const char* text : {"--settings FILE", "--settings=FILE", "--same-file-check", "e.g. hanzen convert in.csv out.csv --settings",
                             "e.g. hanzen convert data.csv ./data.csv --same-file-check", "--force"})
        EXPECT_NE(run.Out.find(text), std::string::npos) << text;
}

TEST_F(ConvertCliTest, ConvertsWithEitherSpellingOfSettings) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{Src, Dst, "--settings", Settings},
          std::vector<std::string>{"--settings=" + Settings, Src, Dst}}) {
        fs::remove(Dst);
        const TToolRun run = Run(args);
        EXPECT_EQ(run.Status, 0) << run.Err;
        EXPECT_EQ(run.Err, "");
        EXPECT_EQ(ReadBytes(Dst), kConverted);
    }
}

TEST_F(ConvertCliTest, WithoutDestinationConvertsInPlace) {
    const TToolRun run = Run({Src, "--settings", Settings});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(ReadBytes(Src), kConverted);
    EXPECT_EQ(std::distance(fs::directory_iterator(FDir), fs::directory_iterator()), 2) << "a temporary file was left";
}

// Regression: --same-file-check compared spellings, so that a.csv and
// ./a.csv, a link or a hard link passed (and the source was rewritten), while
// a.csv and A.CSV were "the same file" on a file system that tells case. It
// compares what the paths name.
TEST_F(ConvertCliTest, SameFileCheckComparesWhatThePathsName) {
    ASSERT_EQ(::symlink(Src.c_str(), (FDir + "link.csv").c_str()), 0);
    ASSERT_EQ(::link(Src.c_str(), (FDir + "hard.csv").c_str()), 0);
    const struct {
        std::string dst;
        int status;
        const char* says;  // what was found
    } kCases[] = {
        {Src, 1, "the same path"},
        {FDir + "./in.csv", 1, "two spellings of one path"},
        {FDir + "link.csv", 1, "is a symbolic link to"},
        {FDir + "hard.csv", 1, "hard links to one file"},
        {FDir + "IN.CSV", 0, ""},  // another file where case counts
    };
    for (const auto& c : kCases) {
        const TToolRun run = Run({Src, c.dst, "--same-file-check", "--settings", Settings});
        EXPECT_EQ(run.Status, c.status) << c.dst << ": " << run.Err;
        EXPECT_NE(run.Err.find(c.says), std::string::npos) << run.Err;
        EXPECT_EQ(ReadBytes(Src), "ab,\xB6\xDE\r\n") << c.dst;
    }
    EXPECT_EQ(ReadBytes(FDir + "IN.CSV"), kConverted);
}

// Regression: a settings file that was missing, a folder or a FIFO converted
// with the defaults and exited 0, rewriting a file converted in place. A
// named settings file that cannot be read ends the command with 3, with or
// without settings on the command line, and nothing is written.
TEST_F(ConvertCliTest, UnreadableSettingsFileIsAnError) {
    ASSERT_EQ(::mkdir((FDir + "folder.ini").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((FDir + "fifo.ini").c_str(), 0644), 0);
    const struct {
        std::string settings;
        const char* reason;
    } kCases[] = {
        {FDir + "none.ini", "no such file"},
        {FDir + "folder.ini", "a folder"},
        {FDir + "fifo.ini", "no regular file"},
    };
    const std::string source = ReadBytes(Src);
    for (const auto& c : kCases) {
        for (const std::vector<std::string>& extra :
             {std::vector<std::string>{}, std::vector<std::string>{"--col", "1:kana=full"}}) {
            for (bool inPlace : {false, true}) {
                std::vector<std::string> args = {Src};
                if (!inPlace) args.push_back(Dst);
                args.insert(args.end(), {"--settings", c.settings, "--quiet"});
                args.insert(args.end(), extra.begin(), extra.end());
                const TToolRun run = Run(args);
                const std::string name = c.settings + (extra.empty() ? "" : " with --col") + (inPlace ? " in place" : "");
                EXPECT_EQ(run.Status, 3) << name;
                EXPECT_NE(run.Err.find("'" + c.settings + "'"), std::string::npos) << name << ": " << run.Err;
                EXPECT_NE(run.Err.find(c.reason), std::string::npos) << name << ": " << run.Err;
                EXPECT_FALSE(fs::exists(Dst)) << name;
                EXPECT_EQ(ReadBytes(Src), source) << name;
            }
        }
    }
    // Without --settings the defaults apply, as before: TAB separated,
    // nothing converted.
    EXPECT_EQ(Run({Src, Dst}).Status, 0);
    EXPECT_EQ(ReadBytes(Dst), source);
}

}  // namespace
