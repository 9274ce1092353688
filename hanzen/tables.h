// The constant conversion tables of the converter.
//
//   kSymbolToZen   0x20..0x7F   full-width form of each ASCII space/symbol; the
//                               digits (Ch + 0x1F), A..Z (Ch + 0x1F) and a..z
//                               (Ch + 0x20) rows are computed and hold kNone
//   kKanaToZen     0xA0..0xDF   plain, voiced and semi-voiced full-width forms
//                               of each half-width kana; kNone where no combined
//                               form exists
//   kLead81ToHan   0x40..0x9F   single-byte form of each full-width symbol of
//                               lead 0x81; 0 where the character has none
//   kLead83ToHan   0x3F..0x94   half-width form of each full-width katakana of
//                               lead 0x83: one or two bytes (base + mark), both
//                               bytes 0 for the empty text, the same two bytes
//                               as the input where there is no half-width form
//   kHanSizePairs, kZenSizePairs  the one-to-one lists of (small, big) forms
//
// A double-byte result is stored as its 16-bit code, lead byte high.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hanzen::tables {

constexpr std::uint16_t kNone = 0;  // an empty cell

// --- half width to full width ------------------------------------------------
constexpr std::size_t kSymbolFirst = 0x20;
extern const std::uint16_t kSymbolToZen[0x80 - kSymbolFirst];

struct TKanaForms {
    std::uint16_t Plain;
    std::uint16_t Voiced;      // with 0xDE (ﾞ) after the kana
    std::uint16_t SemiVoiced;  // with 0xDF (ﾟ) after the kana
};
constexpr std::size_t kKanaFirst = 0xA0;
extern const TKanaForms kKanaToZen[0xE0 - kKanaFirst];

// --- full width to half width ------------------------------------------------
constexpr std::size_t kLead81First = 0x40;
extern const std::uint8_t kLead81ToHan[0xA0 - kLead81First];

// Up to two bytes; Second is 0 for a one-byte result, both are 0 for empty text.
struct THanForm {
    std::uint8_t First;
    std::uint8_t Second;
};
constexpr std::size_t kLead83First = 0x3F;
extern const THanForm kLead83ToHan[0x95 - kLead83First];

// --- letter size -------------------------------------------------------------
struct TSizePair {
    std::uint16_t Small;
    std::uint16_t Big;
};
// Single bytes other than a..z / A..Z, which are computed (0x20 apart).
extern const TSizePair kHanSizePairs[9];
// Double-byte characters other than ａ..ｚ / Ａ..Ｚ, which are computed (0x21 apart).
extern const TSizePair kZenSizePairs[22];

}  // namespace hanzen::tables
