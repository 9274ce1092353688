// ConvertSpan fed in pieces gives what Convert gives for the whole text.
#include <gtest/gtest.h>

#include <random>

#include "hanzen/hanzen.h"
#include "test_util.h"

namespace {

using hanzen_test::Hex;

std::string RandomText(std::mt19937& rng, std::size_t n) {
    // Weighted towards the bytes whose conversion looks at the next byte.
    static const unsigned char kInteresting[] = {0x81, 0x82, 0x83, 0x88, 0xB6, 0xCA, 0xB3, 0xDE, 0xDF,
                                                 0x0D, 0x0A, 0x09, 0x20, 0x00, 0x40, 0x60, 0xA0, 0x41};
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned r = rng();
        s.push_back(static_cast<char>(r % 3 ? kInteresting[(r >> 8) % sizeof kInteresting] : (r >> 8) & 0xFF));
    }
    return s;
}

TEST(ConvertSpan, PiecesEqualWhole) {
    std::mt19937 rng(12345);
    for (int round = 0; round < 300; ++round) {
        hanzen::TOptions o;
        o.ConvSize = static_cast<std::uint8_t>(rng() % 4);
        o.Kata = static_cast<std::uint8_t>(rng() % 5);
        o.ToHira = static_cast<std::uint8_t>(rng() % 4);
        o.Hira = static_cast<std::uint8_t>(rng() % 4);
        o.Mark = static_cast<std::uint8_t>(rng() % 4);
        o.Space = static_cast<std::uint8_t>(rng() % 4);
        o.Tab = static_cast<std::uint8_t>(rng() % 2);
        o.SpLen = static_cast<std::int32_t>(rng() % 4);
        hanzen::THanZen hz(nullptr);
        hz.SetOptions(o);
        const std::string text = RandomText(rng, rng() % 64);
        const std::string whole = hz.Convert(text);

        // Feed in random pieces, handing back the byte held back each time.
        std::string out, pending;
        std::size_t pos = 0;
        while (pos < text.size()) {
            const std::size_t n = 1 + rng() % 5;
            pending += text.substr(pos, n);
            pos += n;
            const std::size_t used = hz.ConvertSpan(pending.data(), pending.size(), false, out);
            ASSERT_GE(used + 1, pending.size());
            pending.erase(0, used);
        }
        hz.ConvertSpan(pending.data(), pending.size(), true, out);
        ASSERT_EQ(Hex(out), Hex(whole)) << "input " << Hex(text);
    }
}

}  // namespace
