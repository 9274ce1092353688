// The output of the vector narrowing kernel, block after block: the run's
// bytes with each narrowed pair's text in its place. The pieces between
// narrowed pairs are copied with moves of 64 bytes, not of a length that
// varies from piece to piece (their branches mispredict); the text's last
// kTail bytes are copied from a copy of them with room after it, so that no
// move reads past the text. The moves are memcpy of fixed sizes, which the
// compiler turns into the vector moves of the kernel they are inlined into
// (any kernel may use the writer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "hanzen/out_cursor.h"
#include "hanzen/simd/narrow.h"

#define HANZEN_NARROW_INLINE __attribute__((always_inline)) inline

namespace hanzen::simd::narrow {

constexpr std::size_t kBlock = 64;
constexpr std::size_t kTail = 2 * kBlock;

// The source bytes before Src are written, up to At.
class TWriter {
public:
    // tail: room for kTail + kBlock bytes, which the writer fills.
    HANZEN_NARROW_INLINE TWriter(const std::uint8_t* data, std::size_t size, char* out, std::uint8_t* tail)
        : At(out), Src(data), TailStart(data + size - (size < kTail ? size : kTail)), Tail(tail) {
        const auto n = static_cast<std::size_t>(data + size - TailStart);
        if (n >= kBlock) {
            std::memcpy(tail, TailStart, kBlock);
            std::memcpy(tail + n - kBlock, TailStart + n - kBlock, kBlock);
        } else {
            CopyRun(reinterpret_cast<char*>(tail), TailStart, n);
        }
    }

    char* At;

    // The run's bytes of the block at p up to p + len (len <= 64); pairs: the
    // partial leads that start its characters (no separator among them).
    HANZEN_NARROW_INLINE void Block(const TNarrowClasses& c, int separator, const std::uint8_t* p, std::uint64_t pairs,
                                    std::size_t len) {
        if (len < kBlock) pairs &= (std::uint64_t{1} << len) - 1;
        for (; pairs != 0; pairs &= pairs - 1) {
            const std::uint8_t* q = p + __builtin_ctzll(pairs);
            // (a separator after the block's last byte ends the run there,
            // as the next block finds)
            if (q[1] == separator) continue;
            // copied pairs too: a branch on which mispredicts more than
            // their moves cost
            const std::uint32_t text = c.Packed(q[0], q[1]);
            CopyTo(q);
            const auto bytes = static_cast<std::uint16_t>(text);
            std::memcpy(At, &bytes, 2);
            At += text >> 16 & 0xFF;
            Src = q + 2;
        }
        if (Src < p + len) CopyTo(p + len);
    }

private:
    HANZEN_NARROW_INLINE void CopyTo(const std::uint8_t* to) {
        const std::uint8_t* from = Src >= TailStart ? Tail + (Src - TailStart) : Src;
        std::memcpy(At, from, kBlock);  // (the room after a run's output allows it)
        At += to - Src;
        Src = to;
    }

    const std::uint8_t* Src;
    const std::uint8_t* TailStart;  // where the copy in Tail starts
    const std::uint8_t* Tail;
};

}  // namespace hanzen::simd::narrow

#undef HANZEN_NARROW_INLINE
