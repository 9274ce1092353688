// The line copy 64 bytes a step in two 32-byte vectors (AVX2, x86-64 only).
#if defined(__x86_64__)

#include <immintrin.h>

#include "hanzen/simd/line_copy.h"

namespace hanzen::simd {

__attribute__((target("avx2"))) std::size_t LineCopyAvx2(const char* data, std::size_t size, char* out,
                                                        TLineEndStops stops) {
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i lf = _mm256_set1_epi8('\n');
    std::size_t i = 0;
    bool crBefore = false;
    // Whole blocks with a byte after them, for the LF of a CR LF.
    while (i + 64 < size) {
        const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
        const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), lo);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i + 32), hi);
        const std::uint64_t crMask = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lo, cr))) |
                                     std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hi, cr)))} << 32;
        const std::uint64_t lfMask = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lo, lf))) |
                                     std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hi, lf)))} << 32;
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
