// A host that calls CSVConvert from many threads at once, each call with its
// own source and settings file. The settings belong to the whole library, so
// overlapping calls once read each other's column table half loaded (wrong
// records, and with a column count that grows from call to call a table freed
// under a running conversion). Every output must equal the one the same call
// gives when it runs alone. CI runs this program under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "csvconvert.h"
#include "tests/support/bytes.h"
#include "tests/support/scratch_dir.h"

namespace {

using hanzen::test_support::ReadBytes;
using hanzen::test_support::TScratchDir;
using hanzen::test_support::WriteBytes;

constexpr int kThreads = 12;
constexpr int kCallsPerThread = 6;
constexpr int kCalls = kThreads * kCallsPerThread;
// Column counts grow from call to call past the 256 records the table starts
// with, so loads enlarge it while other calls would be reading it.
constexpr int kFirstColCount = 8;
constexpr int kColCountStep = 7;
constexpr int kFields = kFirstColCount + kColCountStep * kCalls + 4;

// Settings of call n: each column takes one of four sets of the six keys
// drawn from n (a file has few distinct column settings, and the converter
// keeps the tables of the few it used last), so no two calls convert alike;
// every fifth call TAB-separated.
std::string MakeSettings(int n) {
    std::mt19937 rng(static_cast<unsigned>(n) * 7919u + 1u);
    std::string palette[4];
    for (std::string& keys : palette)
        keys = "Convert=" + std::to_string(rng() % 3) + "\nKana=" + std::to_string(rng() % 4) +
               "\nToHira=" + std::to_string(rng() % 3) + "\nHiragana=" + std::to_string(rng() % 3) +
               "\nSpace=" + std::to_string(rng() % 3) + "\nAlphabet=" + std::to_string(rng() % 3) + "\n";
    const int colCount = kFirstColCount + kColCountStep * n;
    std::string ini = "[Common]\nSeparate=" + std::to_string(n % 5 == 4 ? 0 : 1) +
                      "\nColCount=" + std::to_string(colCount) + "\n";
    for (int k = 0; k <= colCount; ++k) ini += "[Col " + std::to_string(k) + "]\n" + palette[rng() % 4];
    return ini;
}

// Records of kFields fields of kana, letters and spaces in both widths.
std::string MakeWideSource(int n) {
    static const char* const kTokens[] = {
        "\xB6\xDE", "\xCA\xDF", "\xB1\xA7", "ab", "Z9", " ", "\x82\x60", "\x81\x40",
        "\x82\xA9", "\x83\x4B", "\x82\xB1\x82\xF1",
    };
    std::mt19937 rng(static_cast<unsigned>(n) + 17u);
    std::string out;
    for (int line = 0; line < 6; ++line) {
        for (int f = 0; f < kFields; ++f) {
            if (f) out += ',';
            for (unsigned t = rng() % 4; t > 0; --t) out += kTokens[rng() % (sizeof kTokens / sizeof *kTokens)];
            if (rng() % 50 == 0) out += '\t';
        }
        out += "\r\n";
    }
    return out;
}

struct TCall {
    std::string Source, Settings, Alone, Together;
};

TEST(ThreadedHost, OverlappingCallsEachConvertWithTheirOwnSettings) {
    TScratchDir dir("hanzen-threads");
    std::vector<TCall> calls(kCalls);
    for (int n = 0; n < kCalls; ++n) {
        TCall& c = calls[n];
        const std::string id = std::to_string(n);
        c.Source = dir / ("in" + id + ".csv");
        c.Settings = dir / ("s" + id + ".ini");
        c.Alone = dir / ("alone" + id + ".csv");
        c.Together = dir / ("together" + id + ".csv");
        WriteBytes(c.Source, MakeWideSource(n));
        WriteBytes(c.Settings, MakeSettings(n));
        ASSERT_EQ(CSVConvert(c.Source.c_str(), c.Alone.c_str(), 0, c.Settings.c_str()), 1) << n;
    }

    std::vector<int> results(kCalls, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kCallsPerThread; ++i) {
                // Calls interleave across threads, and each thread's column
                // count grows.
                const int n = i * kThreads + t;
                const TCall& c = calls[n];
                results[n] = CSVConvert(c.Source.c_str(), c.Together.c_str(), 0, c.Settings.c_str());
            }
        });
    for (std::thread& t : threads) t.join();

    int wrong = 0;
    for (int n = 0; n < kCalls; ++n) {
        EXPECT_EQ(results[n], 1) << "call " << n;
        if (ReadBytes(calls[n].Together) != ReadBytes(calls[n].Alone)) ++wrong;
    }
    EXPECT_EQ(wrong, 0) << "of " << kCalls << " outputs differ from the same call made alone";
}

// The last error belongs to the thread whose call failed: a failure on one
// thread neither hides nor overwrites another thread's success.
TEST(ThreadedHost, LastErrorStaysWithItsThread) {
    TScratchDir dir("hanzen-threads");
    const std::string settings = dir / "s.ini";
    WriteBytes(settings, MakeSettings(1));
    const std::string good = dir / "good.csv";
    WriteBytes(good, MakeWideSource(1));
    const std::string missing = dir / "missing.csv";

    std::vector<std::int32_t> codes(kThreads, 99);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            const bool fail = t % 2 == 1;
            const std::string dst = dir / ("out" + std::to_string(t) + ".csv");
            for (int i = 0; i < 4; ++i)
                CSVConvert(fail ? missing.c_str() : good.c_str(), dst.c_str(), 0, settings.c_str());
            codes[t] = CSVGetLastError(nullptr, nullptr, 0);
        });
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(codes[t], t % 2 == 1 ? 2 : 0) << "thread " << t;
}

}  // namespace
