// The copy scan 16 bytes at a time (SSE2: every x86-64 CPU, and the 32-bit
// Windows build).
#if defined(__i386__) || defined(__x86_64__)

#include <emmintrin.h>

#include "hanzen/simd/copy_scan.h"

namespace hanzen::simd {

namespace {

// The ranges of a set as vectors: a byte v is in [lo, lo + span] when
// min(v - lo, span) == v - lo, unsigned.
struct TRanges128 {
    __m128i Lo[TByteSet::kMaxRanges];
    __m128i Span[TByteSet::kMaxRanges];
    std::size_t Count;
};

__attribute__((target("sse2"))) TRanges128 Load(const TByteSet& set) {
    TRanges128 r;
    r.Count = set.Count;
    for (std::size_t i = 0; i < set.Count; ++i) {
        r.Lo[i] = _mm_set1_epi8(static_cast<char>(set.Lo[i]));
        r.Span[i] = _mm_set1_epi8(static_cast<char>(set.Hi[i] - set.Lo[i]));
    }
    return r;
}

__attribute__((target("sse2"))) std::uint64_t Members(const TRanges128& r, __m128i v) {
    __m128i in = _mm_setzero_si128();
    for (std::size_t i = 0; i < r.Count; ++i) {
        const __m128i t = _mm_sub_epi8(v, r.Lo[i]);
        in = _mm_or_si128(in, _mm_cmpeq_epi8(_mm_min_epu8(t, r.Span[i]), t));
    }
    return static_cast<std::uint32_t>(_mm_movemask_epi8(in));
}

}  // namespace

__attribute__((target("sse2"))) TKernelRun CopyScanSse2(const TCopyClasses& classes, const std::uint8_t* data, std::size_t size,
                                                       const TFieldStops& stops) {
    if (stops.Separator >= 0) return CopyScanScalar(classes, data, size, stops);
    const TRanges128 lead = Load(classes.Lead);
    const TRanges128 copy = Load(classes.Copy);
    std::size_t i = 0;
    bool carry = false;
    // Whole blocks of 64 bytes that end before the last byte.
    while (i + 64 < size) {
        std::uint64_t leadMask = 0, copyMask = 0;
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 16 * k));
            leadMask |= Members(lead, v) << (16 * k);
            copyMask |= Members(copy, v) << (16 * k);
        }
        const std::uint64_t ends = ~TrailMask(leadMask, carry) & ~copyMask;
        if (ends != 0) return TKernelRun{i + static_cast<std::size_t>(__builtin_ctzll(ends)), 0, 0};
        i += 64;
    }
    if (carry) --i;  // the last block's final lead byte starts the rest
    TKernelRun tail = CopyScanScalar(classes, data + i, size - i);
    tail.Read += i;
    return tail;
}

}  // namespace hanzen::simd

#endif
