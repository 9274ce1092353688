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
    TByteFind(char a, char b, char c, char d)
        : FBytes{a, b, c, d}
#if defined(__SSE2__)
          ,
          FA(_mm_set1_epi8(a)),
          FB(_mm_set1_epi8(b)),
          FC(_mm_set1_epi8(c)),
          FD(_mm_set1_epi8(d))
#endif
    {
    }

    // The first byte in [p, end) that is one of the four, or end. The bytes
    // from base (<= p) on may be read too.
    const char* Find(const char* base, const char* p, const char* end) const {
#if defined(__SSE2__)
        for (; end - p >= 16; p += 16)
            if (const unsigned m = Hits(p)) return p + __builtin_ctz(m);
        if (p == end) return end;
        if (end - base >= 16) {
            // the 16 bytes that end at end, those before p shifted out
            const unsigned m = Hits(end - 16) >> (16 - (end - p));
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
#if defined(__SSE2__)
    // A bit for each of the 16 bytes at at that is one of the four.
    unsigned Hits(const char* at) const {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i any = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, FA), _mm_cmpeq_epi8(v, FB)),
                                         _mm_or_si128(_mm_cmpeq_epi8(v, FC), _mm_cmpeq_epi8(v, FD)));
        return static_cast<unsigned>(_mm_movemask_epi8(any));
    }
    __m128i FA, FB, FC, FD;
#endif
};

}  // namespace hanzen::library
