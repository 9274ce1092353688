// The copy scan 32 bytes at a time (AVX2, x86-64 only).
#if defined(__x86_64__)

#include <immintrin.h>

#include "hanzen/simd/copy_scan.h"

namespace hanzen::simd {

namespace {

// As in the SSE2 kernel: v is in [lo, lo + span] when min(v - lo, span) == v - lo.
struct TRanges256 {
    __m256i Lo[TByteSet::kMaxRanges];
    __m256i Span[TByteSet::kMaxRanges];
    std::size_t Count;
};

__attribute__((target("avx2"))) TRanges256 Load(const TByteSet& set) {
    TRanges256 r;
    r.Count = set.Count;
    for (std::size_t i = 0; i < set.Count; ++i) {
        r.Lo[i] = _mm256_set1_epi8(static_cast<char>(set.Lo[i]));
        r.Span[i] = _mm256_set1_epi8(static_cast<char>(set.Hi[i] - set.Lo[i]));
    }
    return r;
}

__attribute__((target("avx2"))) std::uint64_t Members(const TRanges256& r, __m256i v) {
    __m256i in = _mm256_setzero_si256();
    for (std::size_t i = 0; i < r.Count; ++i) {
        const __m256i t = _mm256_sub_epi8(v, r.Lo[i]);
        in = _mm256_or_si256(in, _mm256_cmpeq_epi8(_mm256_min_epu8(t, r.Span[i]), t));
    }
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(in));
}

}  // namespace

__attribute__((target("avx2"))) TKernelRun CopyScanAvx2(const TCopyClasses& classes, const std::uint8_t* data, std::size_t size,
                                                       const TFieldStops& stops) {
    if (stops.Separator >= 0) return CopyScanScalar(classes, data, size, stops);
    const TRanges256 lead = Load(classes.Lead);
    const TRanges256 copy = Load(classes.Copy);
    std::size_t i = 0;
    bool carry = false;
    // Whole blocks of 64 bytes that end before the last byte.
    while (i + 64 < size) {
        const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
        const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 32));
        const std::uint64_t leadMask = Members(lead, lo) | Members(lead, hi) << 32;
        const std::uint64_t copyMask = Members(copy, lo) | Members(copy, hi) << 32;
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
