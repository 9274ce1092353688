// The conversion of a source's lines on 1, 2 and 4 threads, in memory: the
// postal-like records (bench/postal_records.h, the nine-column job, 32 MB) read from
// memory and the records written nowhere, so that only the conversion and
// its division into chunks count, not the file system. One thread runs the
// single-thread path as the driver does (1 MiB reads, output flushed at
// 1 MiB); more run ConvertLinesInParallel. Each run's output is checked once,
// before timing, to be byte for byte the one thread's.
//
// The kernels' tables are the process's: the check completes them before
// anything is timed, so a fresh process's first megabytes, before the
// threads have completed them, are not what this measures (the tool's runs
// in bench/compare.sh are).
//
// Wall time (the work is on other threads than the timing one); the ratio of
// 4 threads to 1 is the speed-up of --jobs 4 in memory. The quoted runs read
// the same records as quoted fields (their second column is quoted), where
// the chunks are cut by following the quotes.
//
// BM_IndependentConversions is the machine's own bound on that ratio: N
// threads each converting all the records at once, as N one-thread runs
// would, sharing nothing but the records (read only) and the tables; its
// bytes are all N conversions'. Its N against its 1 is what N cores give
// this work here, apart from any division into chunks. With the second
// argument 1 each thread is pinned to a core of its own (Linux), which
// shows what moving between cores costs a thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#ifdef __linux__
#include <pthread.h>
#include <sched.h>
#endif

#include "bench/postal_records.h"
#include "hanzen/out_buffer.h"
#include "library/line_converter.h"
#include "library/parallel_lines.h"
#include "library/source_reader.h"

namespace {

using hanzen_bench::PostalRecords;

constexpr std::size_t kReadSize = std::size_t{1} << 20;
constexpr std::size_t kWriteSize = std::size_t{1} << 20;

// A reader of in, as a file would be read.
hanzen::library::TSourceReader MemoryReader(const std::string& in, std::size_t& at) {
    return hanzen::library::TSourceReader([&in, &at](char* data, std::size_t size) {
        const std::size_t n = std::min(size, in.size() - at);
        std::memcpy(data, in.data() + at, n);
        at += n;
        return n;
    });
}

// Converts in on threads threads; each block of records goes to write.
template <typename Write>
void Convert(const std::string& in, int threads, const hanzen::library::TRecordFormat& format, Write write) {
    std::size_t at = 0;
    hanzen::library::TSourceReader source = MemoryReader(in, at);
    if (threads > 1) {
        hanzen::library::ConvertLinesInParallel(
            source, [&](const hanzen::TOutBuffer& records) { write(records); }, threads, format);
        return;
    }
    std::unique_ptr<char[]> buffer(new char[kReadSize]);
    hanzen::library::TLineConverter lines(format);
    hanzen::TOutBuffer out;
    while (const std::size_t got = source.Read(buffer.get(), kReadSize)) {
        lines.Feed(buffer.get(), got, out);
        if (out.Size() >= kWriteSize) {
            write(out);
            out.Clear();
        }
    }
    lines.Finish(out);
    write(out);
}

std::string Collected(const std::string& in, int threads, const hanzen::library::TRecordFormat& format) {
    std::string all;
    Convert(in, threads, format, [&](const hanzen::TOutBuffer& records) { all.append(records.Data(), records.Size()); });
    return all;
}

// Four times the records, so that starting the threads and waiting for the
// last chunk weigh little against the chunks in between.
const std::string& Records() {
    static const std::string in = PostalRecords() + PostalRecords() + PostalRecords() + PostalRecords();
    return in;
}

void Run(benchmark::State& state, const hanzen::library::TRecordFormat& format) {
    const int threads = static_cast<int>(state.range(0));
    hanzen_bench::SetJob(0);
    const std::string& in = Records();
    if (Collected(in, threads, format) != Collected(in, 1, format)) {
        state.SkipWithError("the output differs from one thread's");
        return;
    }
    for (auto _ : state) {
        std::size_t bytes = 0;
        Convert(in, threads, format, [&](const hanzen::TOutBuffer& records) { bytes += records.Size(); });
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()));
}

void BM_ParallelLines(benchmark::State& state) { Run(state, {}); }
BENCHMARK(BM_ParallelLines)->Arg(1)->Arg(2)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ParallelLinesQuoted(benchmark::State& state) {
    hanzen::library::TRecordFormat quoted;
    quoted.Quoted = true;
    Run(state, quoted);
}
BENCHMARK(BM_ParallelLinesQuoted)->Arg(1)->Arg(2)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

// Pins the calling thread to the k-th core it may run on (counting round).
void PinToCore(int k) {
#ifdef __linux__
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    const int count = CPU_COUNT(&allowed);
    if (count == 0) return;
    for (int cpu = 0, seen = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (!CPU_ISSET(cpu, &allowed) || seen++ != k % count) continue;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        pthread_setaffinity_np(pthread_self(), sizeof one, &one);
        return;
    }
#else
    (void)k;
#endif
}

void BM_IndependentConversions(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    const bool pinned = state.range(1) != 0;
    hanzen_bench::SetJob(0);
    const std::string& in = Records();
    Collected(in, 1, {});  // the tables completed before timing, as for the others
    for (auto _ : state) {
        std::vector<std::thread> running;
        for (int t = 0; t < threads; ++t) {
            running.emplace_back([&in, t, pinned] {
                if (pinned) PinToCore(t);
                std::size_t bytes = 0;
                Convert(in, 1, {}, [&](const hanzen::TOutBuffer& records) { bytes += records.Size(); });
                benchmark::DoNotOptimize(bytes);
            });
        }
        for (std::thread& t : running) t.join();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.size()) * threads);
}
BENCHMARK(BM_IndependentConversions)->ArgsProduct({{1, 2, 4}, {0, 1}})->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
