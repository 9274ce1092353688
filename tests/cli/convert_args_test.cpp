// The command line of hanzen convert, parsed in-process.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cli/convert_args.h"

namespace {

using hanzen::cli::TConvertArgs;
using TJobs = std::vector<std::pair<std::string, std::string>>;

// Returns the parser's message, or an empty string when it accepts the command line, so one value
// tells both outcomes. The arguments are taken by value because "convert" is put in front and the
// parser gets writable pointers into the strings.
std::string Parse(std::vector<std::string> args, TConvertArgs& parsed) {
    args.insert(args.begin(), "convert");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    std::string error;
    return hanzen::cli::ParseConvertArgs(static_cast<int>(argv.size()), argv.data(), parsed, error) ? "" : error;
}

// A lone path is paired with itself. With --output-dir the destination is the folder plus the
// source's file name, so x/a.csv with out gives out/a.csv, and out/ gives no doubled slash. After
// "--", words that look like options are paths.
TEST(ConvertArgs, PathsBecomeJobs) {
    struct Case {
        std::vector<std::string> args;
        TJobs jobs;
    };
    const Case kCases[] = {
        {{"a.csv"}, {{"a.csv", "a.csv"}}},
        {{"a.csv", "b.csv"}, {{"a.csv", "b.csv"}}},
        {{"-"}, {{"-", "-"}}},
        {{"-", "out.csv"}, {{"-", "out.csv"}}},
        {{"--", "--diff", "-q"}, {{"--diff", "-q"}}},
        {{"x/a.csv", "--output-dir", "out", "y/b.csv"}, {{"x/a.csv", "out/a.csv"}, {"y/b.csv", "out/b.csv"}}},
        {{"a.csv", "--output-dir=out/"}, {{"a.csv", "out/a.csv"}}},
    };
    for (const Case& c : kCases) {
        TConvertArgs args;
        ASSERT_EQ(Parse(c.args, args), "") << c.args[0];
        EXPECT_EQ(args.Jobs(), c.jobs) << c.args[0];
    }
}

TEST(ConvertArgs, OptionsAreTaken) {
    TConvertArgs args;
    // Options stand before and after the paths here, and values come both joined by "=" and as the
    // next word.
    ASSERT_EQ(Parse({"--diff=3", "a.csv", "b.csv", "-q", "--settings=s.ini", "--col", "2:kana=full"}, args), "");
    EXPECT_TRUE(args.Diff);
    EXPECT_EQ(args.DiffLimit, 3u);
    EXPECT_EQ(args.Sources, (std::vector<std::string>{"a.csv", "b.csv"}));  // --diff: every path a source
    EXPECT_TRUE(args.Quiet);
    EXPECT_EQ(args.Settings, "s.ini");
    // The column is stored under the number as typed: "2:kana=full" gives key 2, not a zero-based
    // 1.
    ASSERT_EQ(args.Inline.Columns.count(2), 1u);
    EXPECT_TRUE(args.Inline.Any());

    // A fresh object, so that nothing from the first parse can show up in the values checked
    // below.
    TConvertArgs plain;
    ASSERT_EQ(Parse({"a.csv", "--settings", "s.ini", "--same-file-check"}, plain), "");
    EXPECT_FALSE(plain.Inline.Any());  // the driver then loads the file itself
    EXPECT_FALSE(plain.Diff);
    // The limit is 10 even though --diff was not given.
    EXPECT_EQ(plain.DiffLimit, 10u);
}

// Each case pairs a refused command line with text its message must contain.
TEST(ConvertArgs, ConflictsAreUsageErrors) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // Under --output-dir only the file name is kept, so x/a.csv and y/a.csv would collide as
    // a.csv, while x/ leaves no name at all.
    const Case kCases[] = {
        {{"a", "b", "c"}, "too many arguments ('c' after SRC and DST)"},
        {{"--diff"}, "missing SRC"},
        {{"a", "--preset", "bank", "--settings", "s.ini"}, "--preset and --settings do not combine"},
        // the second file used to win without a word
        {{"a", "--settings=s.ini", "--settings", "t.ini"}, "two settings files given ('t.ini' and 's.ini')"},
        {{"--diff", "a", "--output-dir", "d"}, "--diff writes nothing, so --output-dir has no use"},
        {{"--diff=0", "a"}, "invalid value '0' for --diff"},
        {{"--diff=x", "a"}, "invalid value 'x' for --diff"},
        {{"a", "-", "--output-dir", "d"}, "standard input ('-') has no name to write under --output-dir"},
        {{"x/a.csv", "y/a.csv", "--output-dir", "d"}, "'x/a.csv' and 'y/a.csv' would both be written to 'a.csv' in 'd'"},
        {{"x/", "--output-dir", "d"}, "'x/' names no file"},
        {{"a", "--output-dir"}, "'--output-dir' needs a folder"},
        {{"a", "--output-dir="}, "'--output-dir' needs a folder"},
        {{"a", "--col", "0:kana=1"}, "--col: '0' is no column"},
        {{"a", "--colour"}, "unknown option '--colour'"},
    };
    for (const Case& c : kCases) {
        TConvertArgs args;
        const std::string error = Parse(c.args, args);
        // A part of the message is enough to match. A command line wrongly accepted fails here
        // too, as Parse then returns an empty string, which contains none of the expected texts.
        EXPECT_NE(error.find(c.says), std::string::npos) << c.args[0] << ": " << error;
    }
}

}  // namespace
