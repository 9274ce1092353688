// hanzen text as a program: its streaming equals converting the whole input
// at once, also where a character straddles the tool's read blocks, and its
// usage errors write nothing.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "hanzen/hanzen.h"
#include "tests/support/bytes.h"
#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"

namespace {

using hanzen::test_support::RunHanzen;
using hanzen::test_support::TScratchDir;
using hanzen::test_support::TToolOptions;
using hanzen::test_support::TToolRun;
using hanzen::test_support::WriteBytes;

// Runs hanzen text with args (split at spaces) on input; returns the exit
// status.
int RunText(const std::string& args, const std::string& input, std::string& out, std::string& err) {
    const TScratchDir dir("text_stream_test");
    std::vector<std::string> all = {"text"};
    std::istringstream words(args);
    for (std::string word; words >> word;) all.push_back(word);
    WriteBytes(dir / "in", input);
    TToolOptions options;
    options.Stdin = dir / "in";
    const TToolRun run = RunHanzen(dir.Path(), all, options);
    out = run.Out;
    err = run.Err;
    return run.Status;
}

TEST(TextCommand, StreamEqualsWholeAcrossReadBlocks) {
    // Bytes whose conversion looks at the next one, placed on every side of
    // the 1 MiB read block boundaries.
    constexpr std::size_t kBlock = 1 << 20;
    std::mt19937 rng(5);
    const char kTricky[] = {'\x83', '\xB6', '\xDE', '\r', '\n', '\x82', '\x60', 'a', '\xCA', '\xDF'};
    std::string input;
    for (std::size_t i = 0; i < 3 * kBlock + 7; ++i) input.push_back(kTricky[rng() % sizeof kTricky]);
    for (std::size_t edge = kBlock; edge < input.size(); edge += kBlock) {
        input[edge - 1] = '\x83';  // a lead byte whose trail starts the next block
        input[edge + 7] = '\xB6';  // a kana whose mark is the next byte
        input[edge + 8] = '\xDE';
    }
    hanzen::THanZen hz(nullptr);
    hz.SetKata(hanzen::k2byte);
    hz.SetMark(hanzen::m1All);
    hz.SetConvSize(hanzen::cvSmall);
    std::string out, err;
    ASSERT_EQ(RunText("--kana=full --alpha=half --size=small", input, out, err), 0) << err;
    EXPECT_TRUE(out == hz.Convert(input)) << "streamed output differs from the whole conversion";
}

TEST(TextCommand, UsageErrorsWriteNothingAndExit2) {
    const char* const kBad[] = {"--bogus=1", "--kana=wide", "--kana=256", "--tab=-1", "--tab", "stray", "--simd=neon",
                                "--simd"};
    for (const char* args : kBad) {
        std::string out, err;
        EXPECT_EQ(RunText(args, "\xB6\xDE", out, err), 2) << args;
        EXPECT_TRUE(out.empty()) << args;
        EXPECT_FALSE(err.empty()) << args;
    }
}

// Every kernel path the machine has gives the same bytes, on a text of long
// copied runs (kanji, ASCII) broken by bytes that convert.
TEST(TextCommand, EverySimdPathGivesTheSameOutput) {
    std::string input;
    std::mt19937 rng(9);
    while (input.size() < 200000) {
        const unsigned r = rng();
        input += r % 3 == 0 ? std::string(r >> 8 & 127, 'A') : r % 3 == 1 ? std::string("\x88\x9F\x88\xA0") : "\xB6\xDE\x82\x60";
    }
    std::string expected, err;
    ASSERT_EQ(RunText("--alpha=half --simd=scalar", input, expected, err), 0) << err;
    for (const char* path : {"auto", "sse2", "avx2"}) {
        std::string out;
        const int status = RunText(std::string("--alpha=half --simd=") + path, input, out, err);
        if (status == 2 && std::string(path) != "auto") continue;  // this CPU has no such kernels
        ASSERT_EQ(status, 0) << path << ": " << err;
        EXPECT_TRUE(out == expected) << path;
    }
}

TEST(TextCommand, NumbersReachTheOptionByteUnchanged) {
    std::string out, err;
    // 7 lies outside the enumeration and behaves as none.
    ASSERT_EQ(RunText("--kana=7", "\xB6\xDE", out, err), 0) << err;
    EXPECT_EQ(out, "\xB6\xDE");
    ASSERT_EQ(RunText("--kana=2 --tab=2", "\xB6\t", out, err), 0) << err;
    EXPECT_EQ(out, "\x83\x4A  ");
}

}  // namespace
