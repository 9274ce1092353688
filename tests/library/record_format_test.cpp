// The record formats beside the library's own: quoted fields, UTF-8 text, LF
// line ends and a header row. Every case is converted whole and fed in small
// pieces, and on several threads, which must all write the same bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/support/bytes.h"
#include "tests/support/walk_paths.h"
#include "hanzen/field_walk.h"
#include "hanzen/simd/dispatch.h"
#include "library/byte_find.h"
#include "library/cp932_unicode.h"
#include "library/record.h"
#include "library/utf8_text.h"
#include "library/line_converter.h"
#include "library/parallel_lines.h"
#include "library/settings.h"

namespace hanzen::library {
namespace {

using test_support::Hex;

// The source (up to its first 0x1A) through one line converter, fed in pieces
// of at most piece bytes.
std::string Convert(const std::string& source, const TRecordFormat& format, std::size_t piece,
                    std::uint64_t* unclosedQuoteLine = nullptr) {
    TSourceReader reader([&, pos = std::size_t{0}](char* data, std::size_t size) mutable {
        const std::size_t n = std::min({size, piece, source.size() - pos});
        source.copy(data, n, pos);
        pos += n;
        return n;
    });
    TLineConverter lines(format);
    hanzen::TOutBuffer out;
    std::vector<char> buffer(std::min<std::size_t>(piece, 1 << 20));
    while (const std::size_t got = reader.Read(buffer.data(), buffer.size())) lines.Feed(buffer.data(), got, out);
    lines.Finish(out);
    if (unclosedQuoteLine) *unclosedQuoteLine = lines.UnclosedQuoteLine();
    return out.Str();
}

std::string Parallel(const std::string& source, const TRecordFormat& format, int jobs, std::uint64_t* unclosed) {
    std::size_t pos = 0;
    TSourceReader reader([&](char* data, std::size_t size) {
        const std::size_t n = std::min(size, source.size() - pos);
        source.copy(data, n, pos);
        pos += n;
        return n;
    });
    std::string out;
    *unclosed = ConvertLinesInParallel(
        reader, [&](const hanzen::TOutBuffer& r) { out.append(r.Data(), r.Size()); }, jobs, format);
    return out;
}

class RecordFormatTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSettings();
        Separate = 1;
        ColCount = 2;
        ColSettings[1].Kana = 2;      // column 1: half-width kana to full width
        ColSettings[1].Alphabet = 1;  // and full-width symbols to ASCII
        ColSettings[2].Alphabet = 2;  // column 2: ASCII to full width
        ColSettings[0].Alphabet = 1;  // the others: full width to ASCII
    }
    void TearDown() override { ResetSettings(); }

    struct TCase {
        const char* Name;
        std::string In, Out;
        std::uint64_t UnclosedQuoteLine = 0;
    };

    void Check(const TRecordFormat& format, const std::vector<TCase>& cases) {
        for (const TCase& c : cases) {
            for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{4096}}) {
                std::uint64_t unclosed = 0;
                EXPECT_EQ(Hex(Convert(c.In, format, piece, &unclosed)), Hex(c.Out)) << c.Name << ", pieces of " << piece;
                EXPECT_EQ(unclosed, c.UnclosedQuoteLine) << c.Name;
            }
        }
    }
};

TEST_F(RecordFormatTest, QuotedFields) {
    TRecordFormat quoted;
    quoted.Quoted = true;
    // Column 1 turns ｶﾞ (B6 DE) into ガ (83 4B) and ， (81 43) into ','; column 2
    // turns a into ａ (82 81); column 3 turns ， into ','.
    Check(quoted, {
        {"separator inside quotes", "\"\xB6\xDE,x\",a\r\n", "\"\x83\x4B,x\",\x82\x81\r\n"},
        {"doubled quote", "\"a\"\"b\",a,c\r\n", "\"a\"\"b\",\x82\x81,c\r\n"},
        {"CR and LF inside quotes", "\"a\r\nb\",a\r\nx\r\n", "\"a\r\nb\",\x82\x81\r\nx\r\n"},
        {"bytes after the closing quote", "\"\xB6\"\xB6,a\r\n", "\"\x83\x4A\"\x83\x4A,\x82\x81\r\n"},
        {"an unquoted field gains a separator", "x\x81\x43y,a\r\n", "\"x,y\",\x82\x81\r\n"},
        // ” (81 68) becomes '"'
        {"fields gain a quote", "a,b,\"\x81\x68\",\x81\x68\r\n", "a,\x82\x82,\"\"\"\",\"\"\"\"\r\n"},
        {"bytes after the closing quote gain a separator", "\"a\"\x81\x43,a\r\n", "\"a,\",\x82\x81\r\n"},
        {"a quote inside an unquoted field is a byte", "a\"b,a\"\r\n", "a\"b,\x82\x81\x81\x68\r\n"},
        {"empty fields and empty quotes", "\"\",,\"\"\r\n", "\"\",,\"\"\r\n"},
        {"a quote never closed", "a\r\nb,\"x\r\ny,a\r\n", "a\r\nb,\"\x82\x98\r\n\x82\x99\x81\x43\x82\x81\r\n", 2},
        {"the first 0x1A ends the input inside quotes", "\"a\x1A\",b\r\n", "\"a", 1},
        {"an LF alone is field content", "a\nb,c\r\n", "a\nb,\x82\x83\r\n"},
        {"a CR LF inside quotes is one line", "\"a\r\nb\n\"\r\n\"x", "\"a\r\nb\n\"\r\n\"x", 4},
    });
}

TEST_F(RecordFormatTest, NoLeadByteSwallowsAQuote) {
    // Every lead byte of code page 932 right before the closing quote: the
    // quote still closes the field, so the next field is column 2.
    TRecordFormat quoted;
    quoted.Quoted = true;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead > 0x9F && lead < 0xE0) continue;
        const std::string field = std::string("a") + static_cast<char>(lead);
        THanZen column1(nullptr);
        column1.SetOptions(FieldOptions(0));
        const std::string expected = "\"" + column1.Convert(field) + "\",\x82\x81\r\n";
        EXPECT_EQ(Hex(Convert("\"" + field + "\",a\r\n", quoted, 4096)), Hex(expected)) << std::hex << lead;
        EXPECT_EQ(Hex(Convert(field + "\"x\",a\r\n", quoted, 1)), Hex(column1.Convert(field + "\"x\"") + ",\x82\x81\r\n"))
            << std::hex << lead;
    }
}

TEST_F(RecordFormatTest, Utf8Text) {
    TRecordFormat utf8;
    utf8.Encoding = TEncoding::Utf8;
    ColSettings[1].Kana = 2;
    Check(utf8, {
        {"kana with its mark", u8"ｶﾞｷ,a\r\n", u8"ガキ,ａ\r\n"},
        {"a character code page 932 lacks ends the look-ahead", u8"ｶ😀ﾞ\r\n", u8"カ😀゛\r\n"},
        {"U+301C reads back as U+FF5E in code page 932: copied", u8"〜ｶ\r\n", u8"〜カ\r\n"},
        {"invalid UTF-8 is copied", "\xFF\xB6\xC3(\xE3\x82\r\n", "\xFF\xB6\xC3(\xE3\x82\r\n"},
        {"a converted character in UTF-8 (ｰ becomes －)", u8"ｰ,x\r\n", u8"－,ｘ\r\n"},
        {"the byte-order mark is kept and no field's", u8"\uFEFFx,x\r\n", u8"\uFEFFx,ｘ\r\n"},
        {"a lone byte-order mark", "\xEF\xBB\xBF", "\xEF\xBB\xBF"},
        {"the start of one", "\xEF\xBB", "\xEF\xBB\r\n"},
    });
    TRecordFormat both = utf8;
    both.Quoted = true;
    Check(both, {
        {"byte-order mark before a quote", u8"\uFEFF\"ｶ,\"\"\",x\r\n", u8"\uFEFF\"カ,\"\"\",ｘ\r\n"},
        {"a full-width quote becomes one to double", u8"\"”\",x\r\n", u8"\"\"\"\",ｘ\r\n"},
        {"a broken sequence before the closing quote", "\"\xE3\x82\",x\r\n", "\"\xE3\x82\",\xEF\xBD\x98\r\n"},
    });
}

TEST_F(RecordFormatTest, LineEndsAndHeader) {
    TRecordFormat lf;
    lf.LfEndsRecord = true;
    lf.LineEnd = TLineEnd::Lf;
    TRecordFormat crlfOut = lf;
    crlfOut.LineEnd = TLineEnd::CrLf;
    TRecordFormat lfOut;
    lfOut.LineEnd = TLineEnd::Lf;
    TRecordFormat header;
    header.Header = true;
    TRecordFormat quotedLf = lf;
    quotedLf.Quoted = true;
    const struct {
        const char* Name;
        TRecordFormat Format;
        std::string In, Out;
    } cases[] = {
        {"LF, CR LF and CR end records", lf, "a,a\nb,a\r\nc,a\r\n\nd", "a,\x82\x81\nb,\x82\x81\nc,\x82\x81\n\nd\n"},
        {"read by lines, written with CR LF", crlfOut, "a,a\na", "a,\x82\x81\r\na\r\n"},
        {"written with LF, LF still a byte", lfOut, "a\nb,a\r\n\r\n", "a\nb,\x82\x81\n\n"},
        {"the header row is copied", header, "\xB6,a\r\n\xB6,a\r\n", "\xB6,a\r\n\x83\x4A,\x82\x81\r\n"},
        {"an empty header row", header, "\r\n\xB6,a\r\n", "\r\n\x83\x4A,\x82\x81\r\n"},
        {"an LF inside quotes is content", quotedLf, "\"a\nb\",a\nc", "\"a\nb\",\x82\x81\nc\n"},
    };
    for (const auto& c : cases)
        for (std::size_t piece : {std::size_t{1}, std::size_t{4096}})
            EXPECT_EQ(Hex(Convert(c.In, c.Format, piece)), Hex(c.Out)) << c.Name;
}

// Random sources in every format: several threads write what one writes.
TEST_F(RecordFormatTest, ParallelEqualsSequentialInEveryFormat) {
    static const char* const kPieces[] = {"\xB6\xDE", "\x81\x43", "a", ",", "\"", "\"\"", "\r\n", "\r", "\n",
                                          "\xE3\x82\xAC", "\xF0\x9F\x98\x80", "\xEF\xBD\xB6", "\xFF", "\x82"};
    std::mt19937 rng(11);
    for (int round = 0; round < 16; ++round) {
        TRecordFormat format;
        format.Quoted = round % 2;
        format.Encoding = round % 4 >= 2 ? TEncoding::Utf8 : TEncoding::Cp932;
        format.LfEndsRecord = round % 8 >= 4;
        format.Header = round % 3 == 0;
        std::string source = round % 4 >= 2 ? "\xEF\xBB\xBF" : "";
        const std::size_t size = kParallelChunkSize + rng() % (3 * kParallelChunkSize);
        // Mostly whole quotes, so that records end now and then.
        while (source.size() < size) source += kPieces[rng() % (sizeof kPieces / sizeof kPieces[0])];
        if (round % 5 == 1) source.insert(rng() % source.size(), std::string(2 * kParallelChunkSize, '\xB6'));
        // A quote right after the byte-order mark opens the first field: the
        // cutting pass must not take the mark for field content.
        if (format.Quoted && format.Encoding == TEncoding::Utf8) source.insert(3, "\"\r\n");
        std::uint64_t oneUnclosed = 0, manyUnclosed = 0;
        const std::string one = Convert(source, format, 1 << 20, &oneUnclosed);
        ASSERT_TRUE(Parallel(source, format, 3, &manyUnclosed) == one) << "round " << round;
        EXPECT_EQ(manyUnclosed, oneUnclosed) << "round " << round;
    }
}

// A record that comes in one piece takes its runs of simple fields (unquoted
// or wholly quoted, no quote, separator, CR or LF inside, characters code page
// 932 has) through the fused walk, from whichever field they start at; every
// other field goes field by field. Random records mostly of simple fields,
// with now and then a piece that is not (or that the conversion makes a field
// gain), convert the same as field by field throughout: with the kernels from
// the first byte on every path and with the step walk alone, in every mode
// and with either separator.
class WholeRecordWalkTest : public RecordFormatTest, public ::testing::WithParamInterface<int> {
protected:
    // -1: the step walk alone; else the kernels on this path from the first byte
    void SetUp() override {
        RecordFormatTest::SetUp();
        ColSettings[3].Kana = 1;  // column 3: full-width kana to half width
        ColSettings[3].Alphabet = 1;
        ColCount = 3;
        if (!hanzen::test_support::UseWalkPath(GetParam())) GTEST_SKIP() << "not on this CPU";
    }
    void TearDown() override {
        TRecordStream::UseWholeRecordWalk(true);
        hanzen::test_support::RestoreWalkPath(FSaved);
        RecordFormatTest::TearDown();
    }
    hanzen::simd::TPath FSaved = hanzen::simd::ActivePath();
};

TEST_P(WholeRecordWalkTest, EqualsTheFieldByFieldWalk) {
    // pieces of field content in code page 932; the UTF-8 rounds take them
    // decoded, with pieces code page 932 lacks and broken sequences too
    static const char* const kContent[] = {
        "\xB6\xDE", "\xB6", "\xDE", "\x83\x4B", "\x82\xA0", "\x81\x43" /* ， */, "\x81\x68" /* ” */, "a", "Z9", "-",
        "\x82\x60", "\x82\x81", " ", "\x81\x40", "\x88\x9F", "\xB0", "\x81\x5B", "abcdefghijklmnopq", "\x83\x41\x83\x43\x83\x45"};
    static const char* const kOdd[] = {"\"", "\"\"", "\r", "\n", "\r\n", ",", "\t", "\x82"};
    static const char* const kForeign[] = {"\xF0\x9F\x98\x80", "\xE3\x80\x9C", "\xE3\x82", "\xFF", "\xC3("};
    std::mt19937 rng(5);
    for (int round = 0; round < 24; ++round) {
        TRecordFormat format;
        format.Quoted = round % 3 != 1;
        format.Encoding = round % 3 != 0 ? TEncoding::Utf8 : TEncoding::Cp932;
        Separate = round % 2;
        const char sep = SeparatorByte();
        const bool utf8 = format.Encoding == TEncoding::Utf8;
        auto text = [&](const char* cp932) {
            if (!utf8) return std::string(cp932);
            hanzen::TOutBuffer decoded;
            AppendCp932AsUtf8(cp932, std::strlen(cp932), decoded);
            return decoded.Str();
        };
        std::string source;
        for (int record = 0; record < 200; ++record) {
            const int fields = 1 + static_cast<int>(rng() % 7);
            for (int f = 0; f < fields; ++f) {
                if (f) source += sep;
                std::string content;
                for (int n = static_cast<int>(rng() % 5); n > 0; --n) {
                    const unsigned pick = rng() % 64;
                    if (pick == 0) content += kOdd[rng() % (sizeof kOdd / sizeof kOdd[0])];
                    else if (pick == 1 && utf8) content += kForeign[rng() % (sizeof kForeign / sizeof kForeign[0])];
                    else content += text(kContent[rng() % (sizeof kContent / sizeof kContent[0])]);
                }
                // long enough for a kernel's blocks
                if (rng() % 40 == 0) content += std::string(40, '\xB6');
                // widened past what an unquoted field may hold unquoted
                if (record == 100 && f == static_cast<int>(utf8)) content += std::string(40000, utf8 ? 'a' : '\xB6');
                const bool quoted = format.Quoted && rng() % 3 != 0;
                source += quoted ? "\"" + content + "\"" : content;
                if (quoted && rng() % 50 == 0) source += "x";  // bytes after the closing quote
            }
            source += rng() % 10 == 0 ? "\n" : "\r\n";
        }
        TRecordStream::UseWholeRecordWalk(false);
        const std::string fieldByField = Convert(source, format, 1 << 20);
        TRecordStream::UseWholeRecordWalk(true);
        const std::string whole = Convert(source, format, 1 << 20);
        ASSERT_EQ(Hex(whole), Hex(fieldByField)) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, WholeRecordWalkTest, hanzen::test_support::WalkPaths(), hanzen::test_support::WalkPathName);

// The fields whose tables copy every byte pass as they came once the tables
// are complete, and the others convert in one walk: in UTF-8 each such field,
// quoted the rest of a record from the first of them that every field after
// shares. A record that cannot go so (a field to convert that holds a
// character code page 932 lacks; a quote, separator, CR or LF inside a quoted
// field, bytes after its closing quote) goes the other way. Random records
// of such fields (with full-width commas, which narrow to separators,
// characters the code page lacks, broken sequences and LFs in either kind of
// field, a record that starts with an LF, empty fields and lines) convert the
// same in pieces of every size as field by field, with copied columns at a
// record's start, between converted ones and to its end.
class CopiedFieldsTest : public WholeRecordWalkTest {};

TEST_P(CopiedFieldsTest, EqualsTheFieldByFieldWalk) {
    static const char* const kContent[] = {
        "\xEF\xBD\xB6\xEF\xBE\x9E" /* ｶﾞ */, "\xEF\xBD\xB1", "\xE3\x82\xA2" /* ア */, "\xEF\xBC\x8C" /* ， */,
        "\xEF\xBC\x91" /* １ */, "\xEF\xBC\xA1" /* Ａ */, "\xE4\xBA\x9C" /* 亜 */, "a", "Z9", "-", " ",
        "\xE3\x80\x80" /* ideographic space */, "\xC2\xA7" /* § */, "\xF0\x9F\x98\x80" /* not in the code page */,
        "\xE3\x80\x9C" /* 〜, which would come back as ～ */, "\xE3\x82" /* broken */, "\xFF", "\n", "\t", "\"", ",",
        "abcdefghijklmnopqrstuvwxyz0123456789"};
    constexpr std::size_t kCommon = 13;  // the pieces most fields are made of
    std::mt19937 rng(11);
    for (int round = 0; round < 24; ++round) {
        ResetSettings();
        TRecordFormat format;
        format.Quoted = round % 2 == 1;
        format.Encoding = format.Quoted ? TEncoding::Cp932 : TEncoding::Utf8;
        Separate = round / 2 % 2;
        const char sep = SeparatorByte();
        // copied columns: 2 and every one after 4 (the columns of a customer
        // list), or 1 and 3 between converted ones, or none but after 3
        ColCount = 4;
        for (int c = 1; c <= 4; ++c) ColSettings[c].Alphabet = 1;
        ColSettings[3].Kana = 2;
        if (round / 4 % 3 == 0) ColSettings[2] = TColSetting{};
        if (round / 4 % 3 == 1) ColSettings[1] = ColSettings[3] = TColSetting{}, ColSettings[0].Kana = 2;
        if (round / 4 % 3 == 2) ColCount = 3;
        // the quoted rounds' text in code page 932
        auto text = [&](const char* utf8) {
            if (!format.Quoted) return std::string(utf8);
            hanzen::TOutBuffer cp932;
            AppendUtf8AsCp932(utf8, std::strlen(utf8), cp932);
            return cp932.Str();
        };
        std::string source;
        for (int record = 0; record < 300; ++record) {
            const int fields = static_cast<int>(rng() % 9);  // 0: an empty line
            for (int f = 0; f < fields; ++f) {
                if (f) source += sep;
                const bool quoted = format.Quoted && rng() % 4 != 0;
                if (quoted) source += '"';
                for (int n = static_cast<int>(rng() % 5); n > 0; --n) {
                    const unsigned pick = rng() % 100;
                    source += text(kContent[pick < 90 ? pick % kCommon : pick % (sizeof kContent / sizeof kContent[0])]);
                }
                if (quoted) source += rng() % 50 == 0 ? "\"x" : "\"";
            }
            source += rng() % 20 == 0 ? "\r" : "\r\n";
        }
        TRecordStream::UseWholeRecordWalk(false);
        const std::string fieldByField = Convert(source, format, 1 << 20);
        TRecordStream::UseWholeRecordWalk(true);
        for (const std::size_t piece : {std::size_t{1} << 20, std::size_t{997}, std::size_t{64}}) {
            ASSERT_EQ(Hex(Convert(source, format, piece)), Hex(fieldByField))
                << "round " << round << ", pieces of " << piece;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, CopiedFieldsTest, hanzen::test_support::WalkPaths(), hanzen::test_support::WalkPathName);

// The decoding of whole text against the reader's, on every sequence of one
// or two bytes and every three-byte one that starts with E0..EF (alone and in
// a run): the same code page 932 bytes when the reader finds no foreign byte;
// else it stops where a character that the reader takes whole does not start.
TEST(Utf8WholeTextTest, DecodesAsTheReader) {
    auto check = [](const std::string& text) {
        TUtf8Reader reader;
        hanzen::TOutBuffer byReader, whole;
        bool foreign = false;
        reader.Feed(text.data(), text.size(), byReader, [&](const char*, std::size_t) { foreign = true; });
        reader.Finish([&](const char*, std::size_t) { foreign = true; });
        const std::size_t taken = AppendUtf8AsCp932(text.data(), text.size(), whole);
        ASSERT_EQ(taken == text.size(), !foreign) << Hex(text);
        if (!foreign) {
            ASSERT_EQ(Hex(whole.Str()), Hex(byReader.Str())) << Hex(text);
            return;
        }
        // the text up to where it stopped decodes so, and no character starts there
        TUtf8Reader prefixReader;
        hanzen::TOutBuffer prefix, rest;
        prefixReader.Feed(text.data(), taken, prefix, [&](const char*, std::size_t) { foreign = false; });
        prefixReader.Finish([&](const char*, std::size_t) { foreign = false; });
        ASSERT_TRUE(foreign) << Hex(text);
        ASSERT_EQ(Hex(whole.Str()), Hex(prefix.Str())) << Hex(text);
        ASSERT_EQ(AppendUtf8AsCp932(text.data() + taken, text.size() - taken, rest), 0u) << Hex(text);
    };
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            check(std::string{static_cast<char>(a), static_cast<char>(b)});
            if (a < 0xE0 || a > 0xEF) continue;
            for (int c : {0x00, 0x41, 0x7F, 0x80, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF}) {
                // alone, and with bytes after it (a run of three-byte
                // characters is read 4 bytes at a time)
                const std::string seq{static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)};
                check(seq);
                check(seq + "a");
                check(seq + seq + seq);
            }
        }
    }
    check("abcdefghijklmnopqrstuvwxyz0123456789\xE3\x81\x82" "abcdefgh\xE3\x81");
}

// The encoding of code page 932 as UTF-8 against the table's decoding, read
// one character at a time, on every pair of bytes, alone and in a run: a lead
// byte with a trail that makes a character of the table is one character,
// any other byte one of its own (U+FFFD when it is none).
TEST(Utf8WholeTextTest, EncodesAsTheTable) {
    const TCp932Unicode& table = TCp932Unicode::Get();
    auto reference = [&](const std::string& text) {
        std::string out;
        auto put = [&out](std::uint32_t u) {
            if (u < 0x80) {
                out += static_cast<char>(u);
            } else if (u < 0x800) {
                out += static_cast<char>(0xC0 | (u >> 6));
                out += static_cast<char>(0x80 | (u & 0x3F));
            } else {
                out += static_cast<char>(0xE0 | (u >> 12));
                out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (u & 0x3F));
            }
        };
        for (std::size_t i = 0; i < text.size();) {
            const auto b = static_cast<std::uint8_t>(text[i]);
            const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
            if (lead && i + 1 < text.size()) {
                const std::uint16_t u = table.Decode(static_cast<std::uint16_t>(b << 8 | static_cast<std::uint8_t>(text[i + 1])));
                if (u != TCp932Unicode::kNone) {
                    put(u);
                    i += 2;
                    continue;
                }
            }
            const std::uint16_t u = table.Decode(b);
            put(u == TCp932Unicode::kNone ? 0xFFFD : u);
            ++i;
        }
        return out;
    };
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            const std::string pair{static_cast<char>(a), static_cast<char>(b)};
            for (const std::string& text : {pair, pair + pair + pair + "a", "abcdefghi" + pair}) {
                hanzen::TOutBuffer out;
                AppendCp932AsUtf8(text.data(), text.size(), out);
                ASSERT_EQ(Hex(out.Str()), Hex(reference(text))) << Hex(text);
            }
        }
    }
}

// The search for the first of four bytes against its reference, at every
// start and end of a range and with the bytes before it readable or not.
TEST(ByteFindTest, FindsWhatTheReferenceFinds) {
    const TByteFind find(',', '"', '\r', '\n');
    std::mt19937 rng(3);
    static const char kBytes[] = {',', '"', '\r', '\n', 'a', '\x82', '\0', '\t'};
    for (int round = 0; round < 20; ++round) {
        std::string s(48, 'x');
        for (char& c : s)
            if (rng() % 6 == 0) c = kBytes[rng() % sizeof kBytes];
        for (std::size_t base = 0; base <= s.size(); base += 7)
            for (std::size_t start = base; start <= s.size(); ++start)
                for (std::size_t end = start; end <= s.size(); ++end) {
                    const char* b = s.data() + base;
                    ASSERT_EQ(find.Find(b, s.data() + start, s.data() + end) - s.data(),
                              find.FindScalar(s.data() + start, s.data() + end) - s.data())
                        << base << " " << start << " " << end;
                }
    }
}

}  // namespace
}  // namespace hanzen::library

namespace hanzen::library {
namespace {

// Every character code page 932 has, alone and before each sound mark,
// converted in UTF-8 with every value of the options that map characters:
// the output is valid UTF-8 and never needs U+FFFD, so each converted
// character is one the table decodes.
TEST(Utf8TableTest, EveryConvertedCharacterDecodes) {
    const TCp932Unicode& table = TCp932Unicode::Get();
    std::string text;
    auto put = [&text](std::uint32_t u) {
        if (u < 0x80) {
            text += static_cast<char>(u);
        } else if (u < 0x800) {
            text += static_cast<char>(0xC0 | (u >> 6));
            text += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            text += static_cast<char>(0xE0 | (u >> 12));
            text += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (u & 0x3F));
        }
    };
    std::size_t characters = 0;
    for (std::uint32_t u = 0x20; u < 0x10000; ++u) {
        if (table.Encode(u) == TCp932Unicode::kNone || u == 0x7F) continue;
        ++characters;
        put(u);
        put(0xFF9E);  // ﾞ
        put(u);
        put(0xFF9F);  // ﾟ
        put(u);
        text += ',';
    }
    EXPECT_GT(characters, 9000u);
    TRecordFormat utf8;
    utf8.Encoding = TEncoding::Utf8;
    for (int kana = 0; kana <= 3; ++kana) {
        for (int alphabet = 0; alphabet <= 2; ++alphabet) {
            for (int other = 0; other <= 2; ++other) {
                ResetSettings();
                Separate = 1;
                TColSetting& col = ColSettings[0];
                col.Convert = other;
                col.Kana = kana;
                col.ToHira = other;
                col.Hiragana = other;
                col.Space = other;
                col.Alphabet = alphabet;
                TLineConverter lines(utf8);
                hanzen::TOutBuffer out;
                lines.Feed(text.data(), text.size(), out);
                lines.Finish(out);
                const std::string s = out.Str();
                EXPECT_EQ(s.find("\xEF\xBF\xBD"), std::string::npos) << kana << alphabet << other;
                // valid UTF-8: every lead followed by its continuation bytes
                std::size_t bad = 0;
                for (std::size_t i = 0; i < s.size();) {
                    const auto c = static_cast<unsigned char>(s[i]);
                    const std::size_t n = c < 0x80 ? 1 : c >= 0xC2 && c < 0xE0 ? 2 : c >= 0xE0 && c < 0xF0 ? 3 : 0;
                    if (n == 0 || i + n > s.size()) {
                        ++bad;
                        ++i;
                        continue;
                    }
                    for (std::size_t k = 1; k < n; ++k) bad += (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80;
                    i += n;
                }
                EXPECT_EQ(bad, 0u) << kana << alphabet << other;
            }
        }
    }
    ResetSettings();
}

}  // namespace
}  // namespace hanzen::library
