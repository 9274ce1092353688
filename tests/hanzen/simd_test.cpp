// The vector kernels against their scalar reference, and the conversion on
// every path against the plain step walk.
#include <gtest/gtest.h>

#include <random>

#include "hanzen/hanzen.h"
#include "hanzen/simd/copy_scan.h"
#include "hanzen/simd/dispatch.h"
#include "hanzen/text_stream.h"
#include "tests/support/bytes.h"
#include "tests/support/converter_options.h"
#include "tests/support/step_walk.h"

namespace {

using hanzen::simd::TPath;
using hanzen::test_support::Hex;
using hanzen::test_support::StepWalk;

const TPath kPaths[] = {TPath::Scalar, TPath::Sse2, TPath::Avx2};

// Restores the path chosen at start when a test ends.
struct TPathGuard {
    TPath Saved = hanzen::simd::ActivePath();
    ~TPathGuard() { hanzen::simd::ForcePath(Saved); }
};

// Bit i of the result: byte i is a trail, by the rule itself (a lead byte
// that starts a character takes the next byte).
std::uint64_t TrailsOneByOne(std::uint64_t lead, bool carryIn, bool& carryOut) {
    std::uint64_t trails = 0;
    bool trail = carryIn;
    for (int i = 0; i < 64; ++i) {
        if (trail) trails |= std::uint64_t{1} << i;
        trail = !trail && (lead >> i & 1);
    }
    carryOut = trail;
    return trails;
}

TEST(Simd, TrailMaskMatchesTheRuleOneByteAtATime) {
    std::mt19937_64 rng(3);
    auto check = [](std::uint64_t lead, bool carry) {
        bool expectedCarry = false;
        const std::uint64_t expected = TrailsOneByOne(lead, carry, expectedCarry);
        bool gotCarry = carry;
        ASSERT_EQ(hanzen::simd::TrailMask(lead, gotCarry), expected) << std::hex << lead << " carry " << carry;
        ASSERT_EQ(gotCarry, expectedCarry) << std::hex << lead;
    };
    for (std::uint64_t low = 0; low < (1u << 16); ++low) {
        // every pattern of 16 bits, at the bottom and at the top (runs into the carry)
        for (bool carry : {false, true}) {
            check(low, carry);
            check(low << 48, carry);
            check(~std::uint64_t{0} ^ low, carry);
        }
    }
    for (int i = 0; i < 200000; ++i) {
        // dense and sparse masks
        const std::uint64_t a = rng(), b = rng();
        check(a, i & 1);
        check(a | b, i & 1);
        check(a & b, i & 1);
    }
}

// Sets of a few ranges, drawn around the byte values that matter.
hanzen::simd::TByteSet RandomSet(std::mt19937& rng) {
    std::array<bool, 256> members{};
    const int ranges = static_cast<int>(rng() % 4);
    for (int r = 0; r < ranges; ++r) {
        const int lo = static_cast<int>(rng() % 256);
        const int hi = std::min(255, lo + static_cast<int>(rng() % 96));
        for (int b = lo; b <= hi; ++b) members[static_cast<std::size_t>(b)] = true;
    }
    hanzen::simd::TByteSet set;
    EXPECT_TRUE(hanzen::simd::TByteSet::From(members, set));
    return set;
}

TEST(Simd, CopyScanKernelsMatchTheReference) {
    std::mt19937 rng(11);
    hanzen::simd::TCopyClasses real;  // the lead bytes, and a column that copies all but kana and CR
    real.Lead.Count = 2;
    real.Lead.Lo[0] = 0x81, real.Lead.Hi[0] = 0x9F, real.Lead.Lo[1] = 0xE0, real.Lead.Hi[1] = 0xFC;
    real.Copy.Count = 3;
    real.Copy.Lo[0] = 0x00, real.Copy.Hi[0] = 0x0C, real.Copy.Lo[1] = 0x0E, real.Copy.Hi[1] = 0x9F;
    real.Copy.Lo[2] = 0xE0, real.Copy.Hi[2] = 0xFF;
    for (int round = 0; round < 3000; ++round) {
        hanzen::simd::TCopyClasses classes = real;
        if (round % 2) {
            classes.Lead = RandomSet(rng);
            classes.Copy = RandomSet(rng);
        }
        // mostly copied bytes and lead bytes, with a stop now and then
        std::string text(static_cast<std::size_t>(rng() % 400), '\0');
        const unsigned stopEvery = 8 + rng() % 400;
        for (char& ch : text) {
            const unsigned r = rng();
            ch = static_cast<char>(r % stopEvery == 0 ? 0xB6 : (r >> 8) % 3 == 0 ? 0x82 + (r >> 16) % 3 : 0x41);
            if (round % 3 == 0) ch = static_cast<char>(r >> 8);
        }
        const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
        const std::size_t expected = hanzen::simd::CopyScanScalar(classes, data, text.size()).Read;
        for (TPath path : kPaths) {
            if (!hanzen::simd::Supported(path)) continue;
            ASSERT_EQ(hanzen::simd::CopyScanOf(path)(classes, data, text.size(), {}).Read, expected)
                << hanzen::simd::PathName(path) << " on " << Hex(text);
        }
    }
}

// Long texts (so that the kernels run) on every path: runs of kanji and ASCII
// broken by bytes that convert, lead bytes at every block offset.
TEST(Simd, ConvertOnEveryPathEqualsTheStepWalk) {
    TPathGuard guard;
    std::mt19937 rng(5);
    const hanzen::test_support::Opt kOptionSets[] = {
        {},
        [] { hanzen::test_support::Opt o; o.Kata = 2; return o; }(),
        [] { hanzen::test_support::Opt o; o.Mark = 1; o.Space = 1; return o; }(),
        [] { hanzen::test_support::Opt o; o.Hira = 2; o.ConvSize = 1; return o; }(),
    };
    for (int round = 0; round < 40; ++round) {
        std::string text;
        const std::size_t size = 300 + rng() % 3000;
        while (text.size() < size) {
            const unsigned r = rng();
            switch (r % 5) {
                case 0: text += std::string(r >> 8 & 63, 'A'); break;
                case 1: for (unsigned k = 0; k < (r >> 8 & 31); ++k) text += "\x88\x9F"; break;  // 亜
                case 2: text += static_cast<char>(r >> 8); break;
                case 3: text += "\x82\xA0\xB6\xDE\r\n"; break;
                default: text += "\x81\x40\x82\x60\x83"; break;
            }
        }
        for (const hanzen::test_support::Opt& o : kOptionSets) {
            hanzen::THanZen hz(nullptr);
            hz.SetOptions(o.Get());
            const std::string expected = StepWalk(hz, text);
            for (TPath path : kPaths) {
                if (!hanzen::simd::ForcePath(path)) continue;
                ASSERT_EQ(Hex(hz.Convert(text)), Hex(expected)) << hanzen::simd::PathName(path);
            }
        }
    }
}

}  // namespace
