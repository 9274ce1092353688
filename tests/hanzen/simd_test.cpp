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
#include "tests/support/step_table_probe.h"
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

// Bit i of the result: byte i of a block of width bytes is a trail, by the
// rule itself (a lead byte that starts a character takes the next byte).
std::uint64_t TrailsOneByOne(std::uint64_t lead, bool carryIn, bool& carryOut, int width = 64) {
    std::uint64_t trails = 0;
    bool trail = carryIn;
    for (int i = 0; i < width; ++i) {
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
        // a block of 32 bytes: its low half, the carry out of bit 31
        const auto lead32 = static_cast<std::uint32_t>(lead);
        const std::uint64_t expected32 = TrailsOneByOne(lead32, carry, expectedCarry, 32);
        gotCarry = carry;
        ASSERT_EQ(hanzen::simd::TrailMask(lead32, gotCarry), expected32) << std::hex << lead32 << " carry " << carry;
        ASSERT_EQ(gotCarry, expectedCarry) << std::hex << lead32;
    };
    for (std::uint64_t low = 0; low < (1u << 16); ++low) {
        // every pattern of 16 bits, at the bottom and at the top (runs into the carry)
        for (bool carry : {false, true}) {
            check(low, carry);
            check(low << 48, carry);
            check(low << 16, carry);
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

using TPartialLead = hanzen::simd::TCopyClasses::TPartialLead;

TPartialLead Partial(int lead, const std::vector<std::pair<int, int>>& trails) {
    TPartialLead p;
    p.Lead = static_cast<std::uint8_t>(lead);
    for (const auto& [lo, hi] : trails) {
        for (int t = lo; t <= hi; ++t) p.Trails[static_cast<std::size_t>(t)] = true;
    }
    return p;
}

// Up to five partial leads (one more than are kept) among the bytes the
// texts below are made of and a random one, each with a random set of trails
// (any set, not only ranges).
std::vector<TPartialLead> RandomPartialLeads(std::mt19937& rng) {
    std::vector<TPartialLead> leads(rng() % 6);
    for (TPartialLead& p : leads) {
        const unsigned r = rng();
        p.Lead = static_cast<std::uint8_t>(r % 4 == 0 ? r >> 8 : 0x82 + (r >> 8) % 3);
        const unsigned density = 1 + rng() % 4;  // a quarter of the trails to all of them
        for (int t = 0; t < 256; ++t) p.Trails[static_cast<std::size_t>(t)] = rng() % 4 < density;
    }
    return leads;
}

// The reference on small texts: a partial lead's pair is taken whole with a
// trail of its set, and ends the run otherwise, before a separator, and as
// the text's last byte.
TEST(Simd, CopyScanReferenceTakesThePairsOfPartialLeads) {
    // copied: ASCII and the kanji leads; partial: 0x82 with the hiragana
    const hanzen::simd::TCopyClasses classes(Ranges({{0x81, 0x9F}, {0xE0, 0xFC}}),
                                             Ranges({{0x00, 0x7F}, {0x83, 0x9F}, {0xE0, 0xFC}}),
                                             {Partial(0x82, {{0x9F, 0xF1}})});
    struct TCase {
        const char* Text;
        int Separator;
        std::size_t Crossings, Read, Separators;
    } const kCases[] = {
        {"\x88\xC8\x82\xC9\x8C\x66" "A", -1, 0, 6, 0},  // 以に掲: the hiragana is copied
        {"\x82\xA0\x82\xA2", -1, 0, 4, 0},          // a run that starts with one
        {"\x88\xC8\x82\x50\x88\xC8", -1, 0, 2, 0},  // 以１: the digit is not
        {"A\x82\xA0", -1, 0, 3, 0},                  // a pair that ends the text
        {"A\x82", -1, 0, 1, 0},                       // a lead at the last byte
        {"A\x82,\x82\xA0", ',', 1, 1, 0},            // a lead before the separator
        {"A,\x82\xA0,\x82\xA0" "B", ',', 1, 4, 1},  // the separator after the crossings
        {"\x82\x81\x82\xA0", -1, 0, 0, 0},          // a trail out of the set: at once
        {"\x88\x82\x82\xA0", -1, 0, 4, 0},          // the trail 0x82 starts nothing
        {"\x81\x82\xA0", -1, 0, 0, 0},               // 0x81 is neither copied nor partial
    };
    for (const TCase& c : kCases) {
        const std::string text = c.Text;
        const hanzen::simd::TKernelRun run = hanzen::simd::CopyScanScalar(
            classes, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), {c.Separator, c.Crossings});
        EXPECT_EQ(run.Read, c.Read) << Hex(text);
        EXPECT_EQ(run.Separators, c.Separators) << Hex(text);
    }
}

// Every size from 0 to 200 (whole blocks, the block in which the run ends,
// the tail), each scanned from a buffer of exactly its size so that a
// sanitizer build sees any read past it; with and without a separator, one
// that is also a lead or a copied byte, and each count of crossings; with
// and without partial leads.
TEST(Simd, CopyScanKernelsMatchTheReference) {
    std::mt19937 rng(11);
    // the lead bytes, and a column that copies all but kana and CR
    const hanzen::simd::TCopyClasses real(Ranges({{0x81, 0x9F}, {0xE0, 0xFC}}), Ranges({{0x00, 0x0C}, {0x0E, 0x9F}, {0xE0, 0xFF}}));
    // the same, narrowing full-width letters: 0x82 copied with its hiragana only
    const hanzen::simd::TCopyClasses narrowing(Ranges({{0x81, 0x9F}, {0xE0, 0xFC}}),
                                               Ranges({{0x00, 0x0C}, {0x0E, 0x81}, {0x83, 0x9F}, {0xE0, 0xFF}}),
                                               {Partial(0x82, {{0x9F, 0xF1}})});
    // none, copied (comma, TAB), a lead byte that is copied, a byte that is not
    const int kSeparators[] = {-1, ',', '\t', 0x82, 0xB6};
    const std::size_t kCrossings[] = {0, 1, 2, 3, SIZE_MAX};
    constexpr std::size_t kLongest = 200;
    for (int round = 0; round < 600; ++round) {
        hanzen::simd::TCopyClasses classes = round % 3 == 2 ? narrowing : real;
        if (round % 2) {
            const hanzen::simd::TByteSet lead = RandomSet(rng), copy = RandomSet(rng);
            classes = hanzen::simd::TCopyClasses(lead, copy, RandomPartialLeads(rng));
        }
        if (round % 10 == 4) classes = hanzen::simd::TCopyClasses(real.Lead(), Ranges({{0x00, 0xFF}}));  // every byte
        const int separator = round % 7 == 6 ? static_cast<int>(rng() % 256) : kSeparators[round % 5];
        // copied bytes, lead bytes and separators, with a stop now and then
        const unsigned stopEvery = 8 + rng() % 400;
        const unsigned separatorEvery = 2 + rng() % 30;
        std::string text(kLongest, '\0');
        for (std::size_t k = 0; k < kLongest; ++k) {
            const unsigned r = rng();
            char& ch = text[k];
            ch = static_cast<char>(r % stopEvery == 0        ? 0xB6
                                   : r % separatorEvery == 0 ? separator
                                   : (r >> 8) % 3 == 0       ? 0x82 + (r >> 16) % 3
                                                             : 0x41);
            if (round % 3 == 0 && (r >> 20) % 4 == 0) ch = static_cast<char>(r >> 24);
            // mostly a hiragana after a lead, so that the runs of partial leads go on
            if ((ch == '\x82' || ch == '\x83' || ch == '\x84') && k + 1 < kLongest && (r >> 12) % 4 != 0) {
                text[++k] = static_cast<char>(0xA0 + (r >> 24) % 0x50);
            }
        }
        for (std::size_t size = 0; size <= kLongest; ++size) {
            const std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[size]);
            std::copy_n(text.begin(), size, exact.get());
            for (std::size_t crossings : kCrossings) {
                const hanzen::simd::TFieldStops stops{separator, crossings, (size + crossings) % 2 == 0};
                const hanzen::simd::TKernelRun expected = hanzen::simd::CopyScanScalar(classes, exact.get(), size, stops);
                for (TPath path : kPaths) {
                    if (!hanzen::simd::Supported(path)) continue;
                    const hanzen::simd::TKernelRun got = hanzen::simd::CopyScanOf(path)(classes, exact.get(), size, stops);
                    ASSERT_TRUE(got.Read == expected.Read && got.Separators == expected.Separators)
                        << hanzen::simd::PathName(path) << " read " << got.Read << " of " << expected.Read << ", crossed "
                        << got.Separators << " of " << expected.Separators << "; separator " << separator
                        << ", crossings " << crossings << (stops.Final ? ", final" : "") << " on "
                        << Hex(text.substr(0, size));
                }
            }
        }
    }
}

// A lead byte or a partial lead at every place of a run of copied bytes,
// before a separator (the run ends at the lead), a trail, or the
// separator after the one the run may cross: the kernels' blocks start at
// several offsets (32, 64), and a lead before one and its separator after
// it end the run in the block before.
TEST(Simd, CopyScanEndsAtLeadsAndSeparatorsAtEveryBlockEdge) {
    const hanzen::simd::TCopyClasses classes(Ranges({{0x81, 0x9F}, {0xE0, 0xFC}}),
                                             Ranges({{0x00, 0x0C}, {0x0E, 0x81}, {0x83, 0x9F}, {0xE0, 0xFF}}),
                                             {Partial(0x82, {{0x9F, 0xF1}})});
    // what follows 'A's at place at: lead and separator, a pair split by the
    // place, a partial lead's pair and one it does not copy, two crossings
    const std::string kTails[] = {"\x88,", "\x88\x9F", "\x82\xA0", "\x82\x60", ",A,", "\x88\x88,"};
    constexpr std::size_t kLongest = 140;
    for (const std::string& tail : kTails) {
        for (std::size_t at = 0; at + tail.size() <= kLongest; ++at) {
            std::string text = std::string(at, 'A') + tail;
            text.resize(kLongest, 'A');
            for (std::size_t size = at + 1; size <= std::min(kLongest, at + 70); ++size) {
                const std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[size]);
                std::copy_n(text.begin(), size, exact.get());
                for (std::size_t crossings : {std::size_t{0}, std::size_t{1}, SIZE_MAX}) {
                    for (bool final : {false, true}) {
                        const hanzen::simd::TFieldStops stops{',', crossings, final};
                        const hanzen::simd::TKernelRun expected =
                            hanzen::simd::CopyScanScalar(classes, exact.get(), size, stops);
                        for (TPath path : kPaths) {
                            if (!hanzen::simd::Supported(path)) continue;
                            const hanzen::simd::TKernelRun got =
                                hanzen::simd::CopyScanOf(path)(classes, exact.get(), size, stops);
                            ASSERT_TRUE(got.Read == expected.Read && got.Separators == expected.Separators)
                                << hanzen::simd::PathName(path) << " read " << got.Read << " of " << expected.Read
                                << ", crossed " << got.Separators << " of " << expected.Separators << "; crossings "
                                << crossings << (final ? ", final" : "") << " on " << Hex(text.substr(0, size));
                        }
                    }
                }
            }
        }
    }
}

// The partial leads of real option sets (full-width letters and digits, and
// the space, narrowed; hiragana to katakana): what the scan takes is what
// the converter gives back unchanged, and every path takes the same.
TEST(Simd, CopyScanOfRealPartialLeadsTakesOnlyWhatIsCopied) {
    std::mt19937 rng(31);
    struct TRealCase {
        hanzen::test_support::Opt Options;
        std::vector<std::string> Copied, Converted;
    };
    hanzen::test_support::Opt narrow, hira;
    narrow.Mark = 1;
    narrow.Space = 1;
    hira.Hira = 2;
    // hiragana, kanji, ASCII, punctuation (、ー), full-width digits, letters,
    // space and parentheses
    const std::vector<std::string> kHiragana = {"\x82\xA0", "\x82\xC9", "\x82\xF1"};
    const std::vector<std::string> kOther = {"\x88\xC8", "\x8C\x66", "A", "\x81\x41", "\x81\x5B"};
    const std::vector<std::string> kFullWidth = {"\x82\x50", "\x82\x60", "\x82\x81", "\x81\x40", "\x81\x69"};
    std::vector<std::string> narrowCopied = kHiragana, hiraCopied = kFullWidth;
    narrowCopied.insert(narrowCopied.end(), kOther.begin(), kOther.end());
    hiraCopied.insert(hiraCopied.end(), kOther.begin(), kOther.end());
    hiraCopied.pop_back();  // ー: the long-vowel mark follows the hiragana
    const TRealCase kCases[] = {{narrow, narrowCopied, kFullWidth}, {hira, hiraCopied, kHiragana}};
    for (const TRealCase& c : kCases) {
        hanzen::THanZen hz(nullptr);
        hz.SetOptions(c.Options.Get());
        hanzen::simd::TCopyClasses classes;
        ASSERT_TRUE(hanzen::TStepTableProbe::CopyClasses(hz, classes));
        ASSERT_GT(classes.PartialCount(), 0u);
        for (int round = 0; round < 2000; ++round) {
            // copied characters, a converted one now and then, and separators
            std::string text;
            const unsigned stopEvery = 2 + rng() % 60;
            for (std::size_t n = rng() % 150; n > 0; --n) {
                const unsigned r = rng();
                text += r % stopEvery == 0 ? c.Converted[(r >> 8) % c.Converted.size()]
                        : r % 17 == 0      ? std::string(",")
                                           : c.Copied[(r >> 8) % c.Copied.size()];
            }
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
            const bool final = round % 2 == 0;
            const hanzen::simd::TKernelRun run = hanzen::simd::CopyScanScalar(classes, bytes, text.size(), {-1, 0, final});
            const std::string taken = text.substr(0, run.Read);
            ASSERT_EQ(Hex(hz.Convert(taken)), Hex(taken)) << Hex(text);
            const hanzen::simd::TFieldStops stops{',', rng() % 4, final};
            const hanzen::simd::TKernelRun expected = hanzen::simd::CopyScanScalar(classes, bytes, text.size(), stops);
            for (TPath path : kPaths) {
                if (!hanzen::simd::Supported(path)) continue;
                const hanzen::simd::TKernelRun got = hanzen::simd::CopyScanOf(path)(classes, bytes, text.size(), stops);
                ASSERT_TRUE(got.Read == expected.Read && got.Separators == expected.Separators)
                    << hanzen::simd::PathName(path) << " read " << got.Read << " of " << expected.Read << " on " << Hex(text);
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
