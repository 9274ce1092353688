// The copy scan's rules on the bit masks of a block of up to 64 bytes (bit i:
// byte i), shared by the vector kernels: they classify the bytes, this finds
// where the run ends. Each rule is CopyScanScalar's, for every byte at once:
// - a separator never starts a double-byte character: it is taken out of
//   the lead bytes before the trails are found;
// - a byte that starts a character ends the run unless it is copied, a
//   separator, or a partial lead followed by one of its trails (Pair: the
//   kernels test the byte after each byte; a separator after the lead is
//   dealt with by the next rule); the separator after Crossings of them
//   ends it too;
// - a separator that the parity makes a trail ends the run at the lead
//   before it (that lead ends its field alone), which may be the previous
//   block's last byte;
// - in the block holding the text's last byte, no character starts there,
//   unless the text ends the record (Final): then one may, but not a double-
//   byte one, and a partial lead there is no pair.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hanzen/simd/copy_scan.h"

namespace hanzen::simd {

struct TBlockMasks {
    std::uint64_t Lead = 0;
    std::uint64_t Copy = 0;
    std::uint64_t Separator = 0;
    std::uint64_t Pair = 0;  // a partial lead whose pair with the next byte is copied

    // Adds the masks of the bytes from offset at on.
    void Add(const TBlockMasks& part, unsigned at) {
        Lead |= part.Lead << at;
        Copy |= part.Copy << at;
        Separator |= part.Separator << at;
        Pair |= part.Pair << at;
    }
    // The masks of the bytes from offset at on (at < 64).
    TBlockMasks From(unsigned at) const { return {Lead >> at, Copy >> at, Separator >> at, Pair >> at}; }
    // The masks of the first size bytes (size < 64).
    TBlockMasks First(unsigned size) const {
        const std::uint64_t keep = (std::uint64_t{1} << size) - 1;
        return {Lead & keep, Copy & keep, Separator & keep, Pair & keep};
    }
};

// The state of one scan, block after block.
class TCopyScanMasks {
public:
    explicit TCopyScanMasks(const TFieldStops& stops) : FLeft(stops.Crossings), FFinal(stops.Final) {}

    // Takes the next block, of 64 bytes (TMask: of 32, a first block that
    // does not hold the text's last byte), or of size bytes (1..64) when it
    // holds the text's last byte (its masks have no bits from size on, or
    // any bits there: no rule below that byte looks at them; the Pair bit of
    // the last byte does not count, no pair starting there). Returns whether
    // the run ends there: then at is where, from the block's first byte (-1:
    // the byte before it).
    template <typename TMask = std::uint64_t>
    __attribute__((always_inline)) bool Ends(const TBlockMasks& m, bool last, std::size_t size, std::ptrdiff_t& at) {
        constexpr unsigned kBits = sizeof(TMask) * 8;
        const auto lead = static_cast<TMask>(m.Lead), separator = static_cast<TMask>(m.Separator);
        const TMask trail = TrailMask<TMask>(lead & ~separator, FCarry);
        FTrails = trail;
        const TMask trailSeparator = separator & trail;
        if (trailSeparator & 1) {
            at = -1;
            return true;
        }
        TMask ends = (~trail & ~static_cast<TMask>(m.Copy) & ~separator & ~static_cast<TMask>(m.Pair)) |
                     static_cast<TMask>(trailSeparator >> 1);
        if (last) {
            const TMask lastByte = TMask{1} << (size - 1);
            if (!FFinal) {
                ends |= ~trail & static_cast<TMask>(~TMask{0} << (size - 1));
            } else {
                // a lead there (a partial one too) has no trail
                ends |= (~trail & lastByte & lead & ~separator) |
                        (size < kBits ? static_cast<TMask>(~TMask{0} << size) : 0);
            }
        }
        const unsigned end = ends != 0 ? static_cast<unsigned>(__builtin_ctzll(ends)) : kBits;
        const TMask crossed = separator & ~trail & ~ends & static_cast<TMask>(ends - 1);
        if (crossed != 0) {
            const auto count = static_cast<std::size_t>(__builtin_popcountll(crossed));
            if (count > FLeft) {
                at = StopAfter(crossed, FLeft);
                FSeparators += FLeft;
                return true;
            }
            FLeft -= count;
            FSeparators += count;
        }
        at = end;
        return ends != 0 || last;
    }

    // The state between blocks as one word, for a scan that goes on in
    // another function (passed in a register: no stack frame for it).
    std::uint64_t Suspended() const { return FSeparators << 1 | (FCarry ? 1 : 0); }
    TCopyScanMasks(const TFieldStops& stops, std::uint64_t suspended)
        : FLeft(stops.Crossings - (suspended >> 1)),
          FSeparators(suspended >> 1),
          FCarry((suspended & 1) != 0),
          FFinal(stops.Final) {}

    std::size_t Separators() const { return FSeparators; }
    // The trail bytes of the block Ends took last.
    std::uint64_t Trails() const { return FTrails; }

private:
    // Where the separator after the first k of crossed is (k < its count).
    template <typename TMask>
    static std::ptrdiff_t StopAfter(TMask crossed, std::size_t k) {
        for (std::size_t i = 0; i < k; ++i) crossed &= crossed - 1;
        return __builtin_ctzll(crossed);
    }

    std::size_t FLeft;            // separators the run may still cross
    std::size_t FSeparators = 0;  // separators crossed
    bool FCarry = false;          // the next block's first byte is a trail
    bool FFinal;                  // the text ends the record
    std::uint64_t FTrails = 0;
};

}  // namespace hanzen::simd
