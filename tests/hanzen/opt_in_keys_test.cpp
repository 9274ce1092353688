// The opt-in options: Letters, Digits, Symbols, Keep, LongVowel, Marks and
// IterationMarks. Each is checked over every character it touches, in both
// directions, at its default and at each value; the expected results come
// from the byte ranges of code page 932 written out here, or from the
// conversion the option stands in for, never from the code under test.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "hanzen/hanzen.h"
#include "hanzen/text_stream.h"
#include "tests/support/bytes.h"

namespace {

using hanzen::test_support::Hex;

std::string Convert(const hanzen::TOptions& o, const std::string& text) {
    hanzen::THanZen hz(nullptr);
    hz.SetOptions(o);
    return hz.Convert(text);
}

std::string Zen(std::uint8_t lead, std::uint8_t trail) { return {static_cast<char>(lead), static_cast<char>(trail)}; }

// The full-width form of an ASCII character: what Alphabet=2 makes of it (the
// widening table is pinned by the golden table dump).
std::string FullWidth(char a) {
    hanzen::TOptions o;
    o.Mark = hanzen::m2All;
    return Convert(o, std::string(1, a));
}

enum TClass { kLetter, kDigit, kSymbol };
TClass ClassOf(char a) {
    const auto u = static_cast<unsigned char>(a);
    return std::isalpha(u) ? kLetter : std::isdigit(u) ? kDigit : kSymbol;
}

// Letters, Digits and Symbols: a given key acts for its class as Mark would,
// and leaves the other classes to Mark; missing (cmByMark) it changes nothing.
TEST(OptInKeys, ClassKeysDecideForTheirClassInsteadOfMark) {
    hanzen::TClassMark hanzen::TOptions::*const keys[3] = {&hanzen::TOptions::Letters, &hanzen::TOptions::Digits,
                                                           &hanzen::TOptions::Symbols};
    for (int a = 0x21; a <= 0x7E; ++a) {
        const char ascii = static_cast<char>(a);
        const std::string full = FullWidth(ascii);
        ASSERT_EQ(full.size(), 2u) << a;
        for (int cls = kLetter; cls <= kSymbol; ++cls) {
            for (int mark = 0; mark <= 2; ++mark) {
                for (int value : {int(hanzen::cmByMark), 0, 1, 2, 7}) {
                    hanzen::TOptions o;
                    o.Mark = static_cast<hanzen::TMark>(mark);
                    o.*keys[cls] = static_cast<hanzen::TClassMark>(value);
                    const int acts = value == hanzen::cmByMark || ClassOf(ascii) != cls ? mark : value;
                    // both directions: ASCII widened by 2, full width narrowed by 1
                    EXPECT_EQ(Hex(Convert(o, std::string(1, ascii))), Hex(acts == 2 ? full : std::string(1, ascii)))
                        << "char " << a << " key " << cls << " mark " << mark << " value " << value;
                    EXPECT_EQ(Hex(Convert(o, full)), Hex(acts == 1 ? std::string(1, ascii) : full))
                        << "char " << a << " key " << cls << " mark " << mark << " value " << value;
                }
            }
        }
    }
    // the space stays with Space
    hanzen::TOptions o;
    o.Symbols = hanzen::m2All;
    EXPECT_EQ(Convert(o, " "), " ");
}

TEST(OptInKeys, ClassKeyExamples) {
    struct Case {
        int mark, letters, digits, symbols;
        const char* in;
        const char* out;
    };
    constexpr int no = hanzen::cmByMark;
    const Case kCases[] = {
        // Alphabet=1, Digits=0: letters and symbols narrowed, digits left
        {1, no, 0, no, "\x82\x60\x82\x50\x81\x7C", "A\x82\x50-"},  // Ａ１－
        // Digits=1 alone: only the digits
        {0, no, 1, no, "\x82\x73\x82\x50\x82\x52\x81\x7C", "\x82\x73" "13\x81\x7C"},  // Ｔ１３－
        // Alphabet=2, Letters=0: letters stay ASCII
        {2, 0, no, no, "a1-", "a\x82\x50\x81\x7C"},
    };
    for (const Case& c : kCases) {
        hanzen::TOptions o;
        o.Mark = static_cast<hanzen::TMark>(c.mark);
        o.Letters = static_cast<hanzen::TClassMark>(c.letters);
        o.Digits = static_cast<hanzen::TClassMark>(c.digits);
        o.Symbols = static_cast<hanzen::TClassMark>(c.symbols);
        EXPECT_EQ(Hex(Convert(o, c.in)), Hex(c.out)) << Hex(c.in);
    }
}

// The characters Keep can meet: every single byte and a spread of double-byte
// characters (symbols, digits, letters, hiragana, katakana, a kanji).
std::vector<std::string> KeepCandidates() {
    std::vector<std::string> chars;
    for (int b = 0; b < 256; ++b)
        if (!((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC))) chars.push_back(std::string(1, static_cast<char>(b)));
    for (int lead = 0x81; lead <= 0x83; ++lead)
        for (int trail = 0x40; trail <= 0xFC; ++trail)
            if (trail != 0x7F) chars.push_back(Zen(static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail)));
    chars.push_back("\x88\x9F");  // 亜
    return chars;
}

// Option sets under which nearly every character changes.
std::vector<hanzen::TOptions> BusyOptions() {
    hanzen::TOptions widen, narrow, hira;
    widen.Kata = hanzen::k2byte;
    widen.Mark = hanzen::m2All;
    widen.Space = hanzen::sp2byte;
    widen.ConvSize = hanzen::cvSmall;
    widen.Tab = hanzen::tbSpace;
    widen.SpLen = 2;
    narrow.Kata = hanzen::k1byte;
    narrow.Mark = hanzen::m1All;
    narrow.Space = hanzen::sp1byte;
    narrow.Hira = hanzen::h1Kata;
    narrow.ConvSize = hanzen::cvBig;
    hira.Kata = hanzen::kHira;
    hira.Hira = hanzen::h2Kata;
    hira.Marks = hanzen::smJoin;
    hira.IterationMarks = hanzen::imFollow;
    return {widen, narrow, hira};
}

// A kept character comes out as it went in, and the text around it converts
// as it would without it; without Keep nothing changes.
TEST(OptInKeys, KeptCharactersAreCopiedAndEndTheLookAhead) {
    const std::vector<std::string> chars = KeepCandidates();
    for (hanzen::TOptions o : BusyOptions()) {
        hanzen::TOptions none = o;
        // ｶ before it (a base that would take a kept mark), ア after it
        const std::string before = "\xB6", after = "\x83\x41";
        for (const std::string& c : chars) {
            // CR is a line end, never inside a field
            if (c == "\r" || c == before || c == after) continue;
            o.Keep = c;
            EXPECT_EQ(Hex(Convert(o, before + c + after)), Hex(Convert(none, before) + c + Convert(none, after)))
                << "kept " << Hex(c) << " kana " << int(o.Kata);
        }
        o.Keep.clear();
        EXPECT_EQ(Hex(Convert(o, "\xB6\xDE\x83\x4A\x81\x4A")), Hex(Convert(none, "\xB6\xDE\x83\x4A\x81\x4A")));
    }
    // a kept ﾞ is not merged; the rest of Keep's text counts character by
    // character (ー－～ holds no ﾞ)
    hanzen::TOptions o;
    o.Kata = hanzen::k2byte;
    o.Keep = "\xDE";
    EXPECT_EQ(Hex(Convert(o, "\xB6\xDE")), Hex("\x83\x4A\xDE"));  // カﾞ
    o.Keep = "\x81\x5B\x81\x7C\x81\x60";
    EXPECT_EQ(Hex(Convert(o, "\xB6\xDE\xB0")), Hex("\x83\x4B\x81\x7C"));  // ガ－
}

// LongVowel=1 makes the widened ｰ a ー wherever Kana widens it (Kana=2, and
// Kana=3 but for ToHira=2, which leaves half-width kana); narrowing is the same.
TEST(OptInKeys, LongVowelWidensToTheLongVowelMark) {
    const std::string minus = "\x81\x7C", longVowel = "\x81\x5B";
    for (int kata = 0; kata <= 4; ++kata) {
        for (int toHira = 0; toHira <= 2; ++toHira) {
            for (int lv : {0, 1, 2}) {
                hanzen::TOptions o;
                o.Kata = static_cast<hanzen::TKata>(kata);
                o.ToHira = static_cast<hanzen::TToHira>(toHira);
                o.LongVowel = static_cast<hanzen::TLongVowel>(lv);
                const bool widens = kata == 2 || (kata == 3 && toHira != 2);
                const std::string widened = widens ? (lv == 1 ? longVowel : minus) : "\xB0";
                EXPECT_EQ(Hex(Convert(o, "\xB0")), Hex(widened)) << kata << " " << toHira << " " << lv;
                // a mark after ｰ joins nothing: it widens on its own
                EXPECT_EQ(Hex(Convert(o, "\xB0\xDE")), Hex(widened + Convert(o, "\xDE"))) << kata << " " << lv;
                // the other direction: ー narrows to ｰ with Kana=1 alone
                EXPECT_EQ(Hex(Convert(o, longVowel)), Hex(kata == 1 ? "\xB0" : longVowel)) << kata << " " << lv;
                EXPECT_EQ(Hex(Convert(o, minus)), Hex(minus)) << kata << " " << lv;
            }
        }
    }
    hanzen::TOptions o;
    o.Kata = hanzen::k2byte;
    o.LongVowel = hanzen::lvLong;
    EXPECT_EQ(Hex(Convert(o, "\xBA\xB0\xCB\xB0")), Hex("\x83\x52\x81\x5B\x83\x71\x81\x5B"));  // ｺｰﾋｰ: コーヒー
}

// Marks=1 keeps every half-width base and its mark apart when widening: the
// pair converts as the two characters do one by one.
TEST(OptInKeys, MarksApartKeepsEveryBaseAndMarkApart) {
    for (int kata : {2, 3}) {
        for (int base = 0xA6; base <= 0xDD; ++base) {
            for (int mark : {0xDE, 0xDF}) {
                hanzen::TOptions o;
                o.Kata = static_cast<hanzen::TKata>(kata);
                const std::string b(1, static_cast<char>(base)), m(1, static_cast<char>(mark));
                o.Marks = hanzen::smApart;
                const std::string apart = Convert(o, b) + Convert(o, m);
                EXPECT_EQ(Hex(Convert(o, b + m)), Hex(apart)) << base << " " << mark;
                o.Marks = hanzen::smMerge;
                hanzen::TOptions def;
                def.Kata = o.Kata;
                EXPECT_EQ(Hex(Convert(o, b + m)), Hex(Convert(def, b + m))) << base << " " << mark;
            }
        }
    }
}

// The voiced and semi-voiced kana of code page 932, written out: the trail
// byte of each base with its voiced form at trail + 1 and, for the h-row, the
// semi-voiced at trail + 2.
struct TKanaRow {
    std::uint8_t Lead;
    std::vector<std::uint8_t> Voiced;  // trail + 1
    std::vector<std::uint8_t> Both;    // trail + 1 and trail + 2
};
const TKanaRow kKatakana{0x83,
                         {0x4A, 0x4C, 0x4E, 0x50, 0x52, 0x54, 0x56, 0x58, 0x5A, 0x5C, 0x5E, 0x60, 0x63, 0x65, 0x67},
                         {0x6E, 0x71, 0x74, 0x77, 0x7A}};
const TKanaRow kHiragana{0x82,
                         {0xA9, 0xAB, 0xAD, 0xAF, 0xB1, 0xB3, 0xB5, 0xB7, 0xB9, 0xBB, 0xBD, 0xBF, 0xC2, 0xC4, 0xC6},
                         {0xCD, 0xD0, 0xD3, 0xD6, 0xD9}};

// What Marks=2 makes of base + mark (trail 0x4A voiced, 0x4B semi-voiced),
// or "" when they stay.
std::string Joined(std::uint8_t lead, std::uint8_t trail, std::uint8_t mark) {
    const TKanaRow& row = lead == 0x83 ? kKatakana : kHiragana;
    for (std::uint8_t t : row.Voiced)
        if (t == trail && mark == 0x4A) return Zen(lead, t + 1);
    for (std::uint8_t t : row.Both)
        if (t == trail) return Zen(lead, static_cast<std::uint8_t>(t + (mark == 0x4A ? 1 : 2)));
    if (lead == 0x83 && trail == 0x45 && mark == 0x4A) return Zen(0x83, 0x94);  // ウ゛: ヴ
    return "";
}

TEST(OptInKeys, MarksJoinEveryFullWidthKanaWithAFullWidthMark) {
    for (std::uint8_t lead : {0x82, 0x83}) {
        const int first = lead == 0x83 ? 0x40 : 0x9F, last = lead == 0x83 ? 0x96 : 0xF1;
        for (int trail = first; trail <= last; ++trail) {
            if (trail == 0x7F) continue;
            for (std::uint8_t mark : {0x4A, 0x4B}) {
                const std::string base = Zen(lead, static_cast<std::uint8_t>(trail)), m = Zen(0x81, mark);
                const std::string joined = Joined(lead, static_cast<std::uint8_t>(trail), mark);
                for (int marks = 0; marks <= 3; ++marks) {
                    hanzen::TOptions o;
                    o.Marks = static_cast<hanzen::TMarks>(marks);
                    const std::string want = marks == 2 && !joined.empty() ? joined : base + m;
                    EXPECT_EQ(Hex(Convert(o, base + m)), Hex(want)) << Hex(base + m) << " marks " << marks;
                }
            }
        }
    }
    hanzen::TOptions o;
    o.Marks = hanzen::smJoin;
    // a mark after anything but a kana, a mark alone, two marks, ヽ゛
    EXPECT_EQ(Hex(Convert(o, "A\x81\x4A\x81\x4A\x83\x4A\x81\x4A\x81\x4A\x81\x52\x81\x4A")),
              Hex("A\x81\x4A\x81\x4A\x83\x4B\x81\x4A\x81\x52\x81\x4A"));
}

// Marks=2 runs after the column's other conversions, whatever they are.
TEST(OptInKeys, MarksJoinAfterTheOtherConversions) {
    struct Case {
        int kata, hira;
        const char* in;
        const char* out;
    };
    const Case kCases[] = {
        {2, 0, "\xB6\xDE", "\x83\x4B"},                  // ｶﾞ: ガ, merged as before
        {0, 0, "\xB6\xDE", "\xB6\xDE"},                  // half width: left
        {0, 2, "\x82\xA9\x81\x4A", "\x83\x4B"},          // か゛ with Hiragana=2: カ゛, then ガ
        {3, 0, "\x83\x6E\x81\x4B", "\x82\xCF"},          // ハ゜ with Kana=3: は゜, then ぱ
        {1, 0, "\x83\x4A\x81\x4A", "\xB6\xDE"},          // カ゛ narrowed first: ｶﾞ
        {2, 0, "\x82\xA4\x81\x4A", "\x82\xA4\x81\x4A"},  // う゛: no voiced hiragana
    };
    for (const Case& c : kCases) {
        hanzen::TOptions o;
        o.Kata = static_cast<hanzen::TKata>(c.kata);
        o.Hira = static_cast<hanzen::THira>(c.hira);
        o.Marks = hanzen::smJoin;
        EXPECT_EQ(Hex(Convert(o, c.in)), Hex(c.out)) << Hex(c.in);
    }
    // Keep with Marks=2: a pair whose base or mark is kept stays as it is
    hanzen::TOptions o;
    o.Marks = hanzen::smJoin;
    o.Keep = "\x81\x4A";  // ゛
    EXPECT_EQ(Hex(Convert(o, "\x83\x4A\x81\x4A\x83\x6E\x81\x4B")), Hex("\x83\x4A\x81\x4A\x83\x70"));
    o.Keep = "\x83\x4A";  // カ
    EXPECT_EQ(Hex(Convert(o, "\x83\x4A\x81\x4A\x83\x4C\x81\x4A")), Hex("\x83\x4A\x81\x4A\x83\x4D"));
}

// A kana at the end of one piece and its mark at the start of the next join,
// also between the records' fields' pieces.
TEST(OptInKeys, MarksJoinAcrossPieces) {
    hanzen::THanZen hz(nullptr);
    hz.SetMarks(hanzen::smJoin);
    hanzen::TTextStream stream(hz);
    std::string out;
    stream.Feed("\x83\x4A", 2, out);
    EXPECT_EQ(out, "");  // カ waits for what follows
    stream.Feed("\x81", 1, out);
    stream.Feed("\x4A\x83", 2, out);
    stream.Finish(out);
    EXPECT_EQ(Hex(out), Hex("\x83\x4B\x83"));  // ガ, then a lead byte cut short
    out.clear();
    stream.Feed("\x83\x6E", 2, out);
    stream.Finish(out);  // a held kana is let go at the end
    EXPECT_EQ(Hex(out), Hex("\x83\x6E"));
}

// IterationMarks=1: ヽヾ become ゝゞ where Kana=3 makes katakana hiragana, and
// ゝゞ become ヽヾ where Hiragana makes hiragana katakana (full width both ways,
// as there is no half-width form).
TEST(OptInKeys, IterationMarksFollowTheKanaConversions) {
    const std::string kata[2] = {"\x81\x52", "\x81\x53"}, hira[2] = {"\x81\x54", "\x81\x55"};
    for (int kana = 0; kana <= 4; ++kana) {
        for (int toHira = 0; toHira <= 2; ++toHira) {
            for (int hiragana = 0; hiragana <= 3; ++hiragana) {
                for (int im : {0, 1, 2}) {
                    hanzen::TOptions o;
                    o.Kata = static_cast<hanzen::TKata>(kana);
                    o.ToHira = static_cast<hanzen::TToHira>(toHira);
                    o.Hira = static_cast<hanzen::THira>(hiragana);
                    o.IterationMarks = static_cast<hanzen::TIterationMarks>(im);
                    for (int k = 0; k < 2; ++k) {
                        const bool toHiraOn = im == 1 && kana == 3 && toHira != 1;
                        const bool toKataOn = im == 1 && (hiragana == 1 || hiragana == 2);
                        EXPECT_EQ(Hex(Convert(o, kata[k])), Hex(toHiraOn ? hira[k] : kata[k]))
                            << kana << toHira << hiragana << im;
                        EXPECT_EQ(Hex(Convert(o, hira[k])), Hex(toKataOn ? kata[k] : hira[k]))
                            << kana << toHira << hiragana << im;
                    }
                }
            }
        }
    }
}

// The new options go through the virtual operations: a derived converter's
// mappings decide what Marks=2 joins and what LongVowel replaces.
class TOddKana : public hanzen::THanZen {
public:
    using THanZen::THanZen;
    std::string HanToZenChar(std::uint8_t ch, std::uint8_t next) const override {
        if (ch == 0xB6 && next == 0xDE) return "\x83\x94";  // ｶﾞ: ヴ instead of ガ
        if (ch == 0xB0) return "\x81\x60";                  // ｰ: ～
        return THanZen::HanToZenChar(ch, next);
    }
};

TEST(OptInKeys, DerivedConvertersOverridesApply) {
    TOddKana odd(nullptr);
    hanzen::THanZen base(nullptr);
    for (hanzen::THanZen* hz : {static_cast<hanzen::THanZen*>(&odd), &base}) {
        hz->SetMarks(hanzen::smJoin);
        hz->SetKata(hanzen::k2byte);
        hz->SetLongVowel(hanzen::lvLong);
    }
    const std::string text = "\x83\x4A\x81\x4A\xB0";  // カ゛ｰ
    EXPECT_EQ(Hex(odd.Convert(text)), Hex("\x83\x94\x81\x60"));    // ヴ～
    EXPECT_EQ(Hex(base.Convert(text)), Hex("\x83\x4B\x81\x5B"));  // ガー
}

// Options() and SetOptions() carry the new options, and each setter's value
// reaches the conversion (a fresh converter with the same options agrees).
TEST(OptInKeys, SettersReachTheConversion) {
    hanzen::THanZen hz(nullptr);
    const std::string text = "\x82\x60\x82\x50\x81\x7C\xB6\xDE\xB0\x81\x52\x83\x4A\x81\x4A";
    const std::string plain = hz.Convert(text);
    hz.SetKata(hanzen::kHira);
    struct Step {
        void (*Set)(hanzen::THanZen&);
    };
    const Step kSteps[] = {
        {[](hanzen::THanZen& h) { h.SetLetters(1); }},   {[](hanzen::THanZen& h) { h.SetDigits(1); }},
        {[](hanzen::THanZen& h) { h.SetSymbols(1); }},   {[](hanzen::THanZen& h) { h.SetLongVowel(1); }},
        {[](hanzen::THanZen& h) { h.SetMarks(1); }},     {[](hanzen::THanZen& h) { h.SetIterationMarks(1); }},
        {[](hanzen::THanZen& h) { h.SetMarks(2); }},     {[](hanzen::THanZen& h) { h.SetKeep("\x81\x52"); }},
    };
    std::string before = hz.Convert(text);
    EXPECT_NE(Hex(before), Hex(plain));
    for (const Step& step : kSteps) {
        step.Set(hz);
        const std::string after = hz.Convert(text);
        EXPECT_NE(Hex(after), Hex(before));
        hanzen::THanZen fresh(nullptr);
        fresh.SetOptions(hz.Options());
        EXPECT_EQ(Hex(fresh.Convert(text)), Hex(after));
        before = after;
    }
}

}  // namespace
