// Where a kernel run over a record's bytes stops at a separator, and what it
// took.
//
// A record walk hands a kernel the rest of a piece of its record. The
// separator ends the current field; when the fields after it convert with
// the same tables, the kernel may go on through it (writing it as it is), up
// to Crossings separators, and stops at the next one. The kernels never take
// a separator as the trail of a lead byte: a lead byte right before a
// separator ends its field alone, so the run stops at that lead byte.
//
// A kernel never starts a character at its text's last byte, whose step may
// wait for the byte after it, unless the stops say that no byte of the
// record follows (Final): the last byte then ends its field as it would
// before a separator. A kernel may always stop earlier than it could.
#pragma once

#include <cstddef>

namespace hanzen::simd {

struct TFieldStops {
    int Separator = -1;         // the byte between fields; -1: none (a plain text)
    std::size_t Crossings = 0;  // separators the run may go through
    bool Final = false;         // no byte of the record follows the text
};

struct TKernelRun {
    std::size_t Read = 0;        // source bytes taken
    std::size_t Written = 0;     // bytes written (the copy scan writes none)
    std::size_t Separators = 0;  // separators among the bytes taken
};

}  // namespace hanzen::simd
