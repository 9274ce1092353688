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

// The eight options as one value, in field order. Used as the key of the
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

    friend bool operator==(const TOptions& a, const TOptions& b) {
        return a.ConvSize == b.ConvSize && a.Space == b.Space && a.Tab == b.Tab &&
               a.Kata == b.Kata && a.ToHira == b.ToHira && a.Hira == b.Hira &&
               a.Mark == b.Mark && a.SpLen == b.SpLen;
    }
    friend bool operator!=(const TOptions& a, const TOptions& b) { return !(a == b); }
};

}  // namespace hanzen
