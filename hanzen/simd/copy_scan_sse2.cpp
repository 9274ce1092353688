// The copy scan 16 bytes at a time (SSE2: every x86-64 CPU, and the 32-bit
// Windows build). SSE2 has no byte shuffle to look a trail up in a partial
// lead's set: the bytes equal to a partial lead are found with a compare,
// and each one's trail is then tested one at a time (ResolvePairs).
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

// Whether each byte of v is in one of the ranges: (int8)(v - Bias) < Limit.
HANZEN_SSE2_INLINE std::uint64_t Members(const TCopyClasses::TRangeCompares& r, __m128i v) {
    __m128i in = _mm_setzero_si128();
    for (std::size_t i = 0; i < r.Count; ++i) {
        const __m128i t = _mm_sub_epi8(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(r.Bias[i])));
        in = _mm_or_si128(in, _mm_cmpgt_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(r.Limit[i])), t));
    }
    return static_cast<std::uint32_t>(_mm_movemask_epi8(in));
}

// The masks of a scan's classes, 16 bytes at a time; Pair holds the bytes
// equal to a partial lead until ResolvePairs tests their trails.
struct TClassifier {
    const TCopyClasses::TRangeCompares& Lead;
    const TCopyClasses::TRangeCompares& Copy;
    __m128i Separator;
    std::uint64_t HasSeparator;  // all ones, or none without a separator
    __m128i PartialLead[TCopyClasses::kMaxPartialLeads];
    std::size_t Partials;

    HANZEN_SSE2_INLINE TClassifier(const TCopyClasses& classes, const TFieldStops& stops)
        : Lead(classes.LeadRanges()),
          Copy(classes.CopyRanges()),
          Separator(_mm_set1_epi8(static_cast<char>(stops.Separator))),
          HasSeparator(stops.Separator >= 0 ? ~std::uint64_t{0} : 0),
          Partials(classes.PartialCount()) {
        for (std::size_t k = 0; k < Partials; ++k) PartialLead[k] = _mm_set1_epi8(static_cast<char>(classes.Partial(k).Lead));
    }

    HANZEN_SSE2_INLINE TBlockMasks Of(__m128i v) const {
        __m128i partial = _mm_setzero_si128();
        for (std::size_t k = 0; k < Partials; ++k) partial = _mm_or_si128(partial, _mm_cmpeq_epi8(v, PartialLead[k]));
        return {Members(Lead, v), Members(Copy, v),
                static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, Separator))) & HasSeparator,
                static_cast<std::uint32_t>(_mm_movemask_epi8(partial))};
    }
    HANZEN_SSE2_INLINE TBlockMasks Of(const std::uint8_t* p) const {
        return Of(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    }

    // The first 32 bytes.
    HANZEN_SSE2_INLINE TBlockMasks Head(const std::uint8_t* p) const {
        TBlockMasks m = Of(p);
        m.Add(Of(p + 16), 16);
        return m;
    }
    // 64 bytes, the first 32 of them known.
    HANZEN_SSE2_INLINE TBlockMasks Block(const std::uint8_t* p, TBlockMasks head) const {
        head.Add(Of(p + 32), 32);
        head.Add(Of(p + 48), 48);
        return head;
    }
    HANZEN_SSE2_INLINE TBlockMasks Block(const std::uint8_t* p) const { return Block(p, Head(p)); }

    // A text of size < 64 bytes, its first known bytes in m: whole vectors,
    // then one that ends at its end (or the short load).
    HANZEN_SSE2_INLINE TBlockMasks Short(const std::uint8_t* p, std::size_t size, TBlockMasks m = {},
                                         std::size_t known = 0) const {
        if (size < 16) return Of(LoadShort(p, size)).First(static_cast<unsigned>(size));
        std::size_t k = known;
        for (; k + 16 <= size; k += 16) m.Add(Of(p + k), static_cast<unsigned>(k));
        if (k < size) m.Add(Of(p + size - 16), static_cast<unsigned>(size - 16));
        return m;
    }
};

// Tests the bytes of m.Pair in test, each equal to a partial lead (bit i:
// p[i], followed by p[i + 1]), keeping those followed by one of their
// trails; the others (tested before, or the text's last byte) stay as they are.
HANZEN_SSE2_INLINE void ResolvePairs(const TCopyClasses& classes, TBlockMasks& m, const std::uint8_t* p, std::uint64_t test) {
    for (std::uint64_t candidates = m.Pair & test; candidates != 0; candidates &= candidates - 1) {
        const auto i = static_cast<unsigned>(__builtin_ctzll(candidates));
        if (!classes.CopiesPartialPair(p[i], p[i + 1])) m.Pair &= ~(std::uint64_t{1} << i);
    }
}

}  // namespace

__attribute__((target("sse2"))) TKernelRun CopyScanSse2(const TCopyClasses& classes, const std::uint8_t* data, std::size_t size,
                                                       const TFieldStops& stops) {
    if (size < (stops.Final ? 1u : 2u)) return {};
    constexpr std::uint64_t kHead = 0xFFFFFFFFu;  // the bits of the first 32 bytes
    const TClassifier classify(classes, stops);
    TCopyScanMasks scan(stops);
    std::ptrdiff_t at = 0;
    TBlockMasks head;
    if (size > 32) {
        // Most runs between separators end in the first 32 bytes, and are
        // found from them alone (as if the bytes after them were stops): no
        // rule at a byte looks past the byte after it, so those bytes could
        // only add an end at the 32nd byte, never one before an end found.
        head = classify.Head(data);
        ResolvePairs(classes, head, data, kHead);  // each of the 32 bytes has one after it
        TCopyScanMasks trial = scan;
        if (trial.Ends(head, false, 64, at) && at < 32) return TKernelRun{static_cast<std::size_t>(at), 0, trial.Separators()};
    }
    std::size_t i = 0;
    for (; i + 64 < size; i += 64) {
        TBlockMasks m = i == 0 ? classify.Block(data, head) : classify.Block(data + i);
        ResolvePairs(classes, m, data + i, i == 0 ? ~kHead : ~std::uint64_t{0});
        if (scan.Ends(m, false, 64, at)) break;
    }
    if (i + 64 >= size) {
        // the block with the last byte: the last 64 bytes of a longer text
        const std::size_t rest = size - i;
        TBlockMasks last;
        if (size < 64) {
            last = size > 32 ? classify.Short(data, size, head, 32) : classify.Short(data, size);
        } else {
            last = (size == 64 ? classify.Block(data, head) : classify.Block(data + size - 64)).From(static_cast<unsigned>(64 - rest));
        }
        // all but the last byte, and but the head's bytes when they were tested
        const std::uint64_t followed = (std::uint64_t{1} << (rest - 1)) - 1;
        ResolvePairs(classes, last, data + i, i == 0 && size > 32 ? followed & ~kHead : followed);
        scan.Ends(last, true, rest, at);
    }
    return TKernelRun{static_cast<std::size_t>(static_cast<std::ptrdiff_t>(i) + at), 0, scan.Separators()};
}

}  // namespace hanzen::simd

#undef HANZEN_SSE2_INLINE

#endif
