// The copy scan's classification of a block, 32 bytes at a time (AVX2,
// x86-64 only), for the kernels whose runs are made of the copy scan's
// characters: the copy scan itself and the narrowing kernel. Its classes are
// tested with byte shuffles on nibble rows, a few instructions whatever the
// sets' ranges.
#pragma once
#if defined(__x86_64__)

#include <immintrin.h>

#include "hanzen/simd/copy_scan.h"
#include "hanzen/simd/copy_scan_masks.h"
#include "hanzen/simd/short_load.h"

// The helpers go inline into the kernel: called, they would pass their vectors
// through memory.
#define HANZEN_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace hanzen::simd::avx2 {

// A set's membership from its nibble rows: the row of the byte's low nibble
// (the shuffle gives 0 for an index with its top bit set, which picks the
// half), tested at the bit of its high nibble.
HANZEN_AVX2_INLINE __m256i RowsOf(const TCopyClasses::TNibbleRows& rows, int half) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows.Rows[half])));
}

HANZEN_AVX2_INLINE std::uint64_t Members(__m256i rowsLow, __m256i rowsHigh, __m256i low, __m256i high,
                                                      __m256i bit) {
    const __m256i row = _mm256_or_si256(_mm256_shuffle_epi8(rowsLow, low), _mm256_shuffle_epi8(rowsHigh, high));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(row, bit), bit)));
}

// The masks of a scan's classes, 32 bytes at a time, for classes of
// kPartials partial leads: a compare per partial lead, its trails tested
// with the same shuffles on the bytes one further on (next), so that the
// answer lands on the lead's position.
template <std::size_t kPartials>
struct TClassifier {
    __m256i LeadLow, LeadHigh, CopyLow, CopyHigh;
    __m256i Separator;
    std::uint64_t HasSeparator;  // all ones, or none without a separator
    __m256i PartialLead[kPartials + 1], TrailLow[kPartials + 1], TrailHigh[kPartials + 1];

    HANZEN_AVX2_INLINE TClassifier(const TCopyClasses& classes, const TFieldStops& stops)
        : LeadLow(RowsOf(classes.LeadRows(), 0)),
          LeadHigh(RowsOf(classes.LeadRows(), 1)),
          CopyLow(RowsOf(classes.CopyRows(), 0)),
          CopyHigh(RowsOf(classes.CopyRows(), 1)),
          Separator(_mm256_set1_epi8(static_cast<char>(stops.Separator))),
          HasSeparator(stops.Separator >= 0 ? ~std::uint64_t{0} : 0) {
        for (std::size_t k = 0; k < kPartials; ++k) {
            PartialLead[k] = _mm256_set1_epi8(static_cast<char>(classes.Partial(k).Lead));
            TrailLow[k] = RowsOf(classes.TrailRows(k), 0);
            TrailHigh[k] = RowsOf(classes.TrailRows(k), 1);
        }
    }

    // The indexes of each byte's rows, and the bit of its high nibble.
    struct TNibbles {
        __m256i Low, High, Bit;
    };
    HANZEN_AVX2_INLINE static TNibbles NibblesOf(__m256i v) {
        const __m256i bits = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128,  //
                                              1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
        // the shuffle reads an index's low nibble, and gives 0 when its top bit is set
        const __m256i low = v;                                                                // byte < 0x80
        const __m256i high = _mm256_xor_si256(v, _mm256_set1_epi8(static_cast<char>(0x80)));  // byte >= 0x80
        const __m256i bit = _mm256_shuffle_epi8(bits, _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0F)));
        return {low, high, bit};
    }

    // next: the bytes one further on (any value at the text's last byte).
    HANZEN_AVX2_INLINE TBlockMasks Of(__m256i v, __m256i next) const {
        const TNibbles n = NibblesOf(v);
        TBlockMasks m{Members(LeadLow, LeadHigh, n.Low, n.High, n.Bit), Members(CopyLow, CopyHigh, n.Low, n.High, n.Bit),
                      static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, Separator))) & HasSeparator};
        if (kPartials > 0) {
            // the trail row of the partial lead each byte is (none: 0), at the next byte
            const TNibbles t = NibblesOf(next);
            __m256i row = _mm256_setzero_si256();
            for (std::size_t k = 0; k < kPartials; ++k) {
                const __m256i trails =
                    _mm256_or_si256(_mm256_shuffle_epi8(TrailLow[k], t.Low), _mm256_shuffle_epi8(TrailHigh[k], t.High));
                row = _mm256_or_si256(row, _mm256_and_si256(_mm256_cmpeq_epi8(v, PartialLead[k]), trails));
            }
            m.Pair = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(row, t.Bit), t.Bit)));
        }
        return m;
    }
    // 32 bytes with at least one after them.
    HANZEN_AVX2_INLINE TBlockMasks Of(const std::uint8_t* p) const {
        return Of(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                  kPartials > 0 ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1)) : _mm256_setzero_si256());
    }
    // 32 bytes that end the text: the bytes one further on shifted in.
    HANZEN_AVX2_INLINE TBlockMasks OfLast(__m256i v) const {
        return Of(v, kPartials > 0 ? _mm256_alignr_epi8(_mm256_permute2x128_si256(v, v, 0x81), v, 1) : v);
    }
    HANZEN_AVX2_INLINE TBlockMasks OfLast(const std::uint8_t* p) const {
        return OfLast(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
    }

    // The text's last 64 bytes.
    HANZEN_AVX2_INLINE TBlockMasks LastBlock(const std::uint8_t* p) const {
        TBlockMasks m = Of(p);
        m.Add(OfLast(p + 32), 32);
        return m;
    }

    // A text of size < 64 bytes: vectors that start at its start and end at
    // its end, of 32 bytes, 16 (in one vector), or the short load.
    // head: Of(p) when size > 32.
    HANZEN_AVX2_INLINE TBlockMasks Short(const std::uint8_t* p, std::size_t size, const TBlockMasks& head) const {
        const auto n = static_cast<unsigned>(size);
        if (n >= 32) {
            TBlockMasks m = n > 32 ? head : OfLast(p);
            m.Add(OfLast(p + n - 32), n - 32);
            return m;
        }
        if (n >= 16) {
            const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16));
            const __m128i firstNext =
                n > 16 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1)) : _mm_srli_si128(first, 1);
            const TBlockMasks both =
                Of(_mm256_setr_m128i(first, last), _mm256_setr_m128i(firstNext, _mm_srli_si128(last, 1)));
            TBlockMasks m = both.First(16);
            m.Add(both.From(16), n - 16);
            return m;
        }
        const __m128i v = LoadShort(p, size);
        return Of(_mm256_zextsi128_si256(v), _mm256_zextsi128_si256(_mm_srli_si128(v, 1))).First(n);
    }

    // A text of 1 to 32 bytes in one vector, the bytes from size on zero:
    // the last 16 bytes shifted into place by a byte shuffle, or the short
    // load. Its masks have bits from size on (TCopyScanMasks takes them).
    HANZEN_AVX2_INLINE TBlockMasks UpTo32(const std::uint8_t* p, std::size_t size) const {
        __m256i v;
        if (size >= 16) {
            // lane i of the second half: byte 16 + i, from the last 16 bytes
            // at i + 32 - size (an index with its top bit set gives 0)
            alignas(16) static constexpr std::uint8_t kIntoPlace[32] = {
                0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12,   13,   14,   15,
                0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
            const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + size - 16));
            const __m128i place = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kIntoPlace + 32 - size));
            v = _mm256_setr_m128i(first, _mm_shuffle_epi8(last, place));
        } else {
            v = _mm256_zextsi128_si256(LoadShort(p, size));
        }
        return OfLast(v);
    }
};

}  // namespace hanzen::simd::avx2

#endif
