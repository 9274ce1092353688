// Whole lines through the record walk in one call (records ended at CR): they must come out as the splitter's line by line conversion
// writes them, whatever the line ends (CR LF, lone CR, an LF inside a field,
// empty lines, a CR LF cut between pieces), the bytes before a CR (a lead
// byte, a kana waiting for its mark), the columns (widened, narrowed, marks
// joined after the walk, trailing ones copied whole), in UTF-8 the characters code page 932 lacks and
// bytes no UTF-8 has, a byte-order mark, with quoted fields the records
// whose fields are not all simple (and the line a quote left open is on),
// the cuts between pieces (inside a UTF-8 character too) and the format, on
// every walk path.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "library/line_converter.h"
#include "library/settings.h"
#include "tests/support/bytes.h"
#include "tests/support/walk_paths.h"

namespace hanzen::library {
namespace {

using test_support::Hex;

// The output, and after it the line of a quote left open.
std::string Convert(const std::string& source, const TRecordFormat& format, const std::vector<std::size_t>& cuts,
                    bool wholeLines, TSourcePlace place = {}) {
    TLineConverter::UseWholeLines(wholeLines);
    TLineConverter lines(format, place);
    TLineConverter::UseWholeLines(true);
    hanzen::TOutBuffer out;
    std::size_t from = 0;
    for (std::size_t k = 0; k <= cuts.size(); ++k) {
        const std::size_t to = k < cuts.size() ? cuts[k] : source.size();
        lines.Feed(source.data() + from, to - from, out);
        from = to;
    }
    lines.Finish(out);
    return out.Str() + " open quote on line " + std::to_string(lines.UnclosedQuoteLine());
}

// Each line end written, a header or none, code page 932 or UTF-8, quoted
// fields or none (an LF that ends records keeps the splitter).
std::vector<TRecordFormat> Formats() {
    std::vector<TRecordFormat> formats;
    for (int k = 0; k < 16; ++k) {
        TRecordFormat f;
        f.LineEnd = k & 1 ? TLineEnd::Lf : TLineEnd::CrLf;
        f.Header = k & 2;
        f.Encoding = k & 4 ? TEncoding::Utf8 : TEncoding::Cp932;
        f.Quoted = k & 8;
        formats.push_back(f);
    }
    return formats;
}

std::string Name(const TRecordFormat& f) {
    return std::string(f.LineEnd == TLineEnd::Lf ? "LF written" : "CR LF written") + (f.Header ? ", header" : "") +
           (f.Encoding == TEncoding::Utf8 ? ", UTF-8" : "") + (f.Quoted ? ", quoted" : "");
}

// Column 1 widens kana, 2 narrows letters and spaces, 3 joins marks after
// the walk, the rest turn kana to half width.
void UseColumns() {
    ResetSettings();
    Separate = 1;
    ColCount = 3;
    ColSettings[1].Kana = 2;
    ColSettings[1].Alphabet = 2;
    ColSettings[1].Space = 2;
    ColSettings[2].Alphabet = 1;
    ColSettings[2].Space = 1;
    ColSettings[3].Kana = 2;
    ColSettings[3].Marks = 2;
    ColSettings[0].Kana = 1;
}

class WholeLinesTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        UseColumns();
        if (!test_support::UseWalkPath(GetParam())) GTEST_SKIP() << "not on this CPU";
    }
    void TearDown() override {
        test_support::RestoreWalkPath(FSaved);
        ResetSettings();
    }
    hanzen::simd::TPath FSaved = hanzen::simd::ActivePath();
};

TEST_P(WholeLinesTest, WritesWhatTheSplitterWritesAtEveryCut) {
    const char* const kSources[] = {
        "\xB6\xDE,\x82\x60 a,\xB6\xDE\r\n\xB6\r\xDE,\r\n",  // ｶﾞ, Ａ, a kana before a CR, a mark after one
        "ab\rcd\r\n\r\n\r\r\n\n\n\r",                      // lone CRs and empty lines of every form
        "a\nb,\xB3\n\xDE,c\r\n\n",                         // LFs inside fields
        "\x81\r\x82,\x83\r\n\x84,\x85,\x86,\x87\r\n\x81",  // lead bytes before a CR, a separator and the end
        ",,,,\r\n,\r,\r\n\xB6\xDE\xB6\xDE\xB6",            // empty fields, a last line without a line end
        // UTF-8: a byte-order mark, ｶﾞ and Ａ, ｶ before a CR, a character
        // code page 932 lacks and a byte no UTF-8 has, each on a line between
        // lines without them
        "\xEF\xBB\xBF\xEF\xBD\xB6\xEF\xBE\x9E,\xEF\xBC\xA1 a\r\n\xEF\xBD\xB6\r\xEF\xBE\x9E\r\n",
        "a,\xEF\xBD\xB6\r\n\xEF\xBD\xB6\xF0\x9F\x98\x80\xEF\xBE\x9E,b\r\nc,\xEF\xBD\xB6\r\n\xFF\r\n\xEF\xBD",
        // quoted fields: whole ones, a CR LF and a doubled quote inside
        // quotes, a quote inside an unquoted field, bytes after a closing
        // quote, empty fields, a quote left open on the last line
        "\"\xB6\xDE\",\"\x82\x60\"\r\n\"a\r\nb\",\"\"\"\"\r\na\"b,\"c\"d\r\n,\"\",\r\n\"\xB6\r\n",
        "\"\x82\x60\",\"\x82\"\r\n\"x\"\r\"y\"\r\n\r\n\"z\xB6\"\r\n",  // a lead byte before a closing quote
        // full-width quote and comma narrowed to a quote and the separator
        "a,\"\x81\x68\",b\r\n\"\x82\x60\",\x81\x43\r\nc,d\r\n",
    };
    // From the source's start, and from right after a CR inside it.
    const TSourcePlace kPlaces[] = {{true, false}, {false, true}};
    for (const TRecordFormat& format : Formats()) {
        for (const std::string source : kSources) {
            for (const TSourcePlace place : kPlaces) {
                const std::string expected = Convert(source, format, {}, false, place);
                const std::string where = Name(format) + (place.AfterCR ? ", after a CR" : "") + ": " + Hex(source);
                const std::size_t n = source.size();
                for (std::size_t a = 0; a <= n; ++a) {
                    for (std::size_t b = a; b <= n; ++b) {
                        ASSERT_EQ(Hex(Convert(source, format, {a, b}, true, place)), Hex(expected))
                            << where << " cut at " << a << " and " << b;
                    }
                }
            }
        }
    }
}

TEST_P(WholeLinesTest, WritesWhatTheSplitterWritesOnRandomSources) {
    // bytes of code page 932, and of UTF-8: ｳ, ﾞ, ｶ, Ａ, a character code
    // page 932 lacks, a byte-order mark
    static const char* const kParts[] = {",",  "\t", "\r", "\n", "\x81", "\x82", "\x60", "\xB6", "\xDE", "\xDF", " ", "\"", "\",\"", "\x81\x68", "\x81\x43",
                                         "a",  "\xEF\xBD\xB3", "\xEF\xBE\x9E", "\xEF\xBD\xB6", "\xEF\xBC\xA1",
                                         "\xF0\x9F\x98\x80", "\xEF\xBB\xBF"};
    std::mt19937 rng(5);
    const std::vector<TRecordFormat> formats = Formats();
    for (int round = 0; round < 300; ++round) {
        const TRecordFormat& format = formats[rng() % formats.size()];
        Separate = static_cast<std::int32_t>(rng() % 2);
        const char* const filler = rng() % 2 ? "\xB3" : "\xEF\xBD\xB3";  // ｳ in either
        const unsigned density = 1 + rng() % 20;
        std::string source;
        for (std::size_t n = rng() % 3000; n > 0; --n)
            source += rng() % density == 0 ? kParts[rng() % std::size(kParts)] : filler;
        std::vector<std::size_t> cuts;
        for (std::size_t at = 0; !source.empty() && (at += rng() % 900) < source.size();) cuts.push_back(at);
        ASSERT_EQ(Hex(Convert(source, format, cuts, true)), Hex(Convert(source, format, cuts, false)))
            << Name(format) << ": " << Hex(source);
    }
}

// Quoted records are taken a batch of a few tens of KiB at a time: records
// across a batch's end, and records longer than a batch, in pieces of
// every size up to the whole source.
TEST_P(WholeLinesTest, QuotedRecordsLongerThanABatchAndAcrossItsEnd) {
    TRecordFormat quoted;
    quoted.Quoted = true;
    std::mt19937 rng(8);
    std::string source;
    for (int record = 0; record < 40; ++record) {
        for (int field = 0; field < 3; ++field) {
            if (field > 0) source += ',';
            const std::size_t n = rng() % 8 == 0 ? 70000 + rng() % 5000 : rng() % 3000;
            source += '"' + std::string(n, rng() % 2 ? '\xB6' : 'a') + '"';
        }
        source += "\r\n";
    }
    for (std::size_t piece : {std::size_t{1000}, std::size_t{65536}, std::size_t{100000}, source.size()}) {
        std::vector<std::size_t> cuts;
        for (std::size_t at = piece; at < source.size(); at += piece) cuts.push_back(at);
        ASSERT_EQ(Convert(source, quoted, cuts, true), Convert(source, quoted, cuts, false)) << "pieces of " << piece;
    }
}

// The columns after the last one set copy every byte (column 0 is left at
// its defaults), as in an export whose trailing columns pass through: the
// rest of each record from the first of them on is copied whole, and a
// column that copies every byte before one that converts up to its end
// (column 2, and column 1 in every other round).
// Lead bytes before a separator, a CR and an LF, kana and full-width letters
// in the copied columns, records of a few bytes and of more than 64 KiB.
TEST_P(WholeLinesTest, ColumnsAfterTheLastSetCopiedToTheRecordEnd) {
    static const char* const kParts[] = {",",      ",",        "\r\n", "\r", "\n", "\x81",
                                         "\x82\x60", "\xB6\xDE", "\xB6", "a",  " ",  "\""};
    std::mt19937 rng(12);
    const std::vector<TRecordFormat> formats = Formats();
    for (int round = 0; round < 200; ++round) {
        // the first column converted, or copied as well
        ResetSettings();
        Separate = 1;
        ColCount = 3;
        ColSettings[1].Alphabet = round % 2;
        ColSettings[3].Kana = 2;
        const TRecordFormat& format = formats[rng() % formats.size()];
        std::string source;
        for (int record = 0, records = 1 + static_cast<int>(rng() % 12); record < records; ++record) {
            const std::size_t n = round % 25 == 0 && record == 0 ? 70000 : rng() % 200;
            for (std::size_t k = 0; k < n; ++k) source += rng() % 6 == 0 ? kParts[rng() % std::size(kParts)] : "x";
            source += "\r\n";
        }
        std::vector<std::size_t> cuts;
        for (std::size_t at = 0; (at += 1 + rng() % 4000) < source.size();) cuts.push_back(at);
        ASSERT_EQ(Hex(Convert(source, format, cuts, true)), Hex(Convert(source, format, cuts, false)))
            << Name(format) << ": " << Hex(source.substr(0, 2000));
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, WholeLinesTest, test_support::WalkPaths(), test_support::WalkPathName);

}  // namespace
}  // namespace hanzen::library
