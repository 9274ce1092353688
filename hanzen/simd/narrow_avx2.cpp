// The narrowing kernel 64 bytes at a time (AVX2, x86-64 only).
//
// A block is classified as the copy scan classifies it (the run's classes are
// copy classes), which finds where the run ends. Its bytes up to there are
// written with 32-byte stores; where the masks show a partial lead starting a
// character, its pair is looked up, and when it narrows, its text is written
// in its place and the bytes between such pairs are copied piece by piece.
// Most blocks hold no partial lead, and those that do hold a few (one name in
// five has its digits and parentheses narrowed), so the pairs are looked up
// one by one rather than by vector. Nothing is set up per call beyond the
// copy scan's own classes: runs are a few fields long.
#if defined(__x86_64__)

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "hanzen/simd/copy_scan_classify_avx2.h"
#include "hanzen/simd/narrow.h"

namespace hanzen::simd {

namespace {

using avx2::TClassifier;

constexpr std::size_t kBlock = 64;
constexpr std::size_t kProbe = 32;  // the first block of a run
constexpr std::size_t kTail = 2 * kBlock;  // the text's last bytes the output is copied from a copy of

HANZEN_AVX2_INLINE void Copy32(char* d, const std::uint8_t* s) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)));
}

// Copies n <= 64 bytes from src to dst, reading no byte past src + n unless
// wide (64 bytes readable from src); may write up to dst + 64.
HANZEN_AVX2_INLINE void CopyFew(char* dst, const std::uint8_t* src, std::size_t n, bool wide) {
    if (wide) {
        Copy32(dst, src);
        Copy32(dst + 32, src + 32);
    } else if (n >= 32) {
        Copy32(dst, src);
        Copy32(dst + n - 32, src + n - 32);
    } else if (n >= 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_loadu_si128(reinterpret_cast<const __m128i*>(src)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + n - 16),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + n - 16)));
    } else if (n >= 8) {
        std::uint64_t first, last;
        std::memcpy(&first, src, 8);
        std::memcpy(&last, src + n - 8, 8);
        std::memcpy(dst, &first, 8);
        std::memcpy(dst + n - 8, &last, 8);
    } else if (n >= 4) {
        std::uint32_t first, last;
        std::memcpy(&first, src, 4);
        std::memcpy(&last, src + n - 4, 4);
        std::memcpy(dst, &first, 4);
        std::memcpy(dst + n - 4, &last, 4);
    } else if (n > 0) {
        dst[0] = static_cast<char>(src[0]);
        dst[n / 2] = static_cast<char>(src[n / 2]);
        dst[n - 1] = static_cast<char>(src[n - 1]);
    }
}

// The output so far: the source bytes before Src are written, up to At.
// The pieces between narrowed pairs are copied with two 32-byte moves each,
// not moves of a length that varies from piece to piece (their branches
// mispredict): those of the text's last kTail bytes from a copy of them with
// room after it (Tail, of the bytes from TailStart on).
struct TWriter {
    char* At;
    const std::uint8_t* Src;
    const std::uint8_t* TailStart;
    const std::uint8_t* Tail;

    HANZEN_AVX2_INLINE void CopyTo(const std::uint8_t* to) {
        const std::uint8_t* from = Src >= TailStart ? Tail + (Src - TailStart) : Src;
        const auto n = static_cast<std::size_t>(to - Src);
        CopyFew(At, from, n, true);
        At += n;
        Src = to;
    }

    // The run's bytes of the block at p up to p + len (len <= 64); pairs: the
    // partial leads that start its characters (no separator among them).
    HANZEN_AVX2_INLINE void Block(const TNarrowClasses& c, int separator, const std::uint8_t* p, std::uint64_t pairs,
                                  std::size_t len) {
        if (len < kBlock) pairs &= (std::uint64_t{1} << len) - 1;
        for (; pairs != 0; pairs &= pairs - 1) {
            const std::uint8_t* q = p + __builtin_ctzll(pairs);
            // (a separator after the block's last byte ends the run there,
            // as the next block finds)
            const std::uint32_t text = c.Packed(q[0], q[1]);
            if (text == 0 || q[1] == separator) continue;
            CopyTo(q);
            const auto bytes = static_cast<std::uint16_t>(text);
            std::memcpy(At, &bytes, 2);
            At += text >> 16 & 0xFF;
            Src = q + 2;
        }
        if (Src < p + len) CopyTo(p + len);
    }
};

template <std::size_t kPartials>
__attribute__((target("avx2"))) TKernelRun Run(const TNarrowClasses& c, const std::uint8_t* data, std::size_t size,
                                               const TFieldStops& stops, char* out) {
    const TClassifier<kPartials> classify(c.Run(), stops);
    TCopyScanMasks scan(stops);
    alignas(32) std::uint8_t tail[kTail + kBlock];  // the text's last bytes, with room after them
    const std::size_t tailSize = std::min(size, kTail);
    TWriter w{out, data, data + size - tailSize, tail};
    if (tailSize >= kBlock) {
        CopyFew(reinterpret_cast<char*>(tail), w.TailStart, kBlock, true);
        CopyFew(reinterpret_cast<char*>(tail) + tailSize - kBlock, w.TailStart + tailSize - kBlock, kBlock, true);
    } else {
        CopyFew(reinterpret_cast<char*>(tail), w.TailStart, tailSize, false);
    }
    std::ptrdiff_t at = 0;
    std::size_t i = 0;
    TBlockMasks m;
    if (size > kProbe) {
        // The first 32 bytes alone, as the upper half of a block whose lower
        // half is copied bytes: most runs end in them.
        const TBlockMasks first = classify.Of(data);
        const std::uint64_t low = (std::uint64_t{1} << kProbe) - 1;
        m = TBlockMasks{first.Lead << kProbe, first.Copy << kProbe | low, first.Separator << kProbe,
                        first.Pair << kProbe};
        const bool ends = scan.Ends(m, false, kBlock, at);
        const std::uint64_t pairs = first.Pair & ~first.Separator & ~(scan.Trails() >> kProbe);
        if (ends) {
            at -= static_cast<std::ptrdiff_t>(kProbe);
            w.Block(c, stops.Separator, data, pairs, static_cast<std::size_t>(at));
            return TKernelRun{static_cast<std::size_t>(at), static_cast<std::size_t>(w.At - out), scan.Separators()};
        }
        w.Block(c, stops.Separator, data, pairs, kProbe);
        i = kProbe;
    }
    for (;; i += kBlock) {
        if (i + kBlock < size) {
            m = classify.Of(data + i);
            m.Add(classify.Of(data + i + kProbe), kProbe);
            if (scan.Ends(m, false, kBlock, at)) break;
            w.Block(c, stops.Separator, data + i, m.Pair & ~m.Separator & ~scan.Trails(), kBlock);
            continue;
        }
        // the block with the last byte: the last 64 bytes of a longer text
        const std::size_t rest = size - i;
        // (a shorter text than a block has fewer than 32 bytes left, or 32 at
        // most from its start: Short needs no first 32 bytes of its own)
        m = size >= kBlock ? classify.LastBlock(data + size - kBlock).From(static_cast<unsigned>(kBlock - rest))
                           : classify.Short(data + i, rest, TBlockMasks{});
        scan.Ends(m, true, rest, at);
        break;
    }
    if (at < 0) {
        // the run ends at the previous block's last byte, a lead copied alone
        return TKernelRun{i - 1, static_cast<std::size_t>(w.At - 1 - out), scan.Separators()};
    }
    w.Block(c, stops.Separator, data + i, m.Pair & ~m.Separator & ~scan.Trails(), static_cast<std::size_t>(at));
    return TKernelRun{i + static_cast<std::size_t>(at), static_cast<std::size_t>(w.At - out), scan.Separators()};
}

}  // namespace

__attribute__((target("avx2"))) TKernelRun NarrowAvx2(const TNarrowClasses& classes, const std::uint8_t* data,
                                                     std::size_t size, const TFieldStops& stops, char* out) {
    if (size < (stops.Final ? 1u : 2u)) return {};
    static_assert(TCopyClasses::kMaxPartialLeads == 4, "a kernel for each count");
    switch (classes.Run().PartialCount()) {
        case 0: return Run<0>(classes, data, size, stops, out);
        case 1: return Run<1>(classes, data, size, stops, out);
        case 2: return Run<2>(classes, data, size, stops, out);
        case 3: return Run<3>(classes, data, size, stops, out);
        default: return Run<4>(classes, data, size, stops, out);
    }
}

}  // namespace hanzen::simd

#undef HANZEN_AVX2_INLINE

#endif
