// The vector kernels against their scalar reference, and the conversion on
// every path against the plain step walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <utility>
#include <vector>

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

hanzen::simd::TByteSet Ranges(const std::vector<std::pair<int, int>>& ranges) {
    std::array<bool, 256> members{};
    for (const auto& [lo, hi] : ranges) {
        for (int b = lo; b <= hi; ++b) members[static_cast<std::size_t>(b)] = true;
    }
    hanzen::simd::TByteSet set;
    EXPECT_TRUE(hanzen::simd::TByteSet::From(members, set));
    return set;
}

// Sets of a few ranges, drawn around the byte values that matter.
hanzen::simd::TByteSet RandomSet(std::mt19937& rng) {
    std::vector<std::pair<int, int>> ranges(rng() % 4);
    for (auto& [lo, hi] : ranges) {
        lo = static_cast<int>(rng() % 256);
        hi = std::min(255, lo + static_cast<int>(rng() % 96));
    }
    return Ranges(ranges);
}

// Every size from 0 to 200 (whole blocks, the block in which the run ends,
// the tail), each scanned from a buffer of exactly its size so that a
// sanitizer build sees any read past it; with and without a separator, one
// that is also a lead or a copied byte, and each count of crossings.
TEST(Simd, CopyScanKernelsMatchTheReference) {
    std::mt19937 rng(11);
    // the lead bytes, and a column that copies all but kana and CR
    const hanzen::simd::TCopyClasses real(Ranges({{0x81, 0x9F}, {0xE0, 0xFC}}), Ranges({{0x00, 0x0C}, {0x0E, 0x9F}, {0xE0, 0xFF}}));
    // none, copied (comma, TAB), a lead byte that is copied, a byte that is not
    const int kSeparators[] = {-1, ',', '\t', 0x82, 0xB6};
    const std::size_t kCrossings[] = {0, 1, 2, 3, SIZE_MAX};
    constexpr std::size_t kLongest = 200;
    for (int round = 0; round < 400; ++round) {
        hanzen::simd::TCopyClasses classes = real;
        if (round % 2) classes = hanzen::simd::TCopyClasses(RandomSet(rng), RandomSet(rng));
        if (round % 10 == 4) classes = hanzen::simd::TCopyClasses(real.Lead(), Ranges({{0x00, 0xFF}}));  // every byte
        const int separator = round % 7 == 6 ? static_cast<int>(rng() % 256) : kSeparators[round % 5];
        // copied bytes, lead bytes and separators, with a stop now and then
        const unsigned stopEvery = 8 + rng() % 400;
        const unsigned separatorEvery = 2 + rng() % 30;
        std::string text(kLongest, '\0');
        for (char& ch : text) {
            const unsigned r = rng();
            ch = static_cast<char>(r % stopEvery == 0        ? 0xB6
                                   : r % separatorEvery == 0 ? separator
                                   : (r >> 8) % 3 == 0       ? 0x82 + (r >> 16) % 3
                                                             : 0x41);
            if (round % 3 == 0 && (r >> 20) % 4 == 0) ch = static_cast<char>(r >> 24);
        }
        for (std::size_t size = 0; size <= kLongest; ++size) {
            const std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[size]);
            std::copy_n(text.begin(), size, exact.get());
            for (std::size_t crossings : kCrossings) {
                const hanzen::simd::TFieldStops stops{separator, crossings};
                const hanzen::simd::TKernelRun expected = hanzen::simd::CopyScanScalar(classes, exact.get(), size, stops);
                for (TPath path : kPaths) {
                    if (!hanzen::simd::Supported(path)) continue;
                    const hanzen::simd::TKernelRun got = hanzen::simd::CopyScanOf(path)(classes, exact.get(), size, stops);
                    ASSERT_TRUE(got.Read == expected.Read && got.Separators == expected.Separators)
                        << hanzen::simd::PathName(path) << " read " << got.Read << " of " << expected.Read << ", crossed "
                        << got.Separators << " of " << expected.Separators << "; separator " << separator
                        << ", crossings " << crossings << " on " << Hex(text.substr(0, size));
                }
            }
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
