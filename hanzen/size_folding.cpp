// Letter-size folding: big (upper case, normal-size kana) and small forms.
#include "hanzen/hanzen.h"
#include "hanzen/tables.h"
#include "hanzen/walk.h"

namespace hanzen {

namespace {

// Packs a pair with the lead in the high byte: 0x82 and 0x60 give 0x8260, the form the pair tables
// are searched by.
constexpr std::uint16_t Code(std::uint8_t lead, std::uint8_t trail) {
    return static_cast<std::uint16_t>(lead << 8 | trail);
}

// Scans the table in order, so the first matching pair wins. A code without a partner comes back
// unchanged, which lets callers pass any character.
template <std::size_t N>
std::uint16_t Lookup(const tables::TSizePair (&pairs)[N], std::uint16_t code, bool toBig) {
    for (const tables::TSizePair& p : pairs) {
        if (toBig && p.Small == code) return p.Big;
        if (!toBig && p.Big == code) return p.Small;
    }
    return code;
}

template <class FoldZen, class FoldHan>
std::string FoldWalk(const THanZen& hz, const std::string& s, FoldZen foldZen, FoldHan foldHan) {
    std::string out;
    out.reserve(s.size());
    detail::PairWalk(
        hz, s,
        [&](std::uint8_t lead, std::uint8_t trail) {
            // Only pairs under these two leads reach foldZen. A table entry under another lead
            // would work in ToBigZen and ToSmallZen but have no effect on whole strings.
            if (lead == 0x82 || lead == 0x83) {
                detail::AppendCode(out, foldZen(lead, trail));
            } else {
                out.push_back(static_cast<char>(lead));
                out.push_back(static_cast<char>(trail));
            }
        },
        [&](std::uint8_t first, std::uint8_t) {
            // The byte after is ignored: a half-width character folds by its own value alone.
            out.push_back(static_cast<char>(foldHan(first)));
            return false;
        },
        [&](std::uint8_t last) { out.push_back(static_cast<char>(foldHan(last))); });
    return out;
}

}  // namespace

std::uint8_t THanZen::ToBigHan(std::uint8_t ch) const {
    if (ch >= 0x61 && ch <= 0x7A) return static_cast<std::uint8_t>(ch - 0x20);
    // The cast keeps the low byte only, so this table's codes must fit in one byte.
    return static_cast<std::uint8_t>(Lookup(tables::kHanSizePairs, ch, true));
}

std::uint8_t THanZen::ToSmallHan(std::uint8_t ch) const {
    if (ch >= 0x41 && ch <= 0x5A) return static_cast<std::uint8_t>(ch + 0x20);
    return static_cast<std::uint8_t>(Lookup(tables::kHanSizePairs, ch, false));
}

std::uint16_t THanZen::ToBigZen(std::uint8_t lead, std::uint8_t trail) const {
    // Full-width cases lie 0x21 apart, not 0x20 as in ASCII: trail 0x81 becomes 0x60, and 0x9A
    // becomes 0x79.
    if (lead == 0x82 && trail >= 0x81 && trail <= 0x9A) return Code(lead, trail - 0x21);  // ａ..ｚ
    return Lookup(tables::kZenSizePairs, Code(lead, trail), true);
}

std::uint16_t THanZen::ToSmallZen(std::uint8_t lead, std::uint8_t trail) const {
    if (lead == 0x82 && trail >= 0x60 && trail <= 0x79) return Code(lead, trail + 0x21);  // Ａ..Ｚ
    return Lookup(tables::kZenSizePairs, Code(lead, trail), false);
}

std::string THanZen::ToBig(const std::string& s) const {
    return FoldWalk(
        *this, s, [this](std::uint8_t l, std::uint8_t t) { return ToBigZen(l, t); },
        [this](std::uint8_t c) { return ToBigHan(c); });
}

// Not an exact inverse of ToBig: text of mixed sizes comes out all small, so the original sizes
// are lost.
std::string THanZen::ToSmall(const std::string& s) const {
    return FoldWalk(
        *this, s, [this](std::uint8_t l, std::uint8_t t) { return ToSmallZen(l, t); },
        [this](std::uint8_t c) { return ToSmallHan(c); });
}

}  // namespace hanzen
