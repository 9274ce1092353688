// The line copy: the bytes of a source whose records come out as they went
// in, copied to the output up to the first line end that the copy cannot
// keep as it is, 32 (AVX2) or 16 (SSE2) bytes at a time.
//
// What stops the copy (TLineEndStops) follows the line end written:
//   KeepCrLf    a CR followed by LF is kept, so only a CR that is not stops
//               (one at the last byte too: its LF may come next);
//               otherwise every CR stops;
//   LoneLfStops an LF that does not follow a CR stops; the byte before the
//               first byte is taken to be no CR (the caller has dealt with an
//               LF that ends a CR LF split between pieces).
// Every other byte is copied. The kernels write whole blocks, so out must
// have room for size bytes; only the bytes before the stop count. The tests
// check the vector kernels against LineCopyScalar, the reference, on every
// path.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hanzen::simd {

struct TLineEndStops {
    bool KeepCrLf = true;
    bool LoneLfStops = false;
};

// Copies data up to the first stop; returns how many bytes it copied (size
// when nothing stops it).
std::size_t LineCopyScalar(const char* data, std::size_t size, char* out, TLineEndStops stops);
#if defined(__i386__) || defined(__x86_64__)
std::size_t LineCopySse2(const char* data, std::size_t size, char* out, TLineEndStops stops);
#endif
#if defined(__x86_64__)
std::size_t LineCopyAvx2(const char* data, std::size_t size, char* out, TLineEndStops stops);
#endif

// The stops among 64 bytes, from their masks of CRs and LFs (bit i: byte
// i), whether the byte after them is an LF and whether the byte before them
// is a CR.
inline std::uint64_t LineStops(std::uint64_t cr, std::uint64_t lf, bool lfAfter, bool crBefore,
                               TLineEndStops stops) {
    std::uint64_t result = cr;
    if (stops.KeepCrLf) result &= ~(lf >> 1 | static_cast<std::uint64_t>(lfAfter) << 63);
    if (stops.LoneLfStops) result |= lf & ~(cr << 1 | static_cast<std::uint64_t>(crBefore));
    return result;
}

}  // namespace hanzen::simd
