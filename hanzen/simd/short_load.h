// Fewer than 16 bytes into a vector, reading none past them (the text may end
// at a page's end): two loads of 8 or 4 bytes that overlap, or three single
// bytes, shifted into place; the lanes from size on are zero. Inlined: a call
// from the AVX2 kernels would pass through a legacy SSE function.
#pragma once
#if defined(__i386__) || defined(__x86_64__)

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace hanzen::simd {

__attribute__((target("sse2"), always_inline)) inline __m128i LoadShort(const std::uint8_t* p, std::size_t size) {
    std::uint64_t lo = 0, hi = 0;
    if (size >= 8) {
        std::uint64_t last = 0;
        std::memcpy(&lo, p, 8);
        std::memcpy(&last, p + size - 8, 8);
        hi = last >> 8 >> 8 * (15 - size);  // two shifts: size 8 shifts it out whole
    } else if (size >= 4) {
        std::uint32_t first = 0, last = 0;
        std::memcpy(&first, p, 4);
        std::memcpy(&last, p + size - 4, 4);
        lo = first | std::uint64_t{last} << 8 * (size - 4);
    } else if (size > 0) {
        lo = p[0] | std::uint64_t{p[size / 2]} << 8 * (size / 2) | std::uint64_t{p[size - 1]} << 8 * (size - 1);
    }
    return _mm_set_epi64x(static_cast<long long>(hi), static_cast<long long>(lo));
}

}  // namespace hanzen::simd

#endif
