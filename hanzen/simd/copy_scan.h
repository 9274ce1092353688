// The copy scan: how many bytes at the start of a text a step table gives
// back unchanged, found 32 (AVX2) or 16 (SSE2) bytes at a time.
//
// A character is a byte of Copy that is no byte of Lead (copied alone), a
// byte of both followed by any byte but the separator (a double-byte
// character copied whole), or a partial lead followed by one of its trails
// that is not the separator; any other character ends the scan. The scan takes
// whole characters from the first byte on, never starting one at the last
// byte (whose step may wait for the byte after it), so it returns the length
// of the longest such prefix: what the step walk's run loop copies. A
// separator is taken alone as long as stops allows (field_stops.h).
//
// Which bytes are trail bytes needs no byte loop: in a run of Lead bytes that
// starts a character, the bytes at odd offsets are trails, and so is the byte
// after a run of odd length (a lead takes the next byte whatever it is). The
// vector kernels find the runs of odd length with one addition on the block's
// bit mask and carry the parity into the next block, as JSON scanners do for
// runs of backslashes; the tests check them against CopyScanScalar, the
// reference, on every path.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "hanzen/simd/byte_set.h"
#include "hanzen/simd/field_stops.h"

namespace hanzen::simd {

// The classes, and the forms the vector kernels test them in, made once
// when a table's kernels are derived (the scan runs at every field and
// cannot pay for it). The kernels load the forms unaligned: the heap of the
// 32-bit Windows build gives 8-byte alignment, whatever alignas asks.
class TCopyClasses {
public:
    // A lead byte that is not copied with every trail, and the trails it is
    // copied with (its step gives the pair back and takes both bytes): the
    // hiragana of a column that narrows full-width letters, say.
    struct TPartialLead {
        std::uint8_t Lead = 0;
        std::bitset<256> Trails;
    };
    static constexpr std::size_t kMaxPartialLeads = 4;

    TCopyClasses() = default;  // no bytes in any class
    // Of partial, the first kMaxPartialLeads that are bytes of Lead, not of
    // Copy, and not partial leads already are kept; the rest are ignored.
    TCopyClasses(const TByteSet& lead, const TByteSet& copy, const std::vector<TPartialLead>& partial = {});

    const TByteSet& Lead() const { return FLead; }  // bytes that take the byte after them
    const TByteSet& Copy() const { return FCopy; }  // bytes whose step copies them (a Lead byte: with any trail)

    std::size_t PartialCount() const { return FPartialCount; }
    const TPartialLead& Partial(std::size_t k) const { return FPartial[k]; }
    // Whether a scan of data (two bytes at least) ends at its first byte for
    // its being a partial lead not copied with the byte after it: the record
    // walk tests this before it starts a scan at a partial lead (a scan that
    // takes nothing costs as much as a few steps).
    bool EndsAtPartialLead(const std::uint8_t* data, int separator) const {
        const unsigned k = FPartialOf[data[0]];
        return k != 0 && data[0] != separator && (data[1] == separator || !FPartial[k - 1].Trails[data[1]]);
    }
    // Whether the pair lead trail is copied whole for being a partial lead's.
    bool CopiesPartialPair(std::uint8_t lead, std::uint8_t trail) const {
        const unsigned k = FPartialOf[lead];
        return k != 0 && FPartial[k - 1].Trails[trail];
    }

    using TNibbleRows = simd::TNibbleRows;
    const TNibbleRows& LeadRows() const { return FLeadRows; }
    const TNibbleRows& CopyRows() const { return FCopyRows; }
    const TNibbleRows& TrailRows(std::size_t k) const { return FTrailRows[k]; }  // of Partial(k)

    // A set as ranges for kernels without a byte shuffle, each 16 times over:
    // byte v is in range r when (int8)(v - Bias[r]) < Limit[r], with
    // Bias = Lo + 0x80 and Limit = Hi - Lo - 0x7F (a range of all 256 bytes
    // is kept as two halves, whose limits fit a signed byte).
    struct TRangeCompares {
        alignas(16) std::uint8_t Bias[TByteSet::kMaxRanges + 1][16] = {};
        alignas(16) std::int8_t Limit[TByteSet::kMaxRanges + 1][16] = {};
        std::size_t Count = 0;
    };
    const TRangeCompares& LeadRanges() const { return FLeadRanges; }
    const TRangeCompares& CopyRanges() const { return FCopyRanges; }

private:
    TByteSet FLead, FCopy;
    TNibbleRows FLeadRows, FCopyRows;
    TRangeCompares FLeadRanges, FCopyRanges;
    std::size_t FPartialCount = 0;
    TPartialLead FPartial[kMaxPartialLeads];
    std::uint8_t FPartialOf[256] = {};  // of each byte, 1 + its index in FPartial, or 0
    TNibbleRows FTrailRows[kMaxPartialLeads];
};

// The reference: one character at a time.
TKernelRun CopyScanScalar(const TCopyClasses& classes, const std::uint8_t* data, std::size_t size,
                          const TFieldStops& stops = {});
#if defined(__i386__) || defined(__x86_64__)
TKernelRun CopyScanSse2(const TCopyClasses& classes, const std::uint8_t* data, std::size_t size,
                        const TFieldStops& stops = {});
#endif
#if defined(__x86_64__)
TKernelRun CopyScanAvx2(const TCopyClasses& classes, const std::uint8_t* data, std::size_t size,
                        const TFieldStops& stops = {});
#endif

// From a block's mask of Lead bytes (bit i: byte i; a block of 64 bytes, or
// of 32), the mask of the bytes that are trails, given whether the block's
// first byte is one (carry in); sets carry to whether the byte after the
// block is one.
template <typename TMask>
inline TMask TrailMask(TMask lead, bool& carry) {
    constexpr TMask kEven = static_cast<TMask>(0x5555555555555555ull);
    const TMask in = carry ? 1 : 0;
    lead &= ~in;  // a trail is never a lead of its own
    const TMask followsLead = static_cast<TMask>(lead << 1) | in;
    // runs of leads that start a character on an odd bit
    const TMask oddStarts = lead & ~kEven & ~followsLead;
    TMask evenRuns = 0;
    carry = __builtin_add_overflow(oddStarts, lead, &evenRuns);
    const auto invert = static_cast<TMask>(evenRuns << 1);
    return (kEven ^ invert) & followsLead;
}

}  // namespace hanzen::simd
