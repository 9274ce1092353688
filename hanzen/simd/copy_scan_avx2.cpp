// The copy scan 32 bytes at a time (AVX2, x86-64 only).
#if defined(__x86_64__)

#include <immintrin.h>

#include "hanzen/simd/copy_scan.h"
#include "hanzen/simd/copy_scan_masks.h"
#include "hanzen/simd/short_load.h"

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

// The masks of a scan's classes, 32 bytes at a time.
struct TClassifier {
    TRanges256 Lead, Copy;
    __m256i Separator;
    std::uint64_t HasSeparator;  // all ones, or none without a separator

    __attribute__((target("avx2"))) TClassifier(const TCopyClasses& classes, const TFieldStops& stops)
        : Lead(Load(classes.Lead)),
          Copy(Load(classes.Copy)),
          Separator(_mm256_set1_epi8(static_cast<char>(stops.Separator))),
          HasSeparator(stops.Separator >= 0 ? ~std::uint64_t{0} : 0) {}

    __attribute__((target("avx2"))) TBlockMasks Of(__m256i v) const {
        return {Members(Lead, v), Members(Copy, v),
                static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, Separator))) & HasSeparator};
    }
    __attribute__((target("avx2"))) TBlockMasks Of(const std::uint8_t* p) const {
        return Of(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
    }

    // 64 bytes.
    __attribute__((target("avx2"))) TBlockMasks Block(const std::uint8_t* p) const {
        TBlockMasks m = Of(p);
        m.Add(Of(p + 32), 32);
        return m;
    }

    // A text of size < 64 bytes: vectors that start at its start and end at
    // its end, of 32 bytes, 16 (in one vector), or the short load.
    __attribute__((target("avx2"))) TBlockMasks Short(const std::uint8_t* p, std::size_t size) const {
        const auto n = static_cast<unsigned>(size);
        if (n >= 32) {
            TBlockMasks m = Of(p);
            m.Add(Of(p + n - 32), n - 32);
            return m;
        }
        if (n >= 16) {
            const TBlockMasks both = Of(_mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + n - 16),
                                                            reinterpret_cast<const __m128i*>(p)));
            TBlockMasks m = both.First(16);
            m.Add(both.From(16), n - 16);
            return m;
        }
        return Of(_mm256_zextsi128_si256(LoadShort(p, size))).First(n);
    }
};

}  // namespace

__attribute__((target("avx2"))) TKernelRun CopyScanAvx2(const TCopyClasses& classes, const std::uint8_t* data, std::size_t size,
                                                       const TFieldStops& stops) {
    if (size < 2) return {};
    const TClassifier classify(classes, stops);
    TCopyScanMasks scan(stops);
    std::ptrdiff_t at = 0;
    std::size_t i = 0;
    for (; i + 64 < size; i += 64) {
        if (scan.Ends(classify.Block(data + i), false, 64, at)) break;
    }
    if (i + 64 >= size) {
        // the block with the last byte: the last 64 bytes of a longer text
        const std::size_t rest = size - i;
        const TBlockMasks last = size >= 64 ? classify.Block(data + size - 64).From(static_cast<unsigned>(64 - rest))
                                            : classify.Short(data, size);
        scan.Ends(last, true, rest, at);
    }
    return TKernelRun{static_cast<std::size_t>(static_cast<std::ptrdiff_t>(i) + at), 0, scan.Separators()};
}

}  // namespace hanzen::simd

#endif
