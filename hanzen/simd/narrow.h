// The narrowing kernel: the run at the start of a text of characters that a
// step table copies unchanged or turns, a double-byte pair at a time, into a
// text of its own (one byte, two, or none) that does not depend on what
// follows. Names in kanji with a few full-width digits, parentheses and
// spaces among them (北旭西（１～３丁目）narrowed to 北旭西(1~3丁目)), and
// full-width katakana narrowed to half width, go through it a block at a
// time instead of stopping at every pair that changes.
//
// Its characters are those of the copy scan (copy_scan.h) over Run, the
// table's copy classes in which each narrowing lead is a partial lead whose
// trails are the ones it copies or narrows: so the run ends where that copy
// scan ends, by the same rules (a separator never a trail, a lead before a
// separator ends its field, no character started at the last byte unless
// the text ends the record, and then not a double-byte one). The
// output is the run's bytes with each pair of a narrowing lead and a trail
// it narrows replaced by its text. The vector kernel classifies blocks as
// the copy scan does and copies the bytes between the narrowed pairs (there
// are a few in a block, most blocks have none); it is compared with
// NarrowScalar, the reference, on every path.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "hanzen/simd/copy_scan.h"
#include "hanzen/simd/field_stops.h"

namespace hanzen::simd {

class TNarrowClasses {
public:
    // A lead byte whose step narrows some of its pairs: what each trail
    // gives.
    struct TText {
        std::uint8_t Bytes[2] = {};
        std::uint8_t Len = 0;       // 0..2
        bool Narrows = false;       // the pair gives Bytes (else it is copied, or ends the run)
    };
    struct TNarrowLead {
        std::uint8_t Lead = 0;
        std::bitset<256> Copied;  // trails whose pair is copied as it is
        TText Texts[256];         // of each trail
    };
    static constexpr std::size_t kMaxLeads = 3;

    TNarrowClasses() = default;  // no bytes in any class
    // lead, copy, partial: the table's copy classes (copy_scan.h). Of
    // narrowing, the first kMaxLeads that are bytes of lead, not of copy,
    // and narrow some trail are kept, and come before partial's leads (which
    // the copy classes keep up to their own bound).
    TNarrowClasses(const TByteSet& lead, const TByteSet& copy, const std::vector<TNarrowLead>& narrowing,
                   const std::vector<TCopyClasses::TPartialLead>& partial = {});

    const TCopyClasses& Run() const { return FRun; }
    std::size_t LeadCount() const { return FLeadCount; }
    const TNarrowLead& Lead(std::size_t k) const { return FLeads[k]; }
    // The text of the pair lead trail when the pair narrows, else null.
    const TText* Narrowed(std::uint8_t lead, std::uint8_t trail) const {
        const unsigned k = FLeadOf[lead];
        if (k == 0) return nullptr;
        const TText& text = FLeads[k - 1].Texts[trail];
        return text.Narrows ? &text : nullptr;
    }

    // What the pair of a partial lead of Run and a trail the run takes with
    // it gives, as one word for the vector kernel: Bytes[0] | Bytes[1] << 8
    // | Len << 16 | 1 << 24, the narrowed text or the pair itself (so that a
    // kernel writes every such pair the same way, with no branch on which);
    // 0 for any other pair.
    std::uint32_t Packed(std::uint8_t lead, std::uint8_t trail) const { return FPacked[FPackedOf[lead]][trail]; }

private:
    TCopyClasses FRun;
    std::size_t FLeadCount = 0;
    TNarrowLead FLeads[kMaxLeads];
    std::uint8_t FLeadOf[256] = {};  // of each byte, 1 + its index in FLeads, or 0
    std::uint8_t FPackedOf[256] = {};  // of each partial lead of FRun, 1 + its index there, or 0
    std::uint32_t FPacked[TCopyClasses::kMaxPartialLeads + 1][256] = {};  // by FPackedOf (row 0: none)
};

// out has room for NarrowRoom(size) bytes (the vector kernel stores whole
// blocks past what it keeps).
TKernelRun NarrowScalar(const TNarrowClasses& classes, const std::uint8_t* data, std::size_t size,
                        const TFieldStops& stops, char* out);
#if defined(__x86_64__)
TKernelRun NarrowAvx2(const TNarrowClasses& classes, const std::uint8_t* data, std::size_t size,
                      const TFieldStops& stops, char* out);
#endif

// A run never writes more than it reads.
constexpr std::size_t NarrowRoom(std::size_t size) { return size + 64; }

}  // namespace hanzen::simd
