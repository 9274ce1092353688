// The widening kernel: the run of characters at the start of a text that a
// step table turns into one or two bytes each, taking a sound mark after a
// kana with it where the table joins them. Half-width katakana widened to
// full width (every byte changes, and about one in ten is a mark), ASCII
// widened to full-width letters and digits, and the bytes copied between
// them, go 32 bytes at a time through the vector kernel.
//
// The classes cover a window of 64 byte values, [Base, Base + 64), chosen
// where the table changes most bytes; in it each byte has its text's bytes
// looked up by its offset (what a byte shuffle does 16 values at a time).
// Outside the window only the bytes copied alone belong to the run. A member
// byte's text does not depend on the byte after it, except that a 0xDE
// (0xDF) after a byte marked JoinsVoiced (JoinsSemiVoiced) is taken with it,
// the text then being First and Second plus Voiced (SemiVoiced). 0xDE and
// 0xDF are never joined to a mark after them, so a mark is taken by the byte
// before it or stands alone.
//
// Like the copy scan, the run takes whole characters from the first byte on,
// never starting one at the last byte, and a separator alone as long as the
// stops allow (field_stops.h; the separator is neither 0xDE nor 0xDF). The
// vector kernels are compared with WidenScalar, the reference, on every path.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hanzen/simd/byte_set.h"
#include "hanzen/simd/field_stops.h"

namespace hanzen::simd {

struct TWidenClasses {
    static constexpr std::size_t kWindow = 64;
    enum : std::uint8_t {
        kMember = 1,           // the byte belongs to the run
        kTwoBytes = 2,         // its text is First, Second (else First alone)
        kJoinsVoiced = 4,      // a 0xDE after it is taken with it
        kJoinsSemiVoiced = 8,  // a 0xDF after it is taken with it
    };
    std::uint8_t Base = 0;  // a multiple of 16
    // Of each window byte b, at b - Base:
    std::uint8_t Flags[kWindow] = {};
    std::uint8_t First[kWindow] = {};
    std::uint8_t Second[kWindow] = {};
    std::uint8_t Voiced[kWindow] = {};      // added to Second when a 0xDE is taken
    std::uint8_t SemiVoiced[kWindow] = {};  // added to Second when a 0xDF is taken
    TByteSet Copy;  // outside the window: the bytes copied alone
};

// out has room for 2 * size + 64 bytes (the vector kernels store whole
// blocks past what they keep).
TKernelRun WidenScalar(const TWidenClasses& classes, const std::uint8_t* data, std::size_t size,
                       const TFieldStops& stops, char* out);
#if defined(__x86_64__)
TKernelRun WidenAvx2(const TWidenClasses& classes, const std::uint8_t* data, std::size_t size,
                     const TFieldStops& stops, char* out);
#endif

// Room a kernel run over size bytes needs at out.
constexpr std::size_t WidenRoom(std::size_t size) { return 2 * size + 64; }

}  // namespace hanzen::simd
