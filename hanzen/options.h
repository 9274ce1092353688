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
#include <type_traits>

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

// Every option once, in field order: X(type, name, default). TOptions, the
// converter's fields (F<name>), its getters and setters, the equality and
// the table hash are all generated from this list, so an option is added
// here and nowhere else.
//
// Keep: characters never changed (code page 932 text): a kept character is
// copied as it is and ends any look-ahead (a kept ﾞ joins no kana).
#define HANZEN_OPTIONS(X)                     \
    X(TConvSize, ConvSize, cvNone)            \
    X(TSpace, Space, spNone)                  \
    X(TTab, Tab, tbNone)                      \
    X(TKata, Kata, kNone)                     \
    X(TToHira, ToHira, thAll)                 \
    X(THira, Hira, hNone)                     \
    X(TMark, Mark, mNone)                     \
    X(std::int32_t, SpLen, 0)                 \
    X(TClassMark, Letters, cmByMark)          \
    X(TClassMark, Digits, cmByMark)           \
    X(TClassMark, Symbols, cmByMark)          \
    X(std::string, Keep, std::string())       \
    X(TLongVowel, LongVowel, lvMinus)         \
    X(TMarks, Marks, smMerge)                 \
    X(TIterationMarks, IterationMarks, imNone)

// How an option is passed and returned: numbers by value, texts by reference.
template <typename T>
using TOptionArg = std::conditional_t<std::is_scalar_v<T>, T, const T&>;

// Two values of one option alike. For texts the sizes first: a compare of two
// empty texts stays inline.
template <typename T>
bool SameOption(const T& a, const T& b) {
    return a == b;
}
inline bool SameOption(const std::string& a, const std::string& b) {
    return a.size() == b.size() && (a.empty() || a == b);
}

// The options as one value, in field order. Used as the key of the
// per-option-set lookup tables.
struct TOptions {
#define HANZEN_OPTION_FIELD(type, name, initial) type name = initial;
    HANZEN_OPTIONS(HANZEN_OPTION_FIELD)
#undef HANZEN_OPTION_FIELD

    friend bool operator==(const TOptions& a, const TOptions& b) {
#define HANZEN_OPTION_SAME(type, name, initial) SameOption(a.name, b.name) &&
        return HANZEN_OPTIONS(HANZEN_OPTION_SAME) true;
#undef HANZEN_OPTION_SAME
    }
    friend bool operator!=(const TOptions& a, const TOptions& b) { return !(a == b); }
};

}  // namespace hanzen
