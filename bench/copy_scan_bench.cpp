// The copy scan on each path, called as the record walk calls it: at the start
// of every run, with the rest of the record as its size.
//
//   BM_CopyScanRecords/path/crossings: postal-like records of ASCII codes and
//     kanji names; crossings 0 stops at every comma (runs of 5 to 20 bytes),
//     -1 goes through every comma to the record's end.
//   BM_CopyScanSize/path/size: one scan over size copied bytes.
//   BM_CopyScanWalk/path: the scans of the nine-column job of record_bench,
//     on the classes of its narrowed columns (a partial lead), in the order
//     the record walk makes them, each starting where the one before it
//     stopped: runs of 4 to 60 bytes, most ending in their first 32.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bench/postal_records.h"
#include "hanzen/hanzen.h"
#include "hanzen/simd/copy_scan.h"
#include "hanzen/simd/dispatch.h"
#include "tests/support/step_table_probe.h"

namespace {

using hanzen::simd::TPath;

// The lead bytes; a column that copies all but CR, half-width kana and the
// leads of full-width symbols, letters and digits (0x81, 0x82).
hanzen::simd::TCopyClasses Classes() {
    std::array<bool, 256> lead{}, copy{};
    for (int b = 0; b < 256; ++b) {
        lead[static_cast<std::size_t>(b)] = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        copy[static_cast<std::size_t>(b)] = b != 0x0D && b != 0x81 && b != 0x82 && (b < 0xA0 || b > 0xDF) && b < 0xFD;
    }
    hanzen::simd::TByteSet leadSet, copySet;
    hanzen::simd::TByteSet::From(lead, leadSet);
    hanzen::simd::TByteSet::From(copy, copySet);
    return hanzen::simd::TCopyClasses(leadSet, copySet);
}

struct TRecords {
    std::string Text;
    std::vector<std::size_t> Ends;  // where each record's CR is
};

// About 1 MB: a code, a zip, three romaji readings, three kanji names, a flag.
const TRecords& Records() {
    static const TRecords records = [] {
        static const char* const kReadings[] = {"HOKKAIDO", "SAPPOROSHICHUOKU", "IKANIKEISAIGANAIBAAI", "TOKYOTO"};
        static const char* const kNames[] = {
            "\x96\x6B\x8A\x43\x93\xB9",                                  // 北海道
            "\x8E\x44\x96\x79\x8E\x73\x92\x86\x89\x9B\x8B\xE6",          // 札幌市中央区
            "\x93\x8C\x8B\x9E\x93\x73",                                  // 東京都
            "\x90\x56\x8F\x68\x8B\xE6\x90\xBC\x90\x56\x8F\x68\x8E\x4F",  // 新宿区西新宿三
        };
        std::mt19937 rng(1);
        TRecords r;
        while (r.Text.size() < 1'000'000) {
            r.Text += std::to_string(10000 + rng() % 90000) + ',' + std::to_string(1000000 + rng() % 9000000) + ',';
            for (int k = 0; k < 3; ++k) (r.Text += kReadings[rng() % 4]) += ',';
            for (int k = 0; k < 3; ++k) (r.Text += kNames[rng() % 4]) += ',';
            r.Text += '0';
            r.Ends.push_back(r.Text.size());
            r.Text += "\r\n";
        }
        return r;
    }();
    return records;
}

bool UsePath(benchmark::State& state, hanzen::simd::TCopyScan& scan) {
    const auto path = static_cast<TPath>(state.range(0));
    if (!hanzen::simd::Supported(path)) {
        state.SkipWithError("path not supported");
        return false;
    }
    scan = hanzen::simd::CopyScanOf(path);
    state.SetLabel(hanzen::simd::PathName(path));
    return true;
}

void BM_CopyScanRecords(benchmark::State& state) {
    hanzen::simd::TCopyScan scan = nullptr;
    if (!UsePath(state, scan)) return;
    const hanzen::simd::TFieldStops stops{',', static_cast<std::size_t>(state.range(1))};
    const TRecords& records = Records();
    const hanzen::simd::TCopyClasses classes = Classes();
    const auto* data = reinterpret_cast<const std::uint8_t*>(records.Text.data());
    std::size_t calls = 0;
    for (auto _ : state) {
        std::size_t start = 0;
        for (std::size_t end : records.Ends) {
            // a scan from each run's start; the byte that stopped it is passed
            for (std::size_t i = start; i < end; ++calls) {
                const hanzen::simd::TKernelRun run = scan(classes, data + i, end - i, stops);
                benchmark::DoNotOptimize(run);
                i += run.Read + 1;
            }
            start = end + 2;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * records.Text.size()));
    state.counters["calls"] = benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CopyScanRecords)->ArgsProduct({{0, 1, 2}, {0, -1}});

void BM_CopyScanSize(benchmark::State& state) {
    hanzen::simd::TCopyScan scan = nullptr;
    if (!UsePath(state, scan)) return;
    const std::string text(static_cast<std::size_t>(state.range(1)), 'A');
    const hanzen::simd::TCopyClasses classes = Classes();
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    for (auto _ : state) {
        benchmark::DoNotOptimize(scan(classes, data, text.size(), {',', 0}));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CopyScanSize)->ArgsProduct({{0, 1, 2}, {8, 20, 40, 63, 90, 130, 1000, 65536}});

// The classes of a column of the nine-column job that narrows (Alphabet=1,
// Space=1): the hiragana's lead is partial.
const hanzen::simd::TCopyClasses& NarrowedColumnClasses() {
    static const hanzen::simd::TCopyClasses classes = [] {
        hanzen::THanZen hz(nullptr);
        hz.SetMark(hanzen::m1All);
        hz.SetSpace(hanzen::sp1byte);
        hanzen::simd::TCopyClasses c;
        hanzen::TStepTableProbe::CopyClasses(hz, c);
        return c;
    }();
    return classes;
}

// A scan as the record walk starts it: at Offset in the records, the rest of
// the record (Size bytes) after it, through Crossings separators.
struct TWalkScan {
    std::size_t Offset, Size, Crossings, Read;
};

// The scans of the walk over bench/postal_records.h's records, in the job's
// columns: fields 0, 1 and 5 to 8 narrowed (the copy scan starts at a byte it
// takes, and at a partial lead it takes with the byte after it), 2 to 4
// widened (skipped here); a byte the scan stops at is stepped over.
const std::vector<TWalkScan>& WalkScans() {
    static const std::vector<TWalkScan> scans = [] {
        const hanzen::simd::TCopyClasses& classes = NarrowedColumnClasses();
        const std::string& text = hanzen_bench::PostalRecords();
        const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
        auto widened = [](std::size_t field) { return field >= 2 && field <= 4; };
        auto sameAfter = [](std::size_t field) -> std::size_t { return field < 2 ? 1 - field : 8 - field; };
        std::vector<TWalkScan> list;
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t end = text.find('\r', start);
            std::size_t field = 0;
            for (std::size_t i = start; i < end;) {
                const std::uint8_t c = data[i];
                if (c == ',') {
                    ++field;
                    ++i;
                } else if (widened(field)) {
                    i = text.find(',', i);
                } else {
                    const bool partial = classes.PartialCount() > 0 && classes.Partial(0).Lead == c;
                    if ((classes.Copy().Has(c) || (partial && !classes.EndsAtPartialLead(data + i, ','))) &&
                        i + 1 < end) {
                        const hanzen::simd::TKernelRun run =
                            hanzen::simd::CopyScanScalar(classes, data + i, end - i, {',', sameAfter(field), true});
                        list.push_back({i, end - i, sameAfter(field), run.Read});
                        if (run.Read != 0) {
                            i += run.Read;
                            field += run.Separators;
                            continue;
                        }
                    }
                    i += classes.Lead().Has(c) && i + 1 < end && data[i + 1] != ',' ? 2 : 1;
                }
            }
            start = end + 2;
        }
        return list;
    }();
    return scans;
}

void BM_CopyScanWalk(benchmark::State& state) {
    hanzen::simd::TCopyScan scan = nullptr;
    if (!UsePath(state, scan)) return;
    const hanzen::simd::TCopyClasses& classes = NarrowedColumnClasses();
    const auto* data = reinterpret_cast<const std::uint8_t*>(hanzen_bench::PostalRecords().data());
    const std::vector<TWalkScan>& scans = WalkScans();
    for (auto _ : state) {
        // each scan starts where the one before it stopped, as in the walk
        std::size_t behind = 0;
        for (const TWalkScan& s : scans) {
            const hanzen::simd::TKernelRun run =
                scan(classes, data + s.Offset + behind, s.Size - behind, {',', s.Crossings, true});
            behind = run.Read - s.Read;
        }
        benchmark::DoNotOptimize(behind);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * hanzen_bench::PostalRecords().size()));
    state.counters["calls"] = static_cast<double>(scans.size());
}
BENCHMARK(BM_CopyScanWalk)->DenseRange(0, 2);

}  // namespace

BENCHMARK_MAIN();
