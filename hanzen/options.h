// The converter's options.
//
// Each enumerated option is stored in one byte and may hold any value 0..255:
// a settings file hands its integers over unchecked (low 8 bits). The field
// conversion only ever compares an option with one number, so a value outside
// its enumeration behaves like the branch those comparisons give it (for most
// options: like 0; for ToHira: like thAll; for Tab: like tbSpace).
//
// In the value names the digit 1 stands for half width, 2 for full width.
#pragma once

#include <cstdint>
#include <string>

namespace hanzen {

using TConvSize = std::uint8_t;  // letter-size folding of each converted character
constexpr TConvSize cvNone = 0;
constexpr TConvSize cvSmall = 1;  // to small kana, lower case
constexpr TConvSize cvBig = 2;    // to normal-size kana, upper case

using TSpace = std::uint8_t;
constexpr TSpace spNone = 0;
constexpr TSpace sp1byte = 1;  // full-width space to " "
constexpr TSpace sp2byte = 2;  // " " to full-width space (tab expansion too)

using TTab = std::uint8_t;
constexpr TTab tbNone = 0;   // TAB kept
constexpr TTab tbSpace = 1;  // TAB replaced by SpLen spaces

using TKata = std::uint8_t;
constexpr TKata kNone = 0;
constexpr TKata k1byte = 1;  // full-width katakana and kana punctuation to half width
constexpr TKata k2byte = 2;  // half-width katakana to full width, marks merged
constexpr TKata kHira = 3;   // katakana to hiragana, limited by ToHira

using TToHira = std::uint8_t;
constexpr TToHira thAll = 0;    // kHira applies to both widths
constexpr TToHira th1Only = 1;  // only to half-width katakana
constexpr TToHira th2Only = 2;  // only to full-width katakana

using THira = std::uint8_t;
constexpr THira hNone = 0;
constexpr THira h1Kata = 1;  // hiragana to half-width katakana
constexpr THira h2Kata = 2;  // hiragana to full-width katakana

using TMark = std::uint8_t;  // letters, digits and symbols
constexpr TMark mNone = 0;
constexpr TMark m1All = 1;  // full width to ASCII
constexpr TMark m2All = 2;  // ASCII to full width

// Opt-in options. At their defaults the conversion is the one above.

// Letters, Digits, Symbols: the Mark of one class of the characters Mark
// converts (A..Z a..z; 0..9; every other ASCII mark 0x21..0x7E and its
// full-width form), taking the place of Mark for that class; cmByMark leaves
// the class to Mark. 0..255 act as a TMark does.
using TClassMark = std::int16_t;
constexpr TClassMark cmByMark = -1;

// LongVowel: what the half-width long-vowel mark 0xB0 (ｰ) widens to.
using TLongVowel = std::uint8_t;
constexpr TLongVowel lvMinus = 0;  // the full-width minus 0x81 0x7C (－)
constexpr TLongVowel lvLong = 1;   // the long-vowel mark 0x81 0x5B (ー)

// Marks: the voiced and semi-voiced sound marks.
using TMarks = std::uint8_t;
constexpr TMarks smMerge = 0;  // a half-width kana and its mark merge when widened
constexpr TMarks smApart = 1;  // kept apart when widened: ｶﾞ to カ゛
constexpr TMarks smJoin = 2;   // and, after the rest, a full-width kana and a
                               // stand-alone full-width mark join: カ゛ to ガ

// IterationMarks: ゝ ゞ and ヽ ヾ.
using TIterationMarks = std::uint8_t;
constexpr TIterationMarks imNone = 0;    // unchanged
constexpr TIterationMarks imFollow = 1;  // follow Kata = kHira and Hira 1, 2

// The options as one value, in field order. Used as the key of the
// per-option-set lookup tables.
struct TOptions {
    TConvSize ConvSize = cvNone;
    TSpace Space = spNone;
    TTab Tab = tbNone;
    TKata Kata = kNone;
    TToHira ToHira = thAll;
    THira Hira = hNone;
    TMark Mark = mNone;
    std::int32_t SpLen = 0;
    TClassMark Letters = cmByMark;
    TClassMark Digits = cmByMark;
    TClassMark Symbols = cmByMark;
    // Characters never changed (code page 932 text): a kept character is
    // copied as it is and ends any look-ahead (a kept ﾞ joins no kana).
    std::string Keep;
    TLongVowel LongVowel = lvMinus;
    TMarks Marks = smMerge;
    TIterationMarks IterationMarks = imNone;

    friend bool operator==(const TOptions& a, const TOptions& b) {
        return a.ConvSize == b.ConvSize && a.Space == b.Space && a.Tab == b.Tab &&
               a.Kata == b.Kata && a.ToHira == b.ToHira && a.Hira == b.Hira &&
               a.Mark == b.Mark && a.SpLen == b.SpLen && a.Letters == b.Letters &&
               a.Digits == b.Digits && a.Symbols == b.Symbols && a.LongVowel == b.LongVowel &&
               a.Marks == b.Marks && a.IterationMarks == b.IterationMarks &&
               // the sizes first: a compare of two empty texts stays inline
               a.Keep.size() == b.Keep.size() && (a.Keep.empty() || a.Keep == b.Keep);
    }
    friend bool operator!=(const TOptions& a, const TOptions& b) { return !(a == b); }
};

}  // namespace hanzen
