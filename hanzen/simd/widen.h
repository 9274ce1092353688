// The widening kernel: the run of characters at the start of a text that a
// step table turns into one or two bytes each, taking a sound mark after a
// kana with it where the table joins them. Half-width katakana widened to
// full width (every byte changes, and about one in ten is a mark), ASCII
// widened to full-width letters and digits, and the bytes copied between
// them, go 32 bytes at a time through the vector kernel.
//
// The classes cover a window of 64 byte values, [Base, Base + 64), where the
// table changes most bytes, and maybe a second of 32, [Base, Base + 32): a
// column of kana readings that also widens ASCII has the kana in the first
// and the space, digits, parentheses and hyphens of its readings in the
// second, so that a reading with them is one run (a second window of 64
// would cost a block of kana half as much again, for the capitals that
// readings do not hold). In a window each byte has its text's bytes looked
// up by its offset (what a byte shuffle does 16 values at a time); a byte in
// both windows is the first's. Outside the windows only the bytes copied
// alone belong to the run. A member byte's text does not depend on the byte
// after it, except that, when TakesMarks, a 0xDE (0xDF) after a byte of the
// first window marked JoinsVoiced (JoinsSemiVoiced) is taken with it, the
// text then being First and Second plus Voiced (SemiVoiced). The second
// window's join flags are not read, and 0xDE and 0xDF are never joined to a
// mark after them, so a mark is taken by the byte before it or stands alone.
//
// Like the copy scan, the run takes whole characters from the first byte on,
// never starting one at the last byte unless the stops are Final (then the
// last byte, taking nothing after it, is taken when it belongs to the run),
// and a separator alone as long as the stops allow (field_stops.h; the
// separator is neither 0xDE nor 0xDF). The vector kernels are compared with
// WidenScalar, the reference, on every path.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hanzen/simd/byte_set.h"
#include "hanzen/simd/field_stops.h"

namespace hanzen::simd {

struct TWidenClasses {
    static constexpr std::size_t kWindow = 64;
    static constexpr std::size_t kSecondWindow = 32;  // the second window's values (its tables' first entries)
    enum : std::uint8_t {
        kMember = 1,           // the byte belongs to the run
        kTwoBytes = 2,         // its text is First, Second (else First alone)
        kJoinsVoiced = 4,      // a 0xDE after it is taken with it
        kJoinsSemiVoiced = 8,  // a 0xDF after it is taken with it
    };
    struct TWindow {
        std::uint8_t Base = 0;  // a multiple of 16
        // Of each window byte b, at b - Base:
        std::uint8_t Flags[kWindow] = {};
        std::uint8_t First[kWindow] = {};
        std::uint8_t Second[kWindow] = {};
    };
    TWindow Window;
    // Of the first window's bytes, what is added to Second when a 0xDE
    // (0xDF) is taken.
    std::uint8_t Voiced[kWindow] = {};
    std::uint8_t SemiVoiced[kWindow] = {};
    bool TakesMarks = false;  // whether the join flags are read (else no mark is taken)
    bool HasSecond = false;
    TWindow SecondWindow;
    // Outside the windows, the bytes copied alone.
    TNibbleRows Copied;

    bool IsCopied(std::uint8_t b) const { return Copied.Has(b); }
    void SetCopied(std::uint8_t b) { Copied.Add(b); }

    // The window b is looked up in, offset its place there; null outside both.
    const TWindow* WindowOf(std::uint8_t b, unsigned& offset) const {
        offset = static_cast<unsigned>(b - Window.Base) & 0xFFu;
        if (offset < kWindow) return &Window;
        offset = static_cast<unsigned>(b - SecondWindow.Base) & 0xFFu;
        return HasSecond && offset < kSecondWindow ? &SecondWindow : nullptr;
    }
    // Whether b is a window's member (a byte that starts a run).
    bool InWindowRun(std::uint8_t b) const {
        unsigned offset = 0;
        const TWindow* window = WindowOf(b, offset);
        return window != nullptr && (window->Flags[offset] & kMember);
    }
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
