// The whole-piece copy of the line conversion, taken when no column changes a
// byte: it must write what the line by line conversion writes, whatever the
// line ends, the cuts between pieces and the record format, on every kernel
// path; and a settings change between pieces must be seen.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "hanzen/simd/dispatch.h"
#include "library/line_converter.h"
#include "library/record.h"
#include "library/settings.h"
#include "tests/support/bytes.h"

namespace hanzen::library {
namespace {

using test_support::Hex;

// The source cut at cuts (ascending offsets), through a line converter that
// checks for the copy from its first byte (copyWhole) or never; between
// pieces, change(k) runs before piece k.
std::string Convert(const std::string& source, const TRecordFormat& format, const std::vector<std::size_t>& cuts,
                    bool copyWhole, const std::function<void(std::size_t)>& change = {},
                    std::uint64_t* changedFields = nullptr, TSourcePlace place = {}) {
    TLineConverter::CheckCopyAfter(copyWhole ? 0 : ~std::uint64_t{0});
    TLineConverter lines(format, place);
    if (changedFields) lines.CountChangedFields();
    hanzen::TOutBuffer out;
    std::size_t from = 0;
    for (std::size_t k = 0; k <= cuts.size(); ++k) {
        const std::size_t to = k < cuts.size() ? cuts[k] : source.size();
        if (change) change(k);
        lines.Feed(source.data() + from, to - from, out);
        from = to;
    }
    lines.Finish(out);
    if (changedFields) *changedFields = lines.ChangedFields();
    TLineConverter::CheckCopyAfter(TLineConverter::kCopyCheckAfter);
    return out.Str();
}

std::string Name(const TRecordFormat& f) {
    return std::string(f.LineEnd == TLineEnd::Lf ? "LF written" : "CR LF written") +
           (f.LfEndsRecord ? ", LF ends records" : "") + (f.Header ? ", header" : "");
}

// The plain formats the copy takes: each line end written, LF ending
// records or not, a header or none.
std::vector<TRecordFormat> PlainFormats() {
    std::vector<TRecordFormat> formats;
    for (int k = 0; k < 8; ++k) {
        TRecordFormat f;
        f.LineEnd = k & 1 ? TLineEnd::Lf : TLineEnd::CrLf;
        f.LfEndsRecord = k & 2;
        f.Header = k & 4;
        formats.push_back(f);
    }
    return formats;
}

// Runs on the kernel path of the parameter.
class WholeCopyTest : public ::testing::TestWithParam<hanzen::simd::TPath> {
protected:
    void SetUp() override {
        ResetSettings();
        Separate = 1;
        if (!hanzen::simd::ForcePath(GetParam())) GTEST_SKIP() << "not on this CPU";
    }
    void TearDown() override {
        hanzen::simd::ForcePath(FSaved);
        ResetSettings();
    }
    hanzen::simd::TPath FSaved = hanzen::simd::ActivePath();
};

TEST_P(WholeCopyTest, WritesWhatTheLineByLineConversionWritesAtEveryCut) {
    const char* const kSources[] = {
        "",
        "ab,c\r\nde\r\n",                    // CR LF
        "ab\rcd\r",                          // lone CRs
        "ab\ncd\n",                          // LFs
        "\r\n\r\n\r\r\n\n\n\r",              // empty lines of every form
        "ab\r\ncd",                          // a last line without its line end
        "\x81,\x82\r\x83\n\x84\r\n\x81",     // lead bytes before a separator, CR, LF, CR LF and the end
        "\n\rx\r\n\x81",
    };
    // From the source's start, and from right after a CR inside it (where
    // the parallel path starts a chunk: a first LF ends that CR's line).
    const TSourcePlace kPlaces[] = {{true, false}, {false, true}};
    for (const TRecordFormat& format : PlainFormats()) {
        for (const std::string source : kSources) {
            for (const TSourcePlace place : kPlaces) {
                const std::string expected = Convert(source, format, {}, false, {}, nullptr, place);
                const std::string where = Name(format) + (place.AfterCR ? ", after a CR" : "") + ": " + Hex(source);
                const std::size_t n = source.size();
                for (std::size_t a = 0; a <= n; ++a) {
                    ASSERT_EQ(Hex(Convert(source, format, {a}, true, {}, nullptr, place)), Hex(expected))
                        << where << " cut at " << a;
                    for (std::size_t b = a; b <= n; ++b) {
                        ASSERT_EQ(Hex(Convert(source, format, {a, b}, true, {}, nullptr, place)), Hex(expected))
                            << where << " cut at " << a << " and " << b;
                    }
                }
            }
        }
    }
}

TEST_P(WholeCopyTest, WritesWhatTheLineByLineConversionWritesOnRandomSources) {
    static const char kBytes[] = {'a', ',', '\t', '\r', '\n', '\x81', '\x82', '\xA0', '\xB6', '\xDE', '\x40', ' '};
    std::mt19937 rng(11);
    const std::vector<TRecordFormat> formats = PlainFormats();
    for (int round = 0; round < 400; ++round) {
        const TRecordFormat& format = formats[rng() % formats.size()];
        Separate = static_cast<std::int32_t>(rng() % 2);
        std::string source(rng() % 3000, 'a');
        const unsigned density = 1 + rng() % 40;
        for (char& c : source)
            if (rng() % density == 0) c = kBytes[rng() % sizeof kBytes];
        std::vector<std::size_t> cuts;
        for (std::size_t at = 0; !source.empty() && (at += rng() % 700) < source.size();) cuts.push_back(at);
        ASSERT_EQ(Hex(Convert(source, format, cuts, true)), Hex(Convert(source, format, cuts, false)))
            << Name(format) << ": " << Hex(source);
    }
}

// Settings that change a byte somewhere must keep the line by line path
// (marks joined after the steps included), and the records a column that
// changes bytes is not given to must not hold the copy back.
TEST_P(WholeCopyTest, TakesTheCopyOnlyWhenNoColumnOfTheRecordsChangesAByte) {
    const std::string source =
        "\xB6\xDE,\x82\xA9\x81\x4A,abc,\x82\x60,\x81\x40 \r\n"  // ｶﾞ,か゛,abc,Ａ,full-width space and space
        "x,\x82\xA9\x81\x4A,y\n\r";
    struct Case {
        const char* What;
        std::function<void()> Set;
        bool Copies;
    } cases[] = {
        {"nothing", [] {}, true},
        {"Kana=2", [] { ColSettings[0].Kana = 2; }, false},
        {"Alphabet=1", [] { ColSettings[0].Alphabet = 1; }, false},
        {"Space=2", [] { ColSettings[0].Space = 2; }, false},
        {"Marks=2 joins", [] { ColSettings[0].Marks = 2; }, false},
        {"column 2 of 2 converts",
         [] {
             ColCount = 2;
             ColSettings[2].Alphabet = 2;
         },
         false},
        {"column 3 past ColCount 2",
         [] {
             ColCount = 2;
             ColSettings[3].Alphabet = 2;
         },
         true},
        {"the fields past ColCount 2 convert",
         [] {
             ColCount = 2;
             ColSettings[0].Kana = 2;
         },
         false},
    };
    for (const Case& c : cases) {
        ResetSettings();
        Separate = 1;
        c.Set();
        TRecordStream stream;
        EXPECT_EQ(stream.CopiesEverything(), c.Copies) << c.What;
        for (const TRecordFormat& format : PlainFormats()) {
            EXPECT_EQ(Hex(Convert(source, format, {7}, true)), Hex(Convert(source, format, {7}, false)))
                << c.What << ", " << Name(format);
        }
    }
    ResetSettings();
    TRecordFormat quoted, utf8;
    quoted.Quoted = true;
    utf8.Encoding = TEncoding::Utf8;
    EXPECT_FALSE(TRecordStream(quoted).CopiesEverything());
    EXPECT_FALSE(TRecordStream(utf8).CopiesEverything());
}

// A column that starts converting between pieces converts from the next
// line on, and one that stops from the next line; a line begun before the
// change keeps the settings it began with (the record stream's own rule).
// With a header, the first line is copied whatever the settings. The
// changed fields are counted as line by line: the copied lines change none.
TEST_P(WholeCopyTest, SeesASettingsChangeBetweenPieces) {
    const std::string lines = "abc\r\nabc\r\nabc\r\n";
    auto widen = [] { ColSettings[0].Alphabet = 2; };
    auto copy = [] { ColSettings[0].Alphabet = 0; };
    const std::string plain = "abc\r\n";
    widen();
    const std::string wide = ConvertRecord("abc");
    ASSERT_NE(wide, plain);
    struct Case {
        std::size_t Cut;
        bool StartsWide;
        bool Wide[3];  // each line's form
    } cases[] = {
        {5, false, {false, true, true}},  // at a line's start
        {7, false, {false, false, true}}, // in a line: from the next
        {4, false, {false, true, true}},  // between the CR and the LF
        {5, true, {true, false, false}},
        {7, true, {true, true, false}},
        {4, true, {true, false, false}},
    };
    for (const Case& c : cases) {
        for (bool header : {false, true}) {
            TRecordFormat format;
            format.Header = header;
            std::string expected;
            std::uint64_t expectedChanges = 0;
            for (int k = 0; k < 3; ++k) {
                const bool changes = c.Wide[k] && !(header && k == 0);
                expected += changes ? wide : plain;
                expectedChanges += changes;
            }
            for (bool copyWhole : {true, false}) {
                ResetSettings();
                Separate = 1;
                if (c.StartsWide) widen();
                std::uint64_t changes = 0;
                const std::string got = Convert(
                    lines, format, {c.Cut}, copyWhole, [&](std::size_t k) {
                        if (k == 1) c.StartsWide ? copy() : widen();
                    },
                    &changes);
                const std::string what = "cut at " + std::to_string(c.Cut) +
                                         (c.StartsWide ? ", widening first" : ", copying first") +
                                         (header ? ", header" : "") + (copyWhole ? "" : ", line by line");
                EXPECT_EQ(Hex(got), Hex(expected)) << what;
                EXPECT_EQ(changes, expectedChanges) << what;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, WholeCopyTest,
                         ::testing::Values(hanzen::simd::TPath::Scalar, hanzen::simd::TPath::Sse2,
                                           hanzen::simd::TPath::Avx2),
                         [](const auto& info) { return std::string(hanzen::simd::PathName(info.param)); });

}  // namespace
}  // namespace hanzen::library
