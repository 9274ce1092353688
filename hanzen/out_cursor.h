// The output cursor of the step walks: where the next converted bytes go in
// a TOutBuffer, and the end of the room made for them.
//
// Kept in values that the loops hold in registers: no address of them
// escapes, so the stores of converted bytes cannot be taken to change them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "hanzen/out_buffer.h"

namespace hanzen {

struct TCursor {
    char* At;
    char* End;

    std::size_t Room() const { return static_cast<std::size_t>(End - At); }
};

// Room for need more bytes at the cursor, at least hint (slow path, out of line).
[[gnu::noinline]] inline TCursor MakeRoom(TOutBuffer& out, TCursor cur, std::size_t need, std::size_t hint) {
    out.CommitTo(cur.At);
    const std::size_t more = std::max(need, hint);
    char* at = out.Reserve(more);
    return TCursor{at, at + more};
}

// Copies n bytes to the cursor, which has room for them. The runs the record
// walk copies are mostly a field or a few long: up to 64 bytes go in two
// overlapping moves of a fixed size, inline, not through a call of memcpy.
[[gnu::always_inline]] inline void CopyRun(char* to, const void* from, std::size_t n) {
    const auto* src = static_cast<const char*>(from);
    if (n > 64) {
        std::memcpy(to, src, n);
    } else if (n >= 32) {
        char head[32], tail[32];
        std::memcpy(head, src, 32);
        std::memcpy(tail, src + n - 32, 32);
        std::memcpy(to, head, 32);
        std::memcpy(to + n - 32, tail, 32);
    } else if (n >= 16) {
        char head[16], tail[16];
        std::memcpy(head, src, 16);
        std::memcpy(tail, src + n - 16, 16);
        std::memcpy(to, head, 16);
        std::memcpy(to + n - 16, tail, 16);
    } else if (n >= 8) {
        char head[8], tail[8];
        std::memcpy(head, src, 8);
        std::memcpy(tail, src + n - 8, 8);
        std::memcpy(to, head, 8);
        std::memcpy(to + n - 8, tail, 8);
    } else if (n >= 4) {
        char head[4], tail[4];
        std::memcpy(head, src, 4);
        std::memcpy(tail, src + n - 4, 4);
        std::memcpy(to, head, 4);
        std::memcpy(to + n - 4, tail, 4);
    } else if (n > 0) {
        to[0] = src[0];
        to[n / 2] = src[n / 2];
        to[n - 1] = src[n - 1];
    }
}

}  // namespace hanzen
