// hanzen settings: what it says about values, columns and lines of a file.
#include <gtest/gtest.h>

#include <string>

#include "cli/option_values.h"
#include "cli/settings_explain.h"
#include "cli/settings_model.h"
#include "cli/settings_words.h"
#include "hanzen/hanzen.h"
#include "tests/support/bytes.h"
#include "tests/support/scratch_dir.h"

namespace {

using hanzen::cli::MeaningOf;

// Text in which every option value of the enumerations changes something:
// ｶﾞ ｧ a A Ａ ア ァ あ ヰ, a space and a full-width space, 1 １ - － ｰ カ゛ ヽ.
const std::string kProbe =
    "\xB6\xDE\xA7\x61\x41\x82\x60\x83\x41\x83\x40\x82\xA0\x83\x90\x20\x81\x40"
    "\x31\x82\x50\x2D\x81\x7C\xB0\x83\x4A\x81\x4A\x81\x52";

// Converts kProbe with default options save for one key and the Kata it needs, so differing
// outputs come from that key's value alone. key is an index into kColumnKeys and must not be a
// Text key, since value is a single byte.
std::string ConvertWith(int key, std::uint8_t value) {
    hanzen::TOptions options;
    using namespace hanzen::library;
    // ToHira and IterationMarks act only with Kana=3, LongVowel and Marks=1
    // when Kana widens
    if (key == ckToHira || key == ckIterationMarks) options.Kata = hanzen::kHira;
    // Kata has to be set before the key under test is written. Value 0 gets the same Kata as the
    // values it is compared with, so the setup itself never counts as a difference.
    if (key == ckLongVowel || key == ckMarks) options.Kata = hanzen::k2byte;
    const hanzen::library::TColumnKey& k = hanzen::library::kColumnKeys[key];
    if (k.Kind == hanzen::library::TKeyKind::ByMark)
        options.*k.ByMarkField = value;
    else
        options.*k.Field = value;
    hanzen::THanZen converter(nullptr);
    converter.SetOptions(options);
    return converter.Convert(kProbe);
}

// What the explanation claims a value acts as, checked with the converter
// for every byte of every key.
TEST(SettingsWords, EveryByteActsAsItIsSaidTo) {
    for (int key = 0; key < hanzen::library::kColumnKeyCount; ++key) {
        if (hanzen::library::kColumnKeys[key].Kind == hanzen::library::TKeyKind::Text) continue;
        // Each value from 1 to the maximum must convert differently from 0. Otherwise a key whose
        // characters are missing from kProbe would give one output for every byte, and the
        // comparison below would pass whatever MeaningOf claims. A failure therefore ends the
        // test.
        for (int v = 1; v <= hanzen::library::EnumerationMax(hanzen::library::kColumnKeys[key]); ++v)
            ASSERT_NE(ConvertWith(key, static_cast<std::uint8_t>(v)), ConvertWith(key, 0))
                << "the probe does not show " << hanzen::library::kColumnKeys[key].Name << "=" << v;
        // Kana=7, for example, is said to act as 0, so converting with 7 must give the same bytes
        // as converting with 0. The counter is an int because a std::uint8_t would wrap and never
        // reach 256.
        for (int b = 0; b < 256; ++b) {
            const std::uint8_t actsAs = MeaningOf(key, b).ActsAs;
            EXPECT_EQ(ConvertWith(key, static_cast<std::uint8_t>(b)), ConvertWith(key, actsAs))
                << hanzen::library::kColumnKeys[key].Name << "=" << b << " said to act as " << int(actsAs);
        }
    }
}

// MeaningOf takes a full 32-bit value and narrows it in two steps: the low byte is kept, then a
// byte outside the key's range acts as 0. The note tells only the steps that changed something.
TEST(SettingsWords, NotesSayHowAValueBecameWhatItActsAs) {
    struct Case {
        int key;
        std::int32_t value;
        int actsAs;
        const char* note;
        const char* words;
    };
    // Keys 1, 2 and 3 are Kana, ToHira and Hiragana. 258 is 0x102, whose low byte 2 is in range,
    // so the note stops there; -1 has the low byte 255, which is also out of range, so both parts
    // appear.
    const Case kCases[] = {
        {1, 7, 0, "outside 0..3: acts as 0", "katakana unchanged"},
        {2, 5, 0, "outside 0..2: acts as 0", "with Kana=3: katakana of both widths"},
        {1, 258, 2, "low byte 2", "half-width katakana to full width, marks merged"},
        {3, -1, 0, "low byte 255, outside 0..2: acts as 0", "hiragana unchanged"},
        {2, 257, 1, "low byte 1", "with Kana=3: half-width katakana only"},
        {1, 3, 3, "", "katakana to hiragana"},
    };
    for (const Case& c : kCases) {
        const hanzen::cli::TKeyMeaning m = MeaningOf(c.key, c.value);
        EXPECT_EQ(m.ActsAs, c.actsAs) << c.value;
        EXPECT_EQ(m.Note, c.note) << c.value;
        // Words is a C string, so its contents are compared; EXPECT_EQ would compare addresses.
        EXPECT_STREQ(m.Words, c.words) << c.value;
    }
}

// Column 2 has no section but lies within ColCount=3, so it takes zeros and not [Col 0], which
// serves only the columns after the third. The other sections mix values that are out of range,
// wider than a byte or no integer.
TEST(SettingsExplain, SaysWhatEachColumnDoesAndWhy) {
    hanzen::test_support::TScratchDir dir;
    hanzen::test_support::WriteBytes(dir / "s.ini",
                            "[Common]\nSeparate=0\nColCount=3\n"
                            "[Col 0]\nKana=3\nToHira=5\n"
                            "[Col 1]\nKana=7\nAlphabet=1.5\n"
                            "[Col 3]\nKana=258\nToHira=1\n");
    const std::string text = hanzen::cli::ExplainSettings(*hanzen::cli::TSettings::ReadFile(dir / "s.ini"));
    // Each piece is searched for on its own, so their order is not checked. A piece ending in a
    // line break also pins the end of its line: the missing list of column 1 must stop at Space,
    // because Alphabet is given there, if only as 1.5.
    for (const char* says : {
             "Separate=0       fields are separated by TABs",
             "ColCount=3       columns 1 to 3 have sections of their own; [Col 0] serves column 4 onwards",
             "Column 1 [Col 1]: nothing converted",
             "    Kana=7           outside 0..3: acts as 0: katakana unchanged",
             "    Alphabet=1.5     no integer, so 0: letters, digits and symbols unchanged",
             "    missing, so 0: Convert, ToHira, Hiragana, Space\n",
             "Column 2 [Col 2]: nothing converted\n    missing, so 0: Convert, Kana, ToHira, Hiragana, Space, Alphabet",
             "Column 3 [Col 3]: half-width katakana to full width, marks merged\n",
             "    Kana=258         low byte 2: half-width katakana to full width",
             "    ToHira=1         with Kana=3: half-width katakana only (ｱア -> あア); no effect, as Kana is not 3",
             "Column 4 onwards [Col 0]: katakana to hiragana\n",
             "    ToHira=5         outside 0..2: acts as 0: with Kana=3: katakana of both widths",
         })
        EXPECT_NE(text.find(says), std::string::npos) << says << "\n---\n" << text;
}

// The opt-in keys are named only where given; a class key that is no
// integer leaves its class to Alphabet.
TEST(SettingsExplain, OptInKeysWhereGiven) {
    hanzen::test_support::TScratchDir dir;
    // Digits=0 is a given value and shields digits from Alphabet=1, while Letters=x is no integer
    // and leaves letters to Alphabet. Keep holds the code page 932 bytes 81 5B, which the
    // explanation must show as ー.
    hanzen::test_support::WriteBytes(dir / "s.ini",
                            "[Common]\nColCount=1\n"
                            "[Col 0]\nAlphabet=1\nDigits=0\nLetters=x\nMarks=2\n"
                            "[Col 1]\nKeep=\x81\x5B\nKana=2\nLongVowel=1\n");
    const std::string text = hanzen::cli::ExplainSettings(*hanzen::cli::TSettings::ReadFile(dir / "s.ini"));
    for (const char* says : {
             "Column 1 [Col 1]: half-width katakana to full width, marks merged; some characters kept as they are; "
             "the half-width long-vowel mark widens to the full-width long-vowel mark\n",
             "    Keep=ー          characters never changed\n",
             "    missing, so 0: Convert, ToHira, Hiragana, Space, Alphabet\n",
             "Column 2 onwards [Col 0]: full-width letters, digits and symbols to ASCII; digits unchanged, whatever "
             "Alphabet says; a full-width kana and a full-width mark after it join, after the other conversions\n",
             "    Letters=x        no integer, so Alphabet decides\n",
             "    Digits=0         digits unchanged, whatever Alphabet says\n",
         })
        EXPECT_NE(text.find(says), std::string::npos) << says << "\n---\n" << text;
    // Neither section gives Symbols. The search is case-sensitive, so the words "digits and
    // symbols" in the description of Alphabet do not match.
    EXPECT_EQ(text.find("Symbols"), std::string::npos) << text;
}

TEST(SettingsExplain, RemarksOnLinesTheLibraryNeverReads) {
    struct Case {
        const char* text;
        // Passed to the review as an argument: rows without a ColCount line rely on it to say
        // which [Col N] are read.
        std::int32_t colCount;
        const char* remark;  // "" for none at all
    };
    const Case kCases[] = {
        {"[Common]\nColCount=2\n[Col 0]\n[Col 1]\nKana=2\n", 2, ""},
        {"[Common]\nColCount=2\n[Col 5]\nKana=2\n", 2, "line 3: [Col 5] is not read: ColCount is 2"},
        {"[Col 0]\n", -1, "line 1: [Col 0] is not read: ColCount is negative"},
        {"[Col01]\nKana=2\n", 1, "line 1: [Col01] is not read: column sections are named [Col 0], [Col 1]"},
        {"[Col 01]\n", 1, "line 1: [Col 01] is not read: column sections are named"},
        {"[Colum 1]\n", 1, "[Colum 1] is not read: column sections are named"},
        {"[Settings]\n", 1, "line 1: [Settings] is not a section the library reads"},
        {"[Col 1]\n\n[col 1]\nKana=2\n", 1, "line 3: [col 1] repeats the section of line 1; only the first is read"},
        {"[Col 1]\r\nAlphbet=1\r\n", 1, "line 2: 'Alphbet' is not a key the library reads (Convert, Kana"},
        {"[Common]\nColcount=1\nCols=2\n", 1, "line 3: 'Cols' is not a key the library reads (Separate, ColCount, Quote, Encoding)"},
        {"[Col 1]\nkana=2\nKANA=3\n", 1, "line 3: 'KANA' repeats line 2; only the first counts"},
        {"[Col 1]\nKana\nKana=2\n", 1, "line 2: 'Kana' has no '=', so it takes its default"},
        {"Separate=0\n[Common]\n", 0, "line 1: 'Separate' is outside any section and not read"},
        {"[Col 1]\rKana=2\r[Col 9]\r", 1, "line 3: [Col 9] is not read"},
        // values that are no integer take the default, a comment after one among them
        {"[Common]\nColCount=4   ; columns 1..4\n", 0,
         "line 2: 'ColCount=4   ; columns 1..4' has a value that is no integer (a ';' comment must be a line of "
         "its own), so ColCount takes its default 0"},
        {"[Common]\nSeparate=tab\n", 0, "line 2: 'Separate=tab' has a value that is no integer, so Separate takes its default 1"},
        {"[Col 1]\nKana=1.5\n", 1, "line 2: 'Kana=1.5' has a value that is no integer, so Kana takes its default 0"},
        {"[Col 1]\nKana=\n", 1, "line 2: 'Kana=' has a value that is no integer"},
        {"[Col 1]\nKana=2\nKana=x\n", 1, "line 3: 'Kana' repeats line 2"},  // the repeat is not read at all
        {"[Common]\nIndex=x\nColCount=0x1F\nSeparate=\"0\"\n[Col 1]\nKana= $FF\n", 31, ""},
    };
    for (const Case& c : kCases) {
        const std::string remarks = hanzen::cli::ReviewSettingsText(c.text, c.colCount);
        // An empty remark demands an empty result, so one needless remark fails the row. The other
        // rows search for a substring and allow further remarks beside it.
        if (*c.remark == '\0')
            EXPECT_EQ(remarks, "") << c.text;
        else
            EXPECT_NE(remarks.find(c.remark), std::string::npos) << c.text << "\n---\n" << remarks;
    }
}

}  // namespace
