// The widening kernel alone, each vector path against the scalar reference,
// on the classes of a Kana=2, Alphabet=2, Space=2 column:
//   long:  one run through a text of kana readings with marks (their
//          spaces made kana), separated by commas it may go through
//   field: runs as the record walk starts them: at the first of three
//          readings, through the two separators after it, ending at a kanji
//          name (about 33 bytes a run)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "bench/postal_records.h"
#include "hanzen/hanzen.h"
#include "hanzen/simd/dispatch.h"
#include "hanzen/simd/widen.h"
#include "tests/support/step_table_probe.h"

namespace {

using hanzen::simd::TPath;

const char kKanji[] = "\x96\x6B\x8A\x43\x93\xB9";  // 北海道

const hanzen::simd::TWidenClasses& Classes() {
    static const hanzen::simd::TWidenClasses classes = [] {
        hanzen::THanZen hz(nullptr);
        hz.SetKata(hanzen::k2byte);
        hz.SetMark(hanzen::m2All);
        hz.SetSpace(hanzen::sp2byte);
        hanzen::simd::TWidenClasses c;
        hanzen::TStepTableProbe::WidenClasses(hz, c);
        return c;
    }();
    return classes;
}

// About 1 MB of records "reading,reading,reading,kanji\r\n", and where
// each record starts.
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
            for (int k = 0; k < 3; ++k) (r.Text += hanzen_bench::kPostalReadings[rng() % 6]) += ',';
            (r.Text += kKanji) += "\r\n";
        }
        return r;
    }();
    return records;
}

const std::string& Readings() {
    static const std::string text = [] {
        std::string s;
        std::mt19937 rng(2);
        while (s.size() < 1'000'000) (s += hanzen_bench::kPostalReadings[rng() % 6]) += ',';
        std::replace(s.begin(), s.end(), ' ', '\xB1');  // kana and commas alone
        return s;
    }();
    return text;
}

void SetPath(benchmark::State& state, TPath path) {
    if (!hanzen::simd::Supported(path)) state.SkipWithError("path not supported");
    state.SetLabel(hanzen::simd::PathName(path));
}

void BM_WidenLong(benchmark::State& state) {
    const auto path = static_cast<TPath>(state.range(0));
    SetPath(state, path);
    const hanzen::simd::TWiden widen = hanzen::simd::WidenOf(path);
    const std::string& in = Readings();
    std::vector<char> out(hanzen::simd::WidenRoom(in.size()));
    for (auto _ : state) {
        const auto run = widen(Classes(), reinterpret_cast<const std::uint8_t*>(in.data()), in.size(),
                               {',', std::numeric_limits<std::size_t>::max()}, out.data());
        benchmark::DoNotOptimize(run);
        if (run.Read + 1 != in.size()) state.SkipWithError("the run stopped early");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_WidenLong)->Arg(static_cast<int>(TPath::Scalar))->Arg(static_cast<int>(TPath::Avx2));

void BM_WidenFields(benchmark::State& state) {
    const auto path = static_cast<TPath>(state.range(0));
    SetPath(state, path);
    const hanzen::simd::TWiden widen = hanzen::simd::WidenOf(path);
    const TRecords& records = Records();
    const auto* data = reinterpret_cast<const std::uint8_t*>(records.Text.data());
    const std::size_t size = records.Text.size();
    std::vector<char> out(hanzen::simd::WidenRoom(64 * 1024));
    const hanzen::simd::TFieldStops stops{',', 2};
    std::size_t taken = 0;
    for (auto _ : state) {
        taken = 0;
        for (std::size_t start : records.Starts) {
            // the rest of the text, as far as the walk hands a kernel at once
            const std::size_t rest = std::min<std::size_t>(size - start, 64 * 1024);
            taken += widen(Classes(), data + start, rest, stops, out.data()).Read;
        }
        benchmark::DoNotOptimize(taken);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * taken));
    state.counters["run"] = static_cast<double>(taken) / static_cast<double>(records.Starts.size());
}
BENCHMARK(BM_WidenFields)->Arg(static_cast<int>(TPath::Scalar))->Arg(static_cast<int>(TPath::Avx2));

}  // namespace

BENCHMARK_MAIN();
