// Convert on realistic fields for the option sets users run most.
#include <benchmark/benchmark.h>

#include "bench/sample_fields.h"
#include "hanzen/hanzen.h"
#include "hanzen/text_stream.h"

namespace {

hanzen::TOptions OptionSet(int which) {
    hanzen::TOptions o;
    if (which == 1 || which == 3) o.Kata = hanzen::k2byte;  // half-width kana to full width
    if (which == 2 || which == 3) o.Mark = hanzen::m1All;   // full-width letters and digits to ASCII
    return o;
}

const char* OptionSetName(int which) {
    static const char* const kNames[] = {"off", "kana=full", "alpha=half", "kana=full+alpha=half"};
    return kNames[which];
}

// One Convert call per field, as the record conversion makes them.
void BM_ConvertFields(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    const auto fields = hanzen_bench::SampleFields(4096);
    std::size_t bytes = 0;
    for (const auto& f : fields) bytes += f.size();
    hanzen::THanZen hz(nullptr);
    hz.SetOptions(OptionSet(which));
    for (auto _ : state) {
        for (const auto& f : fields) benchmark::DoNotOptimize(hz.Convert(f));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.SetLabel(OptionSetName(which));
}
BENCHMARK(BM_ConvertFields)->DenseRange(0, 3);

// A text stream over a long text into a reused buffer, as hanzen text runs.
void BM_StreamLongText(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    std::string text;
    for (const auto& f : hanzen_bench::SampleFields(64 * 1024)) text += f + ",";
    hanzen::THanZen hz(nullptr);
    hz.SetOptions(OptionSet(which));
    hanzen::TTextStream stream(hz);
    hanzen::TOutBuffer out;
    for (auto _ : state) {
        out.Clear();
        stream.Feed(text.data(), text.size(), out);
        stream.Finish(out);
        benchmark::DoNotOptimize(out.Data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.SetLabel(OptionSetName(which));
}
BENCHMARK(BM_StreamLongText)->DenseRange(0, 3);

}  // namespace

BENCHMARK_MAIN();
