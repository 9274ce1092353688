// A set of byte values kept as a few closed ranges [Lo, Hi], the form the
// vector kernels test with two compares per range (SSE2 has no byte shuffle
// to look up an arbitrary 256-bit set). Sets of the step tables are a few
// ranges (the lead bytes are two, the bytes a column copies a handful); a set
// that needs more than kMaxRanges has no vector form, and its table is walked
// by the scalar code alone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace hanzen::simd {

struct TByteSet {
    static constexpr std::size_t kMaxRanges = 6;
    std::uint8_t Lo[kMaxRanges] = {};
    std::uint8_t Hi[kMaxRanges] = {};
    std::size_t Count = 0;

    bool Has(std::uint8_t b) const {
        for (std::size_t i = 0; i < Count; ++i) {
            if (b >= Lo[i] && b <= Hi[i]) return true;
        }
        return false;
    }

    // The ranges of members; false when there are more than kMaxRanges.
    static bool From(const std::array<bool, 256>& members, TByteSet& set) {
        set = TByteSet{};
        for (int b = 0; b < 256;) {
            if (!members[static_cast<std::size_t>(b)]) {
                ++b;
                continue;
            }
            int end = b;
            while (end + 1 < 256 && members[static_cast<std::size_t>(end + 1)]) ++end;
            if (set.Count == kMaxRanges) return false;
            set.Lo[set.Count] = static_cast<std::uint8_t>(b);
            set.Hi[set.Count] = static_cast<std::uint8_t>(end);
            ++set.Count;
            b = end + 1;
        }
        return true;
    }
};

// Any set of byte values as two tables indexed by a byte's low nibble: bit h
// of Rows[half][lo] says whether byte (half * 8 + h) * 16 + lo is in it. The
// AVX2 kernels test a whole block with two byte shuffles, whatever the set.
struct TNibbleRows {
    alignas(16) std::uint8_t Rows[2][16] = {};

    bool Has(std::uint8_t b) const { return Rows[b >> 7][b & 15] >> (b >> 4 & 7) & 1; }
    void Add(std::uint8_t b) { Rows[b >> 7][b & 15] |= static_cast<std::uint8_t>(1u << (b >> 4 & 7)); }
};

}  // namespace hanzen::simd
