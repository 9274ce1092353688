// The copy scan 32 bytes at a time (AVX2, x86-64 only), on the block
// classification of copy_scan_classify_avx2.h: a kernel for each count of
// partial leads.
#if defined(__x86_64__)

#include <immintrin.h>

#include "hanzen/simd/copy_scan_classify_avx2.h"

namespace hanzen::simd {

namespace {

using avx2::TClassifier;

// The scan from byte 32 on of a text longer than 32 bytes, after a first
// block that does not end the run: 64 bytes at a time while a block ends
// before the text's last byte, then the text's last 64 bytes, or 32 when
// no more are left, shifted to start at the block. Out of line: the
// many calls that end in their first 32 bytes need fewer registers without it.
template <std::size_t kPartials>
__attribute__((target("avx2,bmi,bmi2"), noinline)) TKernelRun ScanOn(const TCopyClasses& classes,
                                                                     const std::uint8_t* data, std::size_t size,
                                                                     const TFieldStops& stops,
                                                                     std::uint64_t suspended) {
    const TClassifier<kPartials> classify(classes, stops);
    TCopyScanMasks scan(stops, suspended);
    std::ptrdiff_t at = 0;
    std::size_t i = 32;
    for (; i + 64 < size; i += 64) {
        TBlockMasks m = classify.Of(data + i);
        m.Add(classify.Of(data + i + 32), 32);
        if (scan.Ends(m, false, 64, at)) {
            return TKernelRun{static_cast<std::size_t>(static_cast<std::ptrdiff_t>(i) + at), 0, scan.Separators()};
        }
    }
    const std::size_t rest = size - i;
    const TBlockMasks last = rest > 32 ? classify.LastBlock(data + size - 64).From(static_cast<unsigned>(64 - rest))
                                       : classify.OfLast(data + size - 32).From(static_cast<unsigned>(32 - rest));
    scan.Ends(last, true, rest, at);
    return TKernelRun{static_cast<std::size_t>(static_cast<std::ptrdiff_t>(i) + at), 0, scan.Separators()};
}

// Most runs end in their first 32 bytes: a text of up to 32 bytes is one
// vector, a longer one's first 32 bytes a block of their own.
template <std::size_t kPartials>
__attribute__((target("avx2,bmi,bmi2"), always_inline)) inline TKernelRun Scan(const TCopyClasses& classes,
                                                                               const std::uint8_t* data,
                                                                               std::size_t size,
                                                                               const TFieldStops& stops) {
    const TClassifier<kPartials> classify(classes, stops);
    TCopyScanMasks scan(stops);
    std::ptrdiff_t at = 0;
    if (size <= 32) {
        scan.Ends(classify.UpTo32(data, size), true, size, at);
        return TKernelRun{static_cast<std::size_t>(at), 0, scan.Separators()};
    }
    if (scan.Ends<std::uint32_t>(classify.Of(data), false, 32, at)) {
        return TKernelRun{static_cast<std::size_t>(at), 0, scan.Separators()};
    }
    if (size <= 64) {
        // the rest in the text's last 32 bytes
        scan.Ends(classify.OfLast(data + size - 32).From(static_cast<unsigned>(64 - size)), true, size - 32, at);
        return TKernelRun{static_cast<std::size_t>(32 + at), 0, scan.Separators()};
    }
    return ScanOn<kPartials>(classes, data, size, stops, scan.Suspended());
}

// The scans for more partial leads than the tables derive (the tests and
// fuzz checks make them): out of line, not to burden the others' set-up with
// their registers.
template <std::size_t kPartials>
__attribute__((target("avx2,bmi,bmi2"), noinline)) TKernelRun ScanOutOfLine(const TCopyClasses& classes,
                                                                            const std::uint8_t* data, std::size_t size,
                                                                            const TFieldStops& stops) {
    return Scan<kPartials>(classes, data, size, stops);
}

}  // namespace

__attribute__((target("avx2,bmi,bmi2"))) TKernelRun CopyScanAvx2(const TCopyClasses& classes, const std::uint8_t* data,
                                                                 std::size_t size, const TFieldStops& stops) {
    if (size < 2 && (size == 0 || !stops.Final)) return {};
    static_assert(TCopyClasses::kMaxPartialLeads == 4, "a scan for each count");
    switch (classes.PartialCount()) {
        case 0: return Scan<0>(classes, data, size, stops);
        case 1: return Scan<1>(classes, data, size, stops);
        case 2: return ScanOutOfLine<2>(classes, data, size, stops);
        case 3: return ScanOutOfLine<3>(classes, data, size, stops);
        default: return ScanOutOfLine<4>(classes, data, size, stops);
    }
}

}  // namespace hanzen::simd

#undef HANZEN_AVX2_INLINE

#endif
