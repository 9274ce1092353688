// The copy scan 16 bytes at a time (SSE2: every x86-64 CPU, and the 32-bit
// Windows build).
#if defined(__i386__) || defined(__x86_64__)

#include <emmintrin.h>

#include "hanzen/simd/copy_scan.h"
#include "hanzen/simd/copy_scan_masks.h"
#include "hanzen/simd/short_load.h"

// The helpers go inline into the kernel: called, they would pass their vectors
// through memory.
#define HANZEN_SSE2_INLINE __attribute__((target("sse2"), always_inline)) inline

namespace hanzen::simd {

namespace {

// The ranges of a set as vectors: a byte v is in [lo, lo + span] when
// min(v - lo, span) == v - lo, unsigned.
struct TRanges128 {
    __m128i Lo[TByteSet::kMaxRanges];
    __m128i Span[TByteSet::kMaxRanges];
    std::size_t Count;
};

HANZEN_SSE2_INLINE TRanges128 Load(const TByteSet& set) {
    TRanges128 r;
    r.Count = set.Count;
    for (std::size_t i = 0; i < set.Count; ++i) {
        r.Lo[i] = _mm_set1_epi8(static_cast<char>(set.Lo[i]));
        r.Span[i] = _mm_set1_epi8(static_cast<char>(set.Hi[i] - set.Lo[i]));
    }
    return r;
}

HANZEN_SSE2_INLINE std::uint64_t Members(const TRanges128& r, __m128i v) {
    __m128i in = _mm_setzero_si128();
    for (std::size_t i = 0; i < r.Count; ++i) {
        const __m128i t = _mm_sub_epi8(v, r.Lo[i]);
        in = _mm_or_si128(in, _mm_cmpeq_epi8(_mm_min_epu8(t, r.Span[i]), t));
    }
    return static_cast<std::uint32_t>(_mm_movemask_epi8(in));
}

// The masks of a scan's classes, 16 bytes at a time.
struct TClassifier {
    TRanges128 Lead, Copy;
    __m128i Separator;
    std::uint64_t HasSeparator;  // all ones, or none without a separator

    HANZEN_SSE2_INLINE TClassifier(const TCopyClasses& classes, const TFieldStops& stops)
        : Lead(Load(classes.Lead())),
          Copy(Load(classes.Copy())),
          Separator(_mm_set1_epi8(static_cast<char>(stops.Separator))),
          HasSeparator(stops.Separator >= 0 ? ~std::uint64_t{0} : 0) {}

    HANZEN_SSE2_INLINE TBlockMasks Of(__m128i v) const {
        return {Members(Lead, v), Members(Copy, v),
                static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, Separator))) & HasSeparator};
    }
    HANZEN_SSE2_INLINE TBlockMasks Of(const std::uint8_t* p) const {
        return Of(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }

    // 64 bytes.
    HANZEN_SSE2_INLINE TBlockMasks Block(const std::uint8_t* p) const {
        TBlockMasks m = Of(p);
        m.Add(Of(p + 16), 16);
        m.Add(Of(p + 32), 32);
        m.Add(Of(p + 48), 48);
        return m;
    }

    // A text of size < 64 bytes: whole vectors, then one that ends at its
    // end (or the short load).
    HANZEN_SSE2_INLINE TBlockMasks Short(const std::uint8_t* p, std::size_t size) const {
        if (size < 16) return Of(LoadShort(p, size)).First(static_cast<unsigned>(size));
        TBlockMasks m;
        std::size_t k = 0;
        for (; k + 16 <= size; k += 16) m.Add(Of(p + k), static_cast<unsigned>(k));
        if (k < size) m.Add(Of(p + size - 16), static_cast<unsigned>(size - 16));
        return m;
    }
};

}  // namespace

__attribute__((target("sse2"))) TKernelRun CopyScanSse2(const TCopyClasses& classes, const std::uint8_t* data, std::size_t size,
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

#undef HANZEN_SSE2_INLINE

#endif
