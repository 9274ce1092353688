// The line copy 64 bytes a step in four 16-byte vectors (SSE2: every x86-64
// CPU, and the 32-bit Windows build).
#if defined(__i386__) || defined(__x86_64__)

#include <emmintrin.h>

#include "hanzen/simd/line_copy.h"

namespace hanzen::simd {

__attribute__((target("sse2"))) std::size_t LineCopySse2(const char* data, std::size_t size, char* out,
                                                        TLineEndStops stops) {
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    std::size_t i = 0;
    bool crBefore = false;
    // Whole blocks with a byte after them, for the LF of a CR LF.
    while (i + 64 < size) {
        std::uint64_t crMask = 0, lfMask = 0;
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 16 * k));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 16 * k), v);
            crMask |= std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)))} << (16 * k);
            lfMask |= std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)))} << (16 * k);
        }
        const std::uint64_t stop = LineStops(crMask, lfMask, data[i + 64] == '\n', crBefore, stops);
        if (stop != 0) return i + static_cast<std::size_t>(__builtin_ctzll(stop));
        crBefore = crMask >> 63 != 0;
        i += 64;
    }
    // The reference takes the byte before its first for no CR: it starts at
    // a CR that ends the last block instead (kept, so followed by its LF).
    if (crBefore) --i;
    return i + LineCopyScalar(data + i, size - i, out + i, stops);
}

}  // namespace hanzen::simd

#endif
