// Record conversion: splitting, per-column options, joining, and the streamed
// form that the file driver uses.
#include "library/record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "hanzen/field_walk.h"
#include "hanzen/simd/dispatch.h"
#include "tests/support/bytes.h"
#include "tests/support/walk_paths.h"

namespace hanzen::library {
namespace {

using test_support::Hex;

class RecordTest : public ::testing::Test {
protected:
    void SetUp() override { ResetSettings(); }
    void TearDown() override { ResetSettings(); }
};

// Kana=2 widens half-width kana: ｱ (0xB1) becomes ア (0x83 0x41).
constexpr const char* kA = "\xB1";
constexpr const char* kWideA = "\x83\x41";

TEST_F(RecordTest, SplitsAtTheSeparatorWithoutQuoting) {
    Separate = 1;
    ColSettings[0].Kana = 2;
    struct Case {
        std::string in, out;
    } cases[] = {
        {std::string(kA), std::string(kWideA) + "\r\n"},                                   // one field
        {std::string(kA) + ",," + kA, std::string(kWideA) + ",," + kWideA + "\r\n"},       // empty middle field
        {std::string(kA) + ",", std::string(kWideA) + ",\r\n"},                            // trailing separator
        {",,,", ",,,\r\n"},                                                                // separators only
        {"\"x,y\"", "\"x,y\"\r\n"},                                                        // quotes are bytes
        {std::string(kA) + "\t" + kA, std::string(kWideA) + "\t" + kWideA + "\r\n"},       // TAB is a byte here
        {std::string(" ") + kA + " ", std::string(" ") + kWideA + " \r\n"},                // blanks kept
    };
    for (const Case& c : cases) EXPECT_EQ(Hex(ConvertRecord(c.in)), Hex(c.out)) << Hex(c.in);

    Separate = 0;  // TAB splits, commas are ordinary bytes
    EXPECT_EQ(Hex(ConvertRecord(std::string(kA) + "," + kA + "\t")),
              Hex(std::string(kWideA) + "," + kWideA + "\t\r\n"));
}

TEST_F(RecordTest, ColumnsTakeTheirOwnSectionOrColZero) {
    Separate = 1;
    ColCount = 2;
    ColSettings[0].Kana = 2;      // columns 3 and after: widen
    ColSettings[1].Alphabet = 1;  // column 1: full-width letters to ASCII
    ColSettings[2].Kana = 0;      // column 2: nothing
    const std::string in = std::string("\x82\x60,") + kA + "," + kA + "," + kA;
    EXPECT_EQ(Hex(ConvertRecord(in)), Hex(std::string("A,") + kA + "," + kWideA + "," + kWideA + "\r\n"));

    ColCount = -1;  // every field takes Col 0, whatever else the table holds
    EXPECT_EQ(Hex(ConvertRecord(std::string(kA) + "," + kA)), Hex(std::string(kWideA) + "," + kWideA + "\r\n"));
}

TEST_F(RecordTest, OptionsGetTheLowByteOfTheSetting) {
    Separate = 1;
    struct Case {
        std::int32_t kana;
        bool widens;
    };
    const Case kCases[] = {
        {258, true},    // low byte 2: widen
        {-254, true},   // 0xFFFFFF02: low byte 2
        {-1, false},    // 255: outside the enumeration, acts as none
        {130, false},   // 0x82: all eight bits count, so not 2
    };
    for (const Case& c : kCases) {
        ColSettings[0].Kana = c.kana;
        EXPECT_EQ(Hex(ConvertRecord(kA)), Hex(std::string(c.widens ? kWideA : kA) + "\r\n")) << "Kana=" << c.kana;
    }
}

TEST_F(RecordTest, ManyColumnsBeyond255GetTheirSettings) {
    Separate = 1;
    ColCount = 300;
    ColSettings.resize(301);
    ColSettings[300].Kana = 2;
    std::string line;
    for (int i = 0; i < 299; ++i) line += ",";
    line += kA;
    const std::string out = ConvertRecord(line);
    EXPECT_EQ(Hex(out.substr(299)), Hex(std::string(kWideA) + "\r\n"));
}

// The streamed form, fed in random pieces, writes what ConvertRecord writes.
TEST_F(RecordTest, StreamInPiecesEqualsWholeLine) {
    static const char kBytes[] = {'\xB6', '\xDE', '\xDF', '\x82', '\x83', '\x41', '\xA0', ',', '\t', ' ', '\r', 'a', '\x81', '\x40'};
    std::mt19937 rng(99);
    for (int round = 0; round < 200; ++round) {
        ResetSettings();
        Separate = static_cast<std::int32_t>(rng() % 2);
        ColCount = static_cast<std::int32_t>(rng() % 4);
        for (int k = 0; k <= ColCount; ++k) {
            ColSettings[k].Kana = static_cast<std::int32_t>(rng() % 4);
            ColSettings[k].Alphabet = static_cast<std::int32_t>(rng() % 3);
            ColSettings[k].Convert = static_cast<std::int32_t>(rng() % 3);
            ColSettings[k].Space = static_cast<std::int32_t>(rng() % 3);
        }
        std::string line;
        for (std::size_t n = rng() % 40; n > 0; --n) line += kBytes[rng() % sizeof kBytes];

        TRecordStream stream;
        std::string out;
        stream.Begin();
        for (std::size_t pos = 0; pos < line.size();) {
            const std::size_t n = std::min<std::size_t>(1 + rng() % 4, line.size() - pos);
            stream.Feed(line.data() + pos, n, out);
            pos += n;
        }
        stream.End(out);
        ASSERT_EQ(Hex(out), Hex(ConvertRecord(line))) << Hex(line);
    }
}

// One stream keeps its compiled tables from record to record: every way of
// writing the settings between two records must still reach the next one,
// not only ResetSettings and loads.
TEST_F(RecordTest, SettingsWrittenBetweenRecordsReachTheNextRecord) {
    Separate = 1;
    TColSetting wide;
    wide.Kana = 2;
    const std::string a(kA), w(kWideA);
    struct Step {
        const char* how;
        std::function<void()> write;
        std::string out;
    } steps[] = {
        {"nothing yet", [] {}, a + "," + a},
        {"a record's key", [] { ColCount = 1, ColSettings[1].Kana = 2; }, w + "," + a},
        {"the whole table", [&] {
             std::vector<TColSetting> records(256);
             records[0] = wide;
             ColSettings = records;
         }, a + "," + w},
        {"through iterators", [] { std::fill(ColSettings.begin(), ColSettings.end(), TColSetting{}); }, a + "," + a},
        {"assign", [&] { ColSettings.assign(256, wide); }, w + "," + w},
        {"a record replaced", [] { ColSettings[0] = TColSetting{}; }, w + "," + a},
        {"the count only", [] { ColCount = 0; }, a + "," + a},
    };
    TRecordStream stream;
    for (const Step& step : steps) {
        step.write();
        std::string out;
        stream.Begin();
        stream.Feed(a.data(), 1, out);
        stream.Feed(",", 1, out);
        stream.Feed(a.data(), 1, out);
        stream.End(out);
        EXPECT_EQ(Hex(out), Hex(step.out + "\r\n")) << step.how;
    }
}

// Runs of copied bytes next to separators: each field keeps its own tables,
// whether its neighbour has the same ones or others.
TEST_F(RecordTest, CopiedRunsKeepEachFieldsTables) {
    Separate = 1;
    ColCount = 3;
    ColSettings[1].Alphabet = 1;  // fields 0 and 1: full-width letters narrowed
    ColSettings[2].Alphabet = 1;
    ColSettings[3].Kana = 2;  // field 2: kana widened; the rest copied ([Col 0])
    const std::string a(kA), w(kWideA);
    struct Case {
        std::string in, out;
    } cases[] = {
        {"ab,cd," + a + "," + a, "ab,cd," + w + "," + a},
        {"ab,\x82\x60," + a, "ab,A," + w},          // the run stops at a pair to convert
        {"a,b,c,\x82,\x82\x60,x", "a,b,c,\x82,\x82\x60,x"},  // a lone lead byte ends its field
        {"a,b,c,d,e,f,g," + a, "a,b,c,d,e,f,g," + a},
    };
    for (const Case& c : cases) {
        TRecordStream stream;
        std::string out;
        stream.Begin();
        stream.Feed(c.in.data(), c.in.size(), out);
        stream.End(out);
        EXPECT_EQ(Hex(out), Hex(c.out + "\r\n")) << Hex(c.in);
    }
}

// The one-pass walk against fields cut first and converted one by one, each
// whole: one stream over many records, fed in pieces, its settings changed
// between records (tables kept from the old ones must not be used), lead
// bytes right before separators, more columns than the stream keeps tables
// for. With the kernels on (every path), runs go on through separators into
// fields with the same tables and must stop at the first field without them.
class RecordWalkTest : public RecordTest, public ::testing::WithParamInterface<int> {
protected:
    // -1: the step walk alone; else the kernels on this path from the first byte
    void SetUp() override {
        RecordTest::SetUp();
        if (!hanzen::test_support::UseWalkPath(GetParam())) GTEST_SKIP() << "not on this CPU";
    }
    void TearDown() override {
        hanzen::test_support::RestoreWalkPath(FSaved);
        RecordTest::TearDown();
    }
    hanzen::simd::TPath FSaved = hanzen::simd::ActivePath();

    // The record's fields cut first and converted one by one, each whole.
    static std::string FieldsOneByOne(const std::string& line, char sep) {
        std::string expected;
        std::size_t field = 0, start = 0;
        for (;;) {
            const std::size_t end = std::min(line.find(sep, start), line.size());
            hanzen::THanZen hz(nullptr);
            hanzen::TTextStream whole(hz);
            whole.Start(FieldOptions(field++));
            whole.Feed(line.data() + start, end - start, expected);
            whole.Finish(expected);
            if (end == line.size()) break;
            expected += sep;
            start = end + 1;
        }
        expected += "\r\n";
        return expected;
    }
};

TEST_P(RecordWalkTest, OnePassWalkEqualsFieldsConvertedOneByOne) {
    static const char kBytes[] = {'\xB6', '\xDE', '\xDF', '\x82', '\x83', '\x41', '\xA0', ',', ',', '\t', ' ',
                                  '\r',   'a',    '\x81', '\x40', '\x88', '\x9F', 'A', '\xE0', '\xB3', '\xCA', '1'};
    std::mt19937 rng(17);
    TRecordStream stream;
    const int rounds = GetParam() < 0 ? 600 : 300;  // each round completes new tables
    for (int round = 0; round < rounds; ++round) {
        ResetSettings();
        Separate = static_cast<std::int32_t>(rng() % 4 != 0);
        ColCount = static_cast<std::int32_t>(rng() % 24);
        for (int k = 0; k <= ColCount; ++k) {
            if (k > 1 && rng() % 2 == 0) {
                // the same settings as the column before: a run may go on into it
                ColSettings[k] = std::as_const(ColSettings)[k - 1];
                continue;
            }
            ColSettings[k].Kana = static_cast<std::int32_t>(rng() % 4);
            ColSettings[k].Alphabet = static_cast<std::int32_t>(rng() % 3);
            ColSettings[k].Convert = static_cast<std::int32_t>(rng() % 3);
            ColSettings[k].Space = static_cast<std::int32_t>(rng() % 3);
            ColSettings[k].Hiragana = static_cast<std::int32_t>(rng() % 3);
            // the opt-in keys; Marks=2 columns take the text stream's joining pass
            ColSettings[k].Marks = static_cast<std::int32_t>(rng() % 3);
            ColSettings[k].LongVowel = static_cast<std::int32_t>(rng() % 2);
            if (rng() % 4 == 0) ColSettings[k].Keep = "\xB6";
        }
        // short records, and long ones in which the vector kernels run whole blocks
        std::string line;
        for (std::size_t n = rng() % (round % 3 == 0 ? 400 : 120); n > 0; --n) line += kBytes[rng() % sizeof kBytes];

        const std::string expected = FieldsOneByOne(line, Separate != 0 ? ',' : '\t');

        std::string out;
        stream.Begin();
        const std::size_t piece = round % 2 ? 9 : 200;
        // the last piece told as such, or not (the walk then holds its last byte)
        const bool toldLast = rng() % 2 == 0;
        for (std::size_t pos = 0; pos < line.size();) {
            const std::size_t n = std::min<std::size_t>(rng() % piece, line.size() - pos);
            stream.Feed(line.data() + pos, n, out, toldLast && pos + n == line.size());
            pos += n;
        }
        stream.End(out);
        ASSERT_EQ(Hex(out), Hex(expected)) << Hex(line) << " ColCount " << ColCount;
    }
}

// Names in columns that narrow full-width letters, digits and the space:
// the hiragana and most punctuation are copied with the kanji (0x82 and
// 0x81 copy only some of their pairs), the digits, parentheses and space
// narrowed (codes and phone numbers all of whose pairs are), at every offset
// from a block's start, in fields of the same
// tables and of others (a widening column between them, and one that also
// narrows katakana).
TEST_P(RecordWalkTest, NamesWithHiraganaAndFullWidthDigitsInANarrowingColumn) {
    Separate = 1;
    ColCount = 5;
    for (int k : {1, 2, 4, 5}) {
        ColSettings[k].Alphabet = 1;
        ColSettings[k].Space = 1;
    }
    ColSettings[3].Kana = 2;
    ColSettings[5].Kana = 1;  // and the full-width katakana to half width, voiced ones to two bytes
    static const char* const kNames[] = {
        "\x88\xC8\x89\xBA\x82\xC9\x8C\x66\x8D\xDA\x82\xAA\x82\xC8\x82\xA2\x8F\xEA\x8D\x87",  // 以下に掲載がない場合
        "\x96\x6B\x88\xB0\x90\xBC\x81\x69\x82\x50\x81\x60\x82\x52\x92\x9A\x96\xDA\x81\x6A",  // 北旭西（１～３丁目）
        "\x82\xB3\x82\xA2\x82\xBD\x82\xDC\x8E\x73\x81\x40\x82\x60\x82\x81\x81\x45",  // さいたま市　Ａａ・
        "\xB6\xDE\xB1",  // ｶﾞｱ
        "\x83\x4B\x83\x43\x83\x68\x81\x40\x83\x70\x81\x5B\x83\x4E",  // ガイド　パーク
        // codes and phone numbers: every pair narrowed, up to the field's end
        "\x82\x62\x82\x4F\x82\x4F\x82\x50",                                  // Ｃ００１
        "\x82\x4F\x82\x55\x81\x7C\x82\x57\x82\x56\x81\x7C\x82\x55\x82\x51",  // ０６－８７－６２
    };
    std::mt19937 rng(41);
    TRecordStream stream;
    for (int round = 0; round < 200; ++round) {
        std::string line(static_cast<std::size_t>(round % 70), 'A');  // the names at every offset
        for (int field = 0; field < 5; ++field) {
            if (field > 0) line += ',';
            for (std::size_t n = 1 + rng() % 6; n > 0; --n) line += kNames[rng() % std::size(kNames)];
        }
        // whole, or in pieces that may cut a pair
        std::string out;
        stream.Begin();
        const std::size_t piece = round % 2 ? 1 + rng() % 40 : line.size();
        for (std::size_t pos = 0; pos < line.size(); pos += piece)
            stream.Feed(line.data() + pos, std::min(piece, line.size() - pos), out);
        stream.End(out);
        ASSERT_EQ(Hex(out), Hex(FieldsOneByOne(line, ','))) << Hex(line);
    }
}

// Columns that copy every byte (their settings left at the defaults) at a
// record's start, between columns that convert, and after the last one set,
// with the bytes a copy must not take apart or convert: lead bytes before a
// separator and at a piece's end, kana with marks, full-width letters, a
// CR inside a record (alone it gains an LF, after a lead byte it is the
// pair's trail).
TEST_P(RecordWalkTest, CopiedColumnsAmongConvertedOnes) {
    static const char kBytes[] = {'\xB6', '\xDE', '\x82', '\x60', '\x81', ',', ',', 'a', ' ', '\x88', '\x9F', '\r'};
    std::mt19937 rng(23);
    TRecordStream stream;
    for (int round = 0; round < 200; ++round) {
        ResetSettings();
        Separate = 1;
        ColCount = 5;
        for (int k = 1; k <= ColCount; ++k) {
            if (rng() % 2 == 0) continue;  // copied
            ColSettings[k].Kana = 2;
            ColSettings[k].Alphabet = 1;
        }
        std::string line;
        for (std::size_t n = rng() % 300; n > 0; --n) line += kBytes[rng() % sizeof kBytes];
        std::string out;
        stream.Begin();
        for (std::size_t pos = 0; pos < line.size();) {
            const std::size_t n = std::min<std::size_t>(1 + rng() % 40, line.size() - pos);
            stream.Feed(line.data() + pos, n, out, false);
            pos += n;
        }
        stream.End(out);
        ASSERT_EQ(Hex(out), Hex(FieldsOneByOne(line, ','))) << Hex(line);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, RecordWalkTest, hanzen::test_support::WalkPaths(), hanzen::test_support::WalkPathName);

// A field counts as changed when its written bytes differ from its source
// bytes, quotes included; the count is the same however the line is cut into
// pieces and however often the output is taken away between them.
TEST_F(RecordTest, CountsTheFieldsWhoseBytesChanged) {
    Separate = 1;
    ColSettings[0].Kana = 2;
    TRecordFormat quoted;
    quoted.Quoted = true;
    TRecordFormat utf8;
    utf8.Encoding = TEncoding::Utf8;
    struct Case {
        TRecordFormat format;
        std::string line;
        std::uint64_t changed;
    } cases[] = {
        {{}, "", 0},
        {{}, std::string(kA) + ",x," + kA, 2},
        {{}, "\xB6\xDE,\x83\x4B", 1},            // ｶﾞ -> ガ: same length, other bytes; ガ stays
        {{}, "\xB6,\xB6\xDE", 2},                // the voiced mark joins across a piece
        {{}, "abc,,", 0},
        {quoted, "\"a\"\"b\",\"x,y\"", 0},       // quotes and doubled quotes written as read
        {quoted, std::string("\"") + kA + "\",z", 1},
        {quoted, std::string(kA) + "\"q\"", 1},  // bytes after a closing quote
        {utf8, "\xEF\xBD\xB1,a", 1},             // ｱ in UTF-8
    };
    for (const Case& c : cases)
        for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, c.line.size() + 1}) {
            TRecordStream stream(c.format);
            stream.CountChangedFields();
            hanzen::TOutBuffer out;
            for (int record = 0; record < 2; ++record) {
                stream.Begin();
                for (std::size_t pos = 0; pos < c.line.size(); pos += piece) {
                    stream.Feed(c.line.data() + pos, std::min(piece, c.line.size() - pos), out);
                    out.Clear();  // written away, as the driver does
                }
                stream.End(out);
                out.Clear();
            }
            EXPECT_EQ(stream.ChangedFields(), 2 * c.changed) << Hex(c.line) << " in pieces of " << piece;
        }
}

}  // namespace
}  // namespace hanzen::library
