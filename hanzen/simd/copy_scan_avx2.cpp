// The copy scan 32 bytes at a time (AVX2, x86-64 only), on the block
// classification of copy_scan_classify_avx2.h: a kernel for each count of
// partial leads.
#if defined(__x86_64__)

#include <immintrin.h>

#include "hanzen/simd/copy_scan_classify_avx2.h"

namespace hanzen::simd {

namespace {

using avx2::TClassifier;

template <std::size_t kPartials>
__attribute__((target("avx2"))) TKernelRun Scan(const TCopyClasses& classes, const std::uint8_t* data, std::size_t size,
                                                const TFieldStops& stops) {
    const TClassifier<kPartials> classify(classes, stops);
    TCopyScanMasks scan(stops);
    std::ptrdiff_t at = 0;
    TBlockMasks head;
    if (size > 32) {
        // Most runs end in the first 32 bytes, and are found from them alone
        // (as if the bytes after them were stops): no rule at a byte looks
        // past the byte after it, so those bytes could only add an end at
        // the 32nd byte, never one before an end found.
        head = classify.Of(data);
        TCopyScanMasks trial = scan;
        if (trial.Ends(head, false, 64, at) && at < 32) return TKernelRun{static_cast<std::size_t>(at), 0, trial.Separators()};
    }
    std::size_t i = 0;
    for (; i + 64 < size; i += 64) {
        TBlockMasks m = i == 0 ? head : classify.Of(data + i);
        m.Add(classify.Of(data + i + 32), 32);
        if (scan.Ends(m, false, 64, at)) break;
    }
    if (i + 64 >= size) {
        // the block with the last byte: the last 64 bytes of a longer text
        const std::size_t rest = size - i;
        TBlockMasks last;
        if (size > 64) {
            last = classify.LastBlock(data + size - 64).From(static_cast<unsigned>(64 - rest));
        } else if (size == 64) {
            last = head;
            last.Add(classify.OfLast(data + 32), 32);
        } else {
            last = classify.Short(data, size, head);
        }
        scan.Ends(last, true, rest, at);
    }
    return TKernelRun{static_cast<std::size_t>(static_cast<std::ptrdiff_t>(i) + at), 0, scan.Separators()};
}

}  // namespace

__attribute__((target("avx2"))) TKernelRun CopyScanAvx2(const TCopyClasses& classes, const std::uint8_t* data, std::size_t size,
                                                       const TFieldStops& stops) {
    if (size < (stops.Final ? 1u : 2u)) return {};
    static_assert(TCopyClasses::kMaxPartialLeads == 4, "a scan for each count");
    switch (classes.PartialCount()) {
        case 0: return Scan<0>(classes, data, size, stops);
        case 1: return Scan<1>(classes, data, size, stops);
        case 2: return Scan<2>(classes, data, size, stops);
        case 3: return Scan<3>(classes, data, size, stops);
        default: return Scan<4>(classes, data, size, stops);
    }
}

}  // namespace hanzen::simd

#undef HANZEN_AVX2_INLINE

#endif
