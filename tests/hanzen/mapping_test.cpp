// The mapping operations, each over its own cases.
#include <gtest/gtest.h>

#include <functional>

#include "hanzen/hanzen.h"
#include "tests/support/bytes.h"

namespace {

using hanzen::test_support::Hex;
using S = std::string;
using Op = std::string (hanzen::THanZen::*)(const std::string&) const;

// One row of the table: the operation to call, a label for the failure message, the input bytes
// and the bytes expected back. Rows do not depend on each other, so a new case can go anywhere;
// the grouping by operation is for the reader.
struct Case {
    // A pointer to a const member taking and returning a string, so only the whole-text operations
    // fit here. The ones that take a lead and a trail byte are called directly in
    // CharacterOperations.
    Op op;
    const char* name;
    // Both are built from string literals, which end at the first zero byte, so a text containing
    // 0x00 cannot be written as a row in this form.
    S in, out;
};

using H = hanzen::THanZen;

// The bytes are code page 932. A \x escape swallows every hex digit after it, so a literal is
// split where a letter A to F or a digit follows: "\x82\x20" "A" is three bytes, while "\x20A"
// would be read as one escape.
const Case kCases[] = {
    // half width to full width
    {&H::HanToZen, "empty", "", ""},
    {&H::HanToZen, "ｶﾞ", "\xB6\xDE", "\x83\x4B"},
    {&H::HanToZen, "ﾊﾞ", "\xCA\xDE", "\x83\x6F"},
    {&H::HanToZen, "ﾊﾟ", "\xCA\xDF", "\x83\x70"},
    {&H::HanToZen, "ｳﾞ", "\xB3\xDE", "\x83\x94"},
    {&H::HanToZen, "ﾁﾞ", "\xC1\xDE", "\x83\x61"},
    {&H::HanToZen, "ｶﾟ: the mark is used up", "\xB6\xDF", "\x83\x4A"},
    {&H::HanToZen, "ｳﾟ: the mark is used up", "\xB3\xDF", "\x83\x45"},
    {&H::HanToZen, "ｱﾞ: no base, mark kept", "\xB1\xDE", "\x83\x41\x81\x4A"},
    {&H::HanToZen, "lone mark", "\xDE", "\x81\x4A"},
    {&H::HanToZen, "mark before kana", "\xDE\xB6", "\x81\x4A\x83\x4A"},
    {&H::HanToZen, "second mark alone", "\xB6\xDE\xDE", "\x83\x4B\x81\x4A"},
    {&H::HanToZen, "ｶ last", "\xB6", "\x83\x4A"},
    {&H::HanToZen, "A then あ", "A\x82\xA0", "\x82\x60\x82\xA0"},
    {&H::HanToZen, "A then CR", "A\r", "\x82\x60"},
    {&H::HanToZen, "three spaces", "   ", "\x81\x40\x81\x40\x81\x40"},
    {&H::HanToZen, "ｰ to －", "\xB0", "\x81\x7C"},
    {&H::HanToZen, "backslash to ￥, ~ to ～", "\\~", "\x81\x8F\x81\x60"},
    {&H::HanToZen, "DEL alone", "\x7F", ""},
    {&H::HanToZen, "no full-width form, next byte tried afresh", "\x80\xB6\xDE", "\x83\x4B"},
    {&H::HanToZen, "lead byte before a non-trail", "\x82\x20" "A", "\x81\x40\x82\x60"},
    // full width to half width
    {&H::ZenToHan, "empty", "", ""},
    {&H::ZenToHan, "Ａ Ｚ ０ ａ ｚ", "\x82\x60\x82\x79\x82\x4F\x82\x81\x82\x9A", "AZ0az"},
    {&H::ZenToHan, "ガ パ ヴ", "\x83\x4B\x83\x70\x83\x94", "\xB6\xDE\xCA\xDF\xB3\xDE"},
    {&H::ZenToHan, "ヂ ッ", "\x83\x61\x83\x62", "\xC1\xDE\xAF"},
    {&H::ZenToHan, "ヮ and ワ both ﾜ", "\x83\x8E\x83\x8F", "\xDC\xDC"},
    {&H::ZenToHan, "ヰ ヵ unchanged", "\x83\x90\x83\x95", "\x83\x90\x83\x95"},
    {&H::ZenToHan, "full space", "\x81\x40", " "},
    {&H::ZenToHan, "ー to ｰ, － to -", "\x81\x5B\x81\x7C", "\xB0-"},
    {&H::ZenToHan, "° ￥ ＼", "\x81\x8B\x81\x8F\x81\x5F", "\xDF\\\x81\x5F"},
    {&H::ZenToHan, "あ 亜 unchanged", "\x82\xA0\x88\x9F", "\x82\xA0\x88\x9F"},
    {&H::ZenToHan, "single bytes unchanged", "A\xB6", "A\xB6"},
    {&H::ZenToHan, "lead before a non-trail", "\x82\x20\x82\x60", "\x82\x20" "A"},
    {&H::ZenToHan, "lone lead last", "A\x82", "A\x82"},
    {&H::ZenToHan, "trail 0x81 is no lead", "\x82\x81\x82\x60", "aA"},
    // letter size
    {&H::ToBig, "a..z", "abcxyz", "ABCXYZ"},
    {&H::ToSmall, "A..Z, digits and symbols kept", "ABZ09!", "abz09!"},
    {&H::ToBig, "ｧｨｩｪｫｬｭｮｯ", "\xA7\xA8\xA9\xAA\xAB\xAC\xAD\xAE\xAF", "\xB1\xB2\xB3\xB4\xB5\xD4\xD5\xD6\xC2"},
    {&H::ToSmall, "ｱｲｳｴｵﾔﾕﾖﾂ", "\xB1\xB2\xB3\xB4\xB5\xD4\xD5\xD6\xC2", "\xA7\xA8\xA9\xAA\xAB\xAC\xAD\xAE\xAF"},
    {&H::ToSmall, "ｰ ﾞ ﾟ kept", "\xB0\xDE\xDF", "\xB0\xDE\xDF"},
    {&H::ToBig, "ａ ｚ", "\x82\x81\x82\x9A", "\x82\x60\x82\x79"},
    {&H::ToSmall, "Ａ Ｚ, ０ kept", "\x82\x60\x82\x79\x82\x4F", "\x82\x81\x82\x9A\x82\x4F"},
    {&H::ToSmall, "カガケゲ", "\x83\x4A\x83\x4B\x83\x50\x83\x51", "\x83\x95\x83\x4B\x83\x96\x83\x51"},
    {&H::ToBig, "ヵヶ", "\x83\x95\x83\x96", "\x83\x4A\x83\x50"},
    {&H::ToSmall, "あつやわ", "\x82\xA0\x82\xC2\x82\xE2\x82\xED", "\x82\x9F\x82\xC1\x82\xE1\x82\xEC"},
    {&H::ToSmall, "アツヤワ", "\x83\x41\x83\x63\x83\x84\x83\x8F", "\x83\x40\x83\x62\x83\x83\x83\x8E"},
    {&H::ToSmall, "か け have no small form", "\x82\xA9\x82\xAF", "\x82\xA9\x82\xAF"},
    {&H::ToBig, "ヂ: trail 0x61 is not a", "\x83\x61", "\x83\x61"},
    {&H::ToBig, "ぉ", "\x82\xA7", "\x82\xA8"},
    {&H::ToSmall, "lone lead last", "A\x82", "a\x82"},
    {&H::ToBig, "lead before a space", "\x82 a", "\x82 A"},
    {&H::ToBig, "other leads copied", "\x84\x70\x81\x40", "\x84\x70\x81\x40"},
    // hiragana and katakana
    {&H::HiraToKata, "あいうえお", "\x82\xA0\x82\xA2\x82\xA4\x82\xA6\x82\xA8", "\x83\x41\x83\x43\x83\x45\x83\x47\x83\x49"},
    {&H::KataToHira, "アイウエオ", "\x83\x41\x83\x43\x83\x45\x83\x47\x83\x49", "\x82\xA0\x82\xA2\x82\xA4\x82\xA6\x82\xA8"},
    {&H::HiraToKata, "across the gap: み む", "\x82\xDD\x82\xDE", "\x83\x7E\x83\x80"},
    {&H::KataToHira, "across the gap: ミ ム", "\x83\x7E\x83\x80", "\x82\xDD\x82\xDE"},
    {&H::HiraToKata, "block ends ぁ ん ゐ ゑ", "\x82\x9F\x82\xF1\x82\xEE\x82\xEF", "\x83\x40\x83\x93\x83\x90\x83\x91"},
    {&H::KataToHira, "ヴ ヵ ヶ kept", "\x83\x94\x83\x95\x83\x96", "\x83\x94\x83\x95\x83\x96"},
    {&H::HiraToKata, "0x82 0x9E moves to 0x83 0x3F", "\x82\x9E", "\x83\x3F"},
    {&H::KataToHira, "0x83 0x3F is no pair", "\x83\x3F", "\x83\x3F"},
    {&H::HiraToKata, "digits and letters kept", "\x82\x4F\x82\x60", "\x82\x4F\x82\x60"},
    {&H::KataToHira, "ヽヾゝゞ ー kept", "\x81\x52\x81\x53\x81\x54\x81\x55\x81\x5B", "\x81\x52\x81\x53\x81\x54\x81\x55\x81\x5B"},
    {&H::HiraToKata, "half-width kana kept", "\xB1\x82\xA0", "\xB1\x83\x41"},
    {&H::HiraToKata, "A then ぁ", "A\x82\x9F", "A\x83\x40"},
    {&H::HiraToKata, "lead then CR copied", "\x82\r", "\x82\r"},
};

TEST(Mapping, Cases) {
    hanzen::THanZen hz(nullptr);
    for (const Case& c : kCases) {
        // The parentheses around hz.*c.op are required, because a call binds tighter than .* does.
        // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every failing row.
        EXPECT_EQ(Hex((hz.*c.op)(c.in)), Hex(c.out)) << c.name << "\n  input " << Hex(c.in);
    }
}

TEST(Mapping, CharacterOperations) {
    hanzen::THanZen hz(nullptr);
    // The second argument is the byte that follows. A letter takes no mark, so 0xDE has no effect
    // on the result.
    EXPECT_EQ(Hex(hz.HanToZenChar(0x41, 0xDE)), Hex("\x82\x60"));
    // ｶ has no semi-voiced form, so plain カ comes back and the mark does not appear in the result.
    EXPECT_EQ(Hex(hz.HanToZenChar(0xB6, 0xDF)), Hex("\x83\x4A"));
    // A mark passed as the character itself widens to the full-width mark.
    EXPECT_EQ(Hex(hz.HanToZenChar(0xDE, 0x00)), Hex("\x81\x4A"));
    // The empty string here differs from the next check, where a pair without a half-width form
    // comes back as it was.
    EXPECT_EQ(hz.ZenToHanChar(0x84, 0x40), "");
    EXPECT_EQ(Hex(hz.ZenToHanChar(0x81, 0xA0)), Hex("\x81\xA0"));
    // 0x3F lies just below the first katakana trail, 0x40, and gives a space.
    EXPECT_EQ(hz.ZenToHanChar(0x83, 0x3F), " ");
    // 0x7F is the gap between ミ (0x7E) and ム (0x80), and gives nothing.
    EXPECT_EQ(hz.ZenToHanChar(0x83, 0x7F), "");
    // The pair comes back as one number with the lead in the high byte: 0x83, 0x95 (ヵ) becomes
    // 0x834A (カ).
    EXPECT_EQ(hz.ToBigZen(0x83, 0x95), 0x834A);
    EXPECT_EQ(hz.ToSmallZen(0x83, 0x4A), 0x8395);
    EXPECT_EQ(hz.ToBigZen(0x84, 0x70), 0x8470);
}

// Every half-width kana and ASCII byte widens and narrows back to itself,
// except the one-way mappings listed here.
TEST(Mapping, WidenThenNarrowRoundTrips) {
    hanzen::THanZen hz(nullptr);
    for (int c = 0x21; c <= 0xDF; ++c) {
        // Leaves out DEL and 0x80, which widen to nothing, and the bytes up to 0xA0, which lie
        // between ASCII and the half-width kana.
        if (c >= 0x7F && c < 0xA1) continue;
        const S one(1, static_cast<char>(c));
        const S back = hz.ZenToHan(hz.HanToZen(one));
        if (c == 0xB0) {  // ｰ widens to －, which narrows to -
            EXPECT_EQ(back, "-");
        } else {
            EXPECT_EQ(Hex(back), Hex(one)) << "byte " << Hex(one);
        }
    }
    // Voiced and semi-voiced kana come back as base + mark.
    for (int base = 0xB6; base <= 0xCE; ++base) {
        // Skips ﾅ to ﾉ (0xC5 to 0xC9), which have no voiced form. What remains is ｶ to ﾄ and ﾊ to
        // ﾎ.
        if (base > 0xC4 && base < 0xCA) continue;
        const S voiced = S(1, static_cast<char>(base)) + "\xDE";
        // For example 0xC1 0xDE widens to the single pair 0x83 0x61 (ヂ), which narrows to the same
        // two bytes again.
        EXPECT_EQ(Hex(hz.ZenToHan(hz.HanToZen(voiced))), Hex(voiced));
    }
}

TEST(Mapping, HiraganaAndKatakanaAreInverse) {
    hanzen::THanZen hz(nullptr);
    // Runs from ぁ to ん and so crosses the katakana gap at 0x7F: trail 0xDD maps to 0x7E, a
    // distance of 0x5F, but 0xDE maps to 0x80, a distance of 0x5E. Both directions must switch
    // distance at the same place for the round trip to hold.
    for (int t = 0x9F; t <= 0xF1; ++t) {
        const S hira{'\x82', static_cast<char>(t)};
        EXPECT_EQ(Hex(hz.KataToHira(hz.HiraToKata(hira))), Hex(hira));
    }
}

}  // namespace
