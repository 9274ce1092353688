// The narrowing kernel 64 bytes at a time (AVX2, x86-64 only).
//
// A block is classified as the copy scan classifies it (the run's classes are
// copy classes), which finds where the run ends. Its bytes up to there are
// written (narrow_writer.h); where the masks show a partial lead starting a
// character, its pair is looked up, and when it narrows, its text is written
// in its place and the bytes between such pairs are copied piece by piece.
// Most blocks hold no partial lead, and those that do hold a few (one name in
// five has its digits and parentheses narrowed), so the pairs are looked up
// one by one rather than by vector. Nothing is set up per call beyond the
// copy scan's own classes: runs are a few fields long.
#if defined(__x86_64__)

#include <immintrin.h>

#include "hanzen/simd/copy_scan_classify_avx2.h"
#include "hanzen/simd/narrow.h"
#include "hanzen/simd/narrow_writer.h"

namespace hanzen::simd {

namespace {

using avx2::TClassifier;
using narrow::kBlock;
using narrow::kTail;
constexpr std::size_t kProbe = 32;  // the first block of a run

template <std::size_t kPartials>
__attribute__((target("avx2"))) TKernelRun Run(const TNarrowClasses& c, const std::uint8_t* data, std::size_t size,
                                               const TFieldStops& stops, char* out) {
    const TClassifier<kPartials> classify(c.Run(), stops);
    TCopyScanMasks scan(stops);
    alignas(32) std::uint8_t tail[kTail + kBlock];
    narrow::TWriter w(data, size, out, tail);
    std::ptrdiff_t at = 0;
    std::size_t i = 0;
    TBlockMasks m;
    if (size > kProbe) {
        // The first 32 bytes alone, as the upper half of a block whose lower
        // half is copied bytes: most runs end in them.
        const TBlockMasks first = classify.Of(data);
        const std::uint64_t low = (std::uint64_t{1} << kProbe) - 1;
        m = TBlockMasks{first.Lead << kProbe, first.Copy << kProbe | low, first.Separator << kProbe,
                        first.Pair << kProbe};
        const bool ends = scan.Ends(m, false, kBlock, at);
        const std::uint64_t pairs = first.Pair & ~first.Separator & ~(scan.Trails() >> kProbe);
        if (ends) {
            at -= static_cast<std::ptrdiff_t>(kProbe);
            w.Block(c, stops.Separator, data, pairs, static_cast<std::size_t>(at));
            return TKernelRun{static_cast<std::size_t>(at), static_cast<std::size_t>(w.At - out), scan.Separators()};
        }
        w.Block(c, stops.Separator, data, pairs, kProbe);
        i = kProbe;
    }
    for (;; i += kBlock) {
        if (i + kBlock < size) {
            m = classify.Of(data + i);
            m.Add(classify.Of(data + i + kProbe), kProbe);
            if (scan.Ends(m, false, kBlock, at)) break;
            w.Block(c, stops.Separator, data + i, m.Pair & ~m.Separator & ~scan.Trails(), kBlock);
            continue;
        }
        // the block with the last byte: the last 64 bytes of a longer text
        const std::size_t rest = size - i;
        // (a shorter text than a block has fewer than 32 bytes left, or 32 at
        // most from its start: Short needs no first 32 bytes of its own)
        m = size >= kBlock ? classify.LastBlock(data + size - kBlock).From(static_cast<unsigned>(kBlock - rest))
                           : classify.Short(data + i, rest, TBlockMasks{});
        scan.Ends(m, true, rest, at);
        break;
    }
    if (at < 0) {
        // the run ends at the previous block's last byte, a lead copied alone
        return TKernelRun{i - 1, static_cast<std::size_t>(w.At - 1 - out), scan.Separators()};
    }
    w.Block(c, stops.Separator, data + i, m.Pair & ~m.Separator & ~scan.Trails(), static_cast<std::size_t>(at));
    return TKernelRun{i + static_cast<std::size_t>(at), static_cast<std::size_t>(w.At - out), scan.Separators()};
}

}  // namespace

__attribute__((target("avx2"))) TKernelRun NarrowAvx2(const TNarrowClasses& classes, const std::uint8_t* data,
                                                     std::size_t size, const TFieldStops& stops, char* out) {
    if (size < (stops.Final ? 1u : 2u)) return {};
    static_assert(TCopyClasses::kMaxPartialLeads == 4, "a kernel for each count");
    switch (classes.Run().PartialCount()) {
        case 0: return Run<0>(classes, data, size, stops, out);
        case 1: return Run<1>(classes, data, size, stops, out);
        case 2: return Run<2>(classes, data, size, stops, out);
        case 3: return Run<3>(classes, data, size, stops, out);
        default: return Run<4>(classes, data, size, stops, out);
    }
}

}  // namespace hanzen::simd

#undef HANZEN_AVX2_INLINE

#endif
