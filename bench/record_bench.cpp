// The core of the file conversion in memory: postal-like records through the
// line and record conversion, one thread, against memcpy of the same bytes
// (the jobs: bench/postal_records.h).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "bench/postal_records.h"
#include "hanzen/out_buffer.h"
#include "library/line_converter.h"

namespace {

using hanzen_bench::kJobNames;
using hanzen_bench::PostalRecords;
using hanzen_bench::SetJob;

// The records in through the line conversion, a MiB at a time, with the
// settings of the moment.
void ConvertInMemory(benchmark::State& state, const std::string& in) {
    hanzen::TOutBuffer out;
    constexpr std::size_t kChunk = 1 << 20;
    for (auto _ : state) {
        hanzen::library::TLineConverter lines;
        out.Clear();
        for (std::size_t pos = 0; pos < in.size(); pos += kChunk) {
            lines.Feed(in.data() + pos, std::min(kChunk, in.size() - pos), out);
        }
        lines.Finish(out);
        benchmark::DoNotOptimize(out.Data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

void BM_RecordWalk(benchmark::State& state) {
    const int job = static_cast<int>(state.range(0));
    SetJob(job);
    ConvertInMemory(state, PostalRecords());
    state.SetLabel(kJobNames[job]);
}

// The customer list of bench/make_csv.py (HANZEN_BENCH_CUSTOMERS names a
// slice of it; the benchmark is skipped without one) with the columns of
// bench/compare.sh's columns.ini: the end-to-end rows' conversion in memory.
void BM_CustomerRecords(benchmark::State& state) {
    const char* path = std::getenv("HANZEN_BENCH_CUSTOMERS");
    std::string in;
    if (path != nullptr) {
        if (std::FILE* f = std::fopen(path, "rb")) {
            char buffer[1 << 16];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) in.append(buffer, n);
            std::fclose(f);
        }
    }
    if (in.empty()) {
        state.SkipWithError("HANZEN_BENCH_CUSTOMERS names no customer list");
        return;
    }
    hanzen_bench::SetCustomerColumns();
    ConvertInMemory(state, in);
}

// HANZEN_BENCH_ITERATIONS=n runs each job n times exactly: instructions per
// byte under callgrind are the difference of two counts over the bytes of
// the difference in iterations (the data made and the tables completed once).
void RegisterRecordWalk() {
    auto* b = benchmark::RegisterBenchmark("BM_RecordWalk", BM_RecordWalk)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
    auto* c = benchmark::RegisterBenchmark("BM_CustomerRecords", BM_CustomerRecords)->Unit(benchmark::kMillisecond);
    if (const char* n = std::getenv("HANZEN_BENCH_ITERATIONS")) {
        b->Iterations(std::atoi(n));
        c->Iterations(std::atoi(n));
    }
}

void BM_Memcpy(benchmark::State& state) {
    const std::string& in = PostalRecords();
    std::string out(in.size(), '\0');
    for (auto _ : state) {
        std::memcpy(&out[0], in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    RegisterRecordWalk();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
