// hanzen convert, run as a program: its exit statuses and what it says.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/bytes.h"

namespace {

using test_support::ReadBytes;
using test_support::WriteBytes;

namespace fs = std::filesystem;

struct TRun {
    int status = -1;
    std::string out;
    std::string err;
};

class ConvertCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "convert_cli_test.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        FDir = pattern + "/";
        Src = FDir + "in.csv";
        Dst = FDir + "out.csv";
        Settings = FDir + "columns.ini";
        // comma separated; column 1 ASCII to full width, the rest kana
        WriteBytes(Settings, "[Common]\nSeparate=1\nColCount=1\n[Col 0]\nKana=2\n[Col 1]\nAlphabet=2\n");
        WriteBytes(Src, "ab,\xB6\xDE\r\n");
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(FDir, ignored);
    }

    // Runs "hanzen convert ARGS..." with its output and errors in files.
    TRun Run(const std::vector<std::string>& args) {
        std::vector<std::string> all = {HANZEN_CLI, "convert"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string out = FDir + ".stdout", err = FDir + ".stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        TRun run;
        pid_t pid;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        run.out = ReadBytes(out);
        run.err = ReadBytes(err);
        fs::remove(out);
        fs::remove(err);
        return run;
    }

    std::string FDir, Src, Dst, Settings;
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
        const TRun run = Run(c.args);
        EXPECT_EQ(run.status, 2) << c.says;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
    }
}

TEST_F(ConvertCliTest, HelpShowsAnExamplePerOption) {
    const TRun run = Run({"--help"});
    EXPECT_EQ(run.status, 0);
    for (const char* text : {"--settings FILE", "--settings=FILE", "--same-file-check", "e.g. hanzen convert in.csv out.csv --settings",
                             "e.g. hanzen convert data.csv DATA.CSV --same-file-check"})
        EXPECT_NE(run.out.find(text), std::string::npos) << text;
}

TEST_F(ConvertCliTest, ConvertsWithEitherSpellingOfSettings) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{Src, Dst, "--settings", Settings},
          std::vector<std::string>{"--settings=" + Settings, Src, Dst}}) {
        fs::remove(Dst);
        const TRun run = Run(args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(ReadBytes(Dst), kConverted);
    }
}

TEST_F(ConvertCliTest, WithoutDestinationConvertsInPlace) {
    const TRun run = Run({Src, "--settings", Settings});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadBytes(Src), kConverted);
    EXPECT_EQ(std::distance(fs::directory_iterator(FDir), fs::directory_iterator()), 2) << "a temporary file was left";
}

TEST_F(ConvertCliTest, SameFileCheckRefusesWith1) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{Src, "--same-file-check", "--settings", Settings},
          std::vector<std::string>{Src, FDir + "IN.CSV", "--same-file-check"}}) {
        const TRun run = Run(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("same file"), std::string::npos) << run.err;
        EXPECT_EQ(ReadBytes(Src), "ab,\xB6\xDE\r\n");
        EXPECT_FALSE(fs::exists(FDir + "IN.CSV"));
    }
}

TEST_F(ConvertCliTest, MissingSettingsFileIsNoError) {
    const TRun run = Run({Src, Dst, "--settings", FDir + "none.ini"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("no settings file found at '" + FDir + "none.ini'"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("defaults apply"), std::string::npos) << run.err;
    // the defaults: TAB separated, nothing converted
    EXPECT_EQ(ReadBytes(Dst), "ab,\xB6\xDE\r\n");
}

}  // namespace
