// The output cursor of the step walks: where the next converted bytes go in
// a TOutBuffer, and the end of the room made for them.
//
// Kept in values that the loops hold in registers: no address of them
// escapes, so the stores of converted bytes cannot be taken to change them.
#pragma once

#include <algorithm>
#include <cstddef>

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

}  // namespace hanzen
