// The narrowing kernel alone, the AVX2 kernel against the scalar reference,
// on the classes of an Alphabet=1, Space=1 column: runs as the record walk
// would start them at each record of "name,name,name,0\r\n", through the two
// separators after the first name; the names are kanji with full-width
// digits, letters, parentheses and spaces, as in addresses. The copy scan
// of the same column from the same starts, for comparison, stops at the
// first pair that narrows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "hanzen/hanzen.h"
#include "hanzen/simd/dispatch.h"
#include "hanzen/simd/narrow.h"
#include "tests/support/step_table_probe.h"

namespace {

using hanzen::simd::TPath;

const char* const kNames[] = {
    "\x96\x6B\x8A\x43\x93\xB9",                                                          // 北海道
    "\x88\xC8\x89\xBA\x82\xC9\x8C\x66\x8D\xDA\x82\xAA\x82\xC8\x82\xA2\x8F\xEA\x8D\x87",  // 以下に掲載がない場合
    "\x96\x6B\x88\xB0\x90\xBC\x81\x69\x82\x50\x81\x60\x82\x52\x92\x9A\x96\xDA\x81\x6A",  // 北旭西（１～３丁目）
    "\x90\xE7\x91\xE3\x93\x63\x8B\xE6\x8A\xDB\x82\xCC\x93\xE0\x82\x50\x81\x7C\x82\x51",  // 千代田区丸の内１－２
    "\x82\xB3\x82\xA2\x82\xBD\x82\xDC\x8E\x73\x81\x40\x82\x60\x82\x61\x82\x62",          // さいたま市　ＡＢＣ
};

const hanzen::THanZen& Converter() {
    static hanzen::THanZen hz(nullptr);
    static const bool set = [] {
        hz.SetMark(hanzen::m1All);
        hz.SetSpace(hanzen::sp1byte);
        return true;
    }();
    (void)set;
    return hz;
}

const hanzen::simd::TNarrowClasses& Classes() {
    static const hanzen::simd::TNarrowClasses classes = [] {
        hanzen::simd::TNarrowClasses c;
        hanzen::TStepTableProbe::NarrowClasses(Converter(), c);
        return c;
    }();
    return classes;
}

const hanzen::simd::TCopyClasses& CopyClasses() {
    static const hanzen::simd::TCopyClasses classes = [] {
        hanzen::simd::TCopyClasses c;
        hanzen::TStepTableProbe::CopyClasses(Converter(), c);
        return c;
    }();
    return classes;
}

// About 1 MB of records, and where each starts.
struct TRecords {
    std::string Text;
    std::vector<std::size_t> Starts;
};

const TRecords& Records() {
    static const TRecords records = [] {
        TRecords r;
        std::mt19937 rng(1);
        while (r.Text.size() < 1'000'000) {
            r.Starts.push_back(r.Text.size());
            for (int k = 0; k < 3; ++k) (r.Text += kNames[rng() % 5]) += ',';
            r.Text += "0\r\n";
        }
        return r;
    }();
    return records;
}

void BM_NarrowFields(benchmark::State& state) {
    const auto path = static_cast<TPath>(state.range(0));
    if (!hanzen::simd::Supported(path)) state.SkipWithError("path not supported");
    state.SetLabel(hanzen::simd::PathName(path));
    const hanzen::simd::TNarrow narrow = hanzen::simd::NarrowOf(path);
    const TRecords& records = Records();
    const auto* data = reinterpret_cast<const std::uint8_t*>(records.Text.data());
    const std::size_t size = records.Text.size();
    std::vector<char> out(hanzen::simd::NarrowRoom(64 * 1024));
    const hanzen::simd::TFieldStops stops{',', 2};
    std::size_t taken = 0;
    for (auto _ : state) {
        taken = 0;
        for (std::size_t start : records.Starts) {
            const std::size_t rest = std::min<std::size_t>(size - start, 64 * 1024);
            taken += narrow(Classes(), data + start, rest, stops, out.data()).Read;
        }
        benchmark::DoNotOptimize(taken);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * taken));
    state.counters["run"] = static_cast<double>(taken) / static_cast<double>(records.Starts.size());
}
BENCHMARK(BM_NarrowFields)->Arg(static_cast<int>(TPath::Scalar))->Arg(static_cast<int>(TPath::Avx2));

void BM_CopyScanFields(benchmark::State& state) {
    const auto path = static_cast<TPath>(state.range(0));
    if (!hanzen::simd::Supported(path)) state.SkipWithError("path not supported");
    state.SetLabel(hanzen::simd::PathName(path));
    const hanzen::simd::TCopyScan scan = hanzen::simd::CopyScanOf(path);
    const TRecords& records = Records();
    const auto* data = reinterpret_cast<const std::uint8_t*>(records.Text.data());
    const std::size_t size = records.Text.size();
    const hanzen::simd::TFieldStops stops{',', 2};
    std::size_t taken = 0;
    for (auto _ : state) {
        taken = 0;
        for (std::size_t start : records.Starts) {
            const std::size_t rest = std::min<std::size_t>(size - start, 64 * 1024);
            taken += scan(CopyClasses(), data + start, rest, stops).Read;
        }
        benchmark::DoNotOptimize(taken);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * taken));
    state.counters["run"] = static_cast<double>(taken) / static_cast<double>(records.Starts.size());
}
BENCHMARK(BM_CopyScanFields)->Arg(static_cast<int>(TPath::Avx2));

}  // namespace

BENCHMARK_MAIN();
