// The first of four bytes in a short range: where a field of the quoted mode
// ends (its separator, a quote, CR or LF). Fields are a few bytes long, so a
// call of memchr for each byte would cost more than the search; this one
// tests 16 bytes at a time with SSE2 where the build has it, and the last
// bytes of a range with one more load that ends at the range's end.
#pragma once

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace hanzen::library {

class TByteFind {
public:
    TByteFind(char a, char b, char c, char d) : FBytes{a, b, c, d} {}

    // The first byte in [p, end) that is one of the four, or end. The bytes
    // from base (<= p) on may be read too.
    const char* Find(const char* base, const char* p, const char* end) const {
#if defined(__SSE2__)
        const __m128i a = _mm_set1_epi8(FBytes[0]);
        const __m128i b = _mm_set1_epi8(FBytes[1]);
        const __m128i c = _mm_set1_epi8(FBytes[2]);
        const __m128i d = _mm_set1_epi8(FBytes[3]);
        auto hits = [&](const char* at) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            const __m128i any = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, a), _mm_cmpeq_epi8(v, b)),
                                             _mm_or_si128(_mm_cmpeq_epi8(v, c), _mm_cmpeq_epi8(v, d)));
            return static_cast<unsigned>(_mm_movemask_epi8(any));
        };
        for (; end - p >= 16; p += 16)
            if (const unsigned m = hits(p)) return p + __builtin_ctz(m);
        if (p == end) return end;
        if (end - base >= 16) {
            // the 16 bytes that end at end, those before p shifted out
            const unsigned m = hits(end - 16) >> (16 - (end - p));
            return m != 0 ? p + __builtin_ctz(m) : end;
        }
#else
        (void)base;
#endif
        return FindScalar(p, end);
    }

    // The reference: one byte at a time.
    const char* FindScalar(const char* p, const char* end) const {
        for (; p < end; ++p)
            if (*p == FBytes[0] || *p == FBytes[1] || *p == FBytes[2] || *p == FBytes[3]) return p;
        return end;
    }

private:
    char FBytes[4];
};

}  // namespace hanzen::library
