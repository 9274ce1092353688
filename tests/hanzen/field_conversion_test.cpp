// Convert: the option-driven walk, byte for byte.
#include <gtest/gtest.h>

#include "hanzen/hanzen.h"
#include "tests/support/bytes.h"
#include "tests/support/converter_options.h"

namespace {

using hanzen::test_support::Hex;
using hanzen::test_support::Opt;
using S = std::string;

// Drives THanZen::Convert with chosen options and compares the result byte for byte. The two table
// tests give each case a converter of its own, set its options, convert the input and compare hex
// dumps, so no case depends on another. The last test does the opposite and keeps one converter
// while its options change between calls.
struct Case {
    const char* name;
    Opt opt;
    S in;
    S out;
};

// Kata is the option most cases vary alone: 1 narrows katakana, 2 widens it and 3 turns it into
// hiragana, with every other option left at its default.
Opt K(int kata) { Opt o; o.Kata = kata; return o; }

// The cases also pin the order of steps. With Kata 2 and ConvSize 1, B1 C2 first widens to 83 41
// 83 63 and then becomes the small 83 40 83 62. With Tab 1, SpLen 2 and Space 2, a TAB becomes two
// spaces and each of them widens to 81 40. Literals such as "\x82\xA0" "A" are split because a hex
// escape takes every hex digit that follows, so the A would be read as part of it.
const Case kCases[] = {
    {"all off keeps ｱｲｳ ABC", {}, "\xB1\xB2\xB3 ABC", "\xB1\xB2\xB3 ABC"},
    {"ｶﾞｲﾄﾞ to ガイド", K(2), "\xB6\xDE\xB2\xC4\xDE", "\x83\x4B\x83\x43\x83\x68"},
    {"ﾊﾟﾝ to パン", K(2), "\xCA\xDF\xDD", "\x83\x70\x83\x93"},
    {"small after widening: ｱﾂ to ァッ", [] { Opt o; o.Kata = 2; o.ConvSize = 1; return o; }(), "\xB1\xC2",
     "\x83\x40\x83\x62"},
    {"ｱｲ to あい", K(3), "\xB1\xB2", "\x82\xA0\x82\xA2"},
    {"アイ to あい", K(3), "\x83\x41\x83\x43", "\x82\xA0\x82\xA2"},
    {"ｶﾞ to が", K(3), "\xB6\xDE", "\x82\xAA"},
    {"ｳﾞ to ヴ (no hiragana)", K(3), "\xB3\xDE", "\x83\x94"},
    {"ヰヱ to ゐゑ", K(3), "\x83\x90\x83\x91", "\x82\xEE\x82\xEF"},
    {"th1Only: ｱア to あア", [] { Opt o; o.Kata = 3; o.ToHira = 1; return o; }(), "\xB1\x83\x41",
     "\x82\xA0\x83\x41"},
    {"th2Only: ｱア to ｱあ", [] { Opt o; o.Kata = 3; o.ToHira = 2; return o; }(), "\xB1\x83\x41",
     "\xB1\x82\xA0"},
    {"ガ。 to ｶﾞ｡", K(1), "\x83\x4B\x81\x42", "\xB6\xDE\xA1"},
    {"ＡＢ１ to AB1", [] { Opt o; o.Mark = 1; return o; }(), "\x82\x60\x82\x61\x82\x50", "AB1"},
    {"ab to ＡＢ", [] { Opt o; o.Mark = 2; o.ConvSize = 2; return o; }(), "ab", "\x82\x60\x82\x61"},
    {"small: AアＡ to aァａ", [] { Opt o; o.ConvSize = 1; return o; }(), "A\x83\x41\x82\x60", "a\x83\x40\x82\x81"},
    {"space to full", [] { Opt o; o.Space = 2; return o; }(), "A B", "A\x81\x40" "B"},
    {"full space to half", [] { Opt o; o.Space = 1; return o; }(), "A\x81\x40" "B", "A B"},
    {"あい to ｱｲ", [] { Opt o; o.Hira = 1; return o; }(), "\x82\xA0\x82\xA2", "\xB1\xB2"},
    {"あい to アイ", [] { Opt o; o.Hira = 2; return o; }(), "\x82\xA0\x82\xA2", "\x83\x41\x83\x43"},
    {"h1Kata with kHira: あア to ｱあ", [] { Opt o; o.Hira = 1; o.Kata = 3; return o; }(), "\x82\xA0\x83\x41",
     "\xB1\x82\xA0"},
    {"TAB to two full spaces", [] { Opt o; o.Tab = 1; o.SpLen = 2; o.Space = 2; return o; }(), "A\tB",
     "A\x81\x40\x81\x40" "B"},
    // edge cases
    {"empty", {}, "", ""},
    {"lone ｶ widened", K(2), "\xB6", "\x83\x4A"},
    {"あA unchanged", {}, "\x82\xA0" "A", "\x82\xA0" "A"},
    {"mark only merges with the kana before: ｱｶﾞ", K(2), "\xB1\xB6\xDE", "\x83\x41\x83\x4B"},
    {"leading mark stays: ﾞｱ", K(2), "\xDE\xB1", "\x81\x4A\x83\x41"},
    {"th2Only keeps ｶﾞ", [] { Opt o; o.Kata = 3; o.ToHira = 2; return o; }(), "\xB6\xDE", "\xB6\xDE"},
    {"CR LF kept", {}, "A\r\nB", "A\r\nB"},
    {"CR at the end becomes CR LF", {}, "A\r", "A\r\n"},
    {"lone LF copied", {}, "A\nB", "A\nB"},
    {"TAB removed with SpLen 0", [] { Opt o; o.Tab = 1; return o; }(), "A\tB", "AB"},
    {"TAB removed with SpLen < 0", [] { Opt o; o.Tab = 1; o.SpLen = -3; return o; }(), "A\tB", "AB"},
    {"TAB kept with Tab 0", [] { Opt o; o.SpLen = 3; return o; }(), "A\tB", "A\tB"},
    {"Tab 2 acts as tbSpace", [] { Opt o; o.Tab = 2; o.SpLen = 3; return o; }(), "\t", "   "},
    {"a lead byte takes the next byte whatever it is",
     [] { Opt o; o.Space = 2; return o; }(), "A\x82 B", "A\x82 B"},
    {"ヰ has no half width", K(1), "\x83\x90", "\x83\x90"},
    {"ヰ with th1Only stays", [] { Opt o; o.Kata = 3; o.ToHira = 1; return o; }(), "\x83\x90", "\x83\x90"},
    {"ゐ to ヰ, full width kept", [] { Opt o; o.Hira = 1; return o; }(), "\x82\xEE", "\x83\x90"},
    {"ー narrows with k1byte, － needs m1All", K(1), "\x81\x5B\x81\x7C", "\xB0\x81\x7C"},
    {"no size step for the full space", [] { Opt o; o.Space = 1; o.ConvSize = 2; return o; }(), "\x81\x40", " "},
    {"out-of-range values act as 0",
     [] { Opt o; o.Kata = 7; o.Mark = 9; o.Hira = 5; o.Space = 3; o.ConvSize = 4; return o; }(),
     "\xB1\x82\x60\x82\xA0\x81\x40 a", "\xB1\x82\x60\x82\xA0\x81\x40 a"},
    {"ToHira 3 acts as thAll", [] { Opt o; o.Kata = 3; o.ToHira = 3; return o; }(), "\xB1\x83\x41",
     "\x82\xA0\x82\xA0"},
};

TEST(Convert, CasesFromTheRules) {
    for (const Case& c : kCases) {
        hanzen::THanZen hz(nullptr);
        hz.SetOptions(c.opt.Get());
        // Both sides go through Hex, so a failure shows the exact bytes even where they do not
        // print as text.
        EXPECT_EQ(Hex(hz.Convert(c.in)), Hex(c.out)) << c.name << "\n  input " << Hex(c.in);
    }
}

// Where the walk keeps bytes a walk cut at 0x00 or paired with the end would lose.
TEST(Convert, NoByteIsLost) {
    struct Keep {
        const char* name;
        Opt opt;
        S in, out;
    };
    // Inputs holding 0x00 need the explicit length, as a string built from a plain literal ends at
    // the first zero byte. In "A\r\xB6" the CR gains its LF and the byte after it is still
    // converted: B6 becomes 83 4A.
    const Keep cases[] = {
        {"0x00 is copied and the rest converted", K(2), S("AB\0\xB6\xDE", 5), S("AB\0\x83\x4B", 5)},
        {"0x00 first", {}, S("\0CD", 3), S("\0CD", 3)},
        {"lead byte last: the byte alone, no 0x00", {}, "A\x82", "A\x82"},
        {"lead byte last under every conversion", [] { Opt o; o.Kata = 3; o.Hira = 1; o.ConvSize = 2; return o; }(),
         "\x83", "\x83"},
        {"lead byte then 0x00 keeps both", {}, S("\x82\0" "A", 3), S("\x82\0" "A", 3)},
        {"CR then another byte keeps the byte", K(2), "A\r\xB6", "A\r\n\x83\x4A"},
        {"CR CR", {}, "\r\r", "\r\n\r\n"},
    };
    for (const Keep& c : cases) {
        hanzen::THanZen hz(nullptr);
        hz.SetOptions(c.opt.Get());
        EXPECT_EQ(Hex(hz.Convert(c.in)), Hex(c.out)) << c.name;
    }
}

// Convert must follow the current options at every call, so nothing worked out for an earlier
// setting may stick to the converter.
TEST(Convert, ReadsOptionsAsTheyStandAtEachCall) {
    hanzen::THanZen hz(nullptr);
    const S in = "\xB6\xDE";
    EXPECT_EQ(hz.Convert(in), in);
    hz.SetKata(hanzen::k2byte);
    EXPECT_EQ(Hex(hz.Convert(in)), Hex("\x83\x4B"));
    // Going back to kNone must bring back the unchanged copy, even after a call that merged B6 DE
    // into 83 4B.
    hz.SetKata(hanzen::kNone);
    EXPECT_EQ(hz.Convert(in), in);
}

}  // namespace
