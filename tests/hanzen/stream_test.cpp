// TTextStream fed in pieces gives what Convert gives for the whole text.
#include <gtest/gtest.h>

#include <random>

#include "hanzen/hanzen.h"
#include "hanzen/text_stream.h"
#include "tests/support/bytes.h"

namespace {

using hanzen::test_support::Hex;

std::string RandomText(std::mt19937& rng, std::size_t n) {
    // Weighted towards the bytes whose conversion looks at the next byte.
    // 0x4A 0x4B after 0x81 are the full-width marks that Marks=2 joins.
    static const unsigned char kInteresting[] = {0x81, 0x82, 0x83, 0x88, 0xB6, 0xCA, 0xB3, 0xDE, 0xDF, 0x0D,
                                                 0x0A, 0x09, 0x20, 0x00, 0x40, 0x60, 0xA0, 0x41, 0x4A, 0x4B,
                                                 0xB0, 0x52, 0x54, 0xA9, 0x6E, 0x31};
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned r = rng();
        s.push_back(static_cast<char>(r % 3 ? kInteresting[(r >> 8) % sizeof kInteresting] : (r >> 8) & 0xFF));
    }
    return s;
}

hanzen::TOptions RandomOptions(std::mt19937& rng) {
    hanzen::TOptions o;
    o.ConvSize = static_cast<std::uint8_t>(rng() % 4);
    o.Kata = static_cast<std::uint8_t>(rng() % 5);
    o.ToHira = static_cast<std::uint8_t>(rng() % 4);
    o.Hira = static_cast<std::uint8_t>(rng() % 4);
    o.Mark = static_cast<std::uint8_t>(rng() % 4);
    o.Space = static_cast<std::uint8_t>(rng() % 4);
    o.Tab = static_cast<std::uint8_t>(rng() % 2);
    o.SpLen = static_cast<std::int32_t>(rng() % 4);
    // the opt-in options, each on in about half the rounds
    o.Letters = static_cast<hanzen::TClassMark>(static_cast<int>(rng() % 5) - 1);
    o.Digits = static_cast<hanzen::TClassMark>(static_cast<int>(rng() % 5) - 1);
    o.Symbols = static_cast<hanzen::TClassMark>(static_cast<int>(rng() % 5) - 1);
    if (rng() % 2) o.Keep = std::string("\x81\x4A\xDE\xB6\x83\x4A").substr(rng() % 3 * 2, 2);
    o.LongVowel = static_cast<std::uint8_t>(rng() % 3);
    o.Marks = static_cast<std::uint8_t>(rng() % 4);
    o.IterationMarks = static_cast<std::uint8_t>(rng() % 3);
    return o;
}

// Random pieces (empty ones included); one stream takes text after text, so
// a byte held at the end of one never leaks into the next.
TEST(TextStream, PiecesEqualWhole) {
    std::mt19937 rng(12345);
    for (int round = 0; round < 400; ++round) {
        hanzen::THanZen hz(nullptr);
        hz.SetOptions(RandomOptions(rng));
        hanzen::TTextStream stream(hz);
        for (int text_no = 0; text_no < 3; ++text_no) {
            const std::string text = RandomText(rng, rng() % 64);
            std::string out;
            std::size_t pos = 0;
            while (pos < text.size()) {
                const std::size_t n = std::min<std::size_t>(rng() % 6, text.size() - pos);
                stream.Feed(text.data() + pos, n, out);
                pos += n;
            }
            stream.Finish(out);
            ASSERT_EQ(Hex(out), Hex(hz.Convert(text))) << "input " << Hex(text);
        }
    }
}

// Start switches options between texts, as the record conversion does per
// field, and drops a byte held from a text left unfinished.
TEST(TextStream, StartSwitchesOptions) {
    hanzen::THanZen hz(nullptr);
    hanzen::TTextStream stream(hz);
    hanzen::TOptions wide;
    wide.Kata = hanzen::k2byte;
    std::string out;
    stream.Start(wide);
    stream.Feed("\xB6", 1, out);  // ｶ: held for a possible mark
    EXPECT_EQ(out, "");
    stream.Feed("\xDE", 1, out);
    stream.Finish(out);
    EXPECT_EQ(Hex(out), Hex("\x83\x4B"));  // ガ

    out.clear();
    stream.Feed("\x83", 1, out);  // a lead byte, never finished
    stream.Start(hanzen::TOptions{});
    stream.Feed("\xB6\xDE", 2, out);
    stream.Finish(out);
    EXPECT_EQ(Hex(out), Hex("\xB6\xDE"));
}

}  // namespace
