// The Shift_JIS (code page 932) byte model every walk of the converter rests on.
//
//   kind 0  0x00..0x20, 0x7F, 0x80, 0xFD..0xFF  control bytes, the space, bytes that start nothing
//   kind 1  0x21..0x7E                           ASCII letters, digits, symbols
//   kind 2  0xA0..0xDF                           half-width kana and kana punctuation (0xA0 too),
//                                                with the marks 0xDE (voiced) and 0xDF (semi-voiced)
//   kind 3  0x81..0x9F, 0xE0..0xFC               lead byte of a double-byte character
//
// A double-byte character is a lead byte followed by a trail byte in 0x40..0x7E
// or 0x80..0xFC. Neither 0x09 nor 0x2C is ever a trail byte, so a plain byte
// search for the separator is sound. Full-width hiragana have lead 0x82,
// katakana lead 0x83; a half-width mark follows the kana it modifies.
#pragma once

#include <cstdint>

namespace hanzen {

constexpr bool IsLeadByte(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
constexpr bool IsTrailByte(std::uint8_t b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

constexpr int ByteKind(std::uint8_t b) {
    if (b >= 0x21 && b <= 0x7E) return 1;
    if (b >= 0x81 && b <= 0x9F) return 3;
    if (b >= 0xA0 && b <= 0xDF) return 2;
    if (b >= 0xE0 && b <= 0xFC) return 3;
    return 0;
}

constexpr std::uint8_t kCR = 0x0D;
constexpr std::uint8_t kLF = 0x0A;
constexpr std::uint8_t kVoicedMark = 0xDE;      // ﾞ
constexpr std::uint8_t kSemiVoicedMark = 0xDF;  // ﾟ
constexpr bool IsSoundMark(std::uint8_t b) { return b == kVoicedMark || b == kSemiVoicedMark; }

// Half-width kana that take a following mark into one full-width character:
// ｳ (0xB3), ｶ..ﾄ (0xB6..0xC4), ﾊ..ﾎ (0xCA..0xCE).
constexpr bool IsMarkTakingBase(std::uint8_t b) {
    return b == 0xB3 || (b >= 0xB6 && b <= 0xC4) || (b >= 0xCA && b <= 0xCE);
}

}  // namespace hanzen
