// The narrowing kernels against NarrowScalar, the reference: random classes
// and texts drawn to hit the block edges with narrowed pairs, separators and
// lead bytes, every stop at every place, and the reference against the
// converter itself for the classes derived from real option sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "hanzen/hanzen.h"
#include "hanzen/simd/dispatch.h"
#include "hanzen/simd/narrow.h"
#include "tests/support/bytes.h"
#include "tests/support/converter_options.h"
#include "tests/support/guarded_page.h"
#include "tests/support/step_table_probe.h"

namespace {

using hanzen::simd::TByteSet;
using hanzen::simd::TCopyClasses;
using hanzen::simd::TFieldStops;
using hanzen::simd::TKernelRun;
using hanzen::simd::TNarrowClasses;
using hanzen::simd::TPath;
using hanzen::test_support::Hex;
using hanzen::test_support::Opt;
using hanzen::test_support::TGuardedPage;

constexpr std::size_t kAny = std::numeric_limits<std::size_t>::max();

std::string Describe(const TFieldStops& stops, const std::string& text) {
    return "separator " + std::to_string(stops.Separator) + ", crossings " +
           (stops.Crossings == kAny ? std::string("any") : std::to_string(stops.Crossings)) + ", final " +
           std::to_string(stops.Final) + ", text " + Hex(text);
}

// Runs the vector kernel on text (placed at the end of a guarded page, or at
// its start) into a guarded room of exactly NarrowRoom bytes, and expects the
// reference's run and bytes.
void ExpectKernelsAgree(const TNarrowClasses& classes, const std::string& text, const TFieldStops& stops,
                        bool atPageStart = false) {
    static TGuardedPage source, room;
    const std::size_t need = hanzen::simd::NarrowRoom(text.size());
    ASSERT_LE(need, room.Size());
    std::vector<char> expectedOut(need);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const TKernelRun expected = hanzen::simd::NarrowScalar(classes, bytes, text.size(), stops, expectedOut.data());
    ASSERT_LE(expected.Written, expected.Read);

    char* data = atPageStart ? source.First() : source.Last(text.size());
    if (!text.empty()) std::memcpy(data, text.data(), text.size());
    for (TPath path : {TPath::Sse2, TPath::Avx2}) {
        if (!hanzen::simd::Supported(path)) continue;
        char* out = room.Last(need);
        const TKernelRun got = hanzen::simd::NarrowOf(path)(classes, reinterpret_cast<const std::uint8_t*>(data),
                                                             text.size(), stops, out);
        const bool same = got.Read == expected.Read && got.Separators == expected.Separators &&
                          got.Written == expected.Written && std::memcmp(out, expectedOut.data(), got.Written) == 0;
        ASSERT_TRUE(same) << hanzen::simd::PathName(path) << ": " << Describe(stops, text) << "\n read " << got.Read
                          << " (expected " << expected.Read << "), separators " << got.Separators << " ("
                          << expected.Separators << "), wrote " << Hex(std::string(out, got.Written)) << "\n expected "
                          << Hex(std::string(expectedOut.data(), expected.Written));
    }
}

TByteSet SetOf(const std::vector<std::pair<int, int>>& ranges) {
    std::array<bool, 256> members{};
    for (const auto& [lo, hi] : ranges) {
        for (int b = lo; b <= hi; ++b) members[static_cast<std::size_t>(b)] = true;
    }
    TByteSet set;
    EXPECT_TRUE(TByteSet::From(members, set));
    return set;
}

// The lead bytes the random texts are made of: 0x81..0x84 narrow or are
// partial leads, the rest copy every pair.
constexpr int kFirstLead = 0x81;

// Random classes: the leads 0x81..0x9F and 0xE0..0xFC as the tables have
// them, copied bytes in a few ranges (never 0x81..0x84, which are the
// narrowing and partial leads), up to four narrowing leads drawn from
// 0x81..0x84 (one more than are kept) whose trails narrow to texts of 0 to
// 2 bytes, copy, or end the run, and a partial lead that only copies.
struct TRandomClasses {
    TNarrowClasses Classes;
    std::vector<int> Narrowing;  // the narrowing leads drawn
};

TRandomClasses RandomClasses(std::mt19937& rng) {
    std::vector<std::pair<int, int>> copy{{0x20, 0x7E}, {0x85, 0x9F}, {0xA1, 0xDF}, {0xE0, 0xFC}};
    if (rng() % 4 == 0) copy.erase(copy.begin() + static_cast<std::ptrdiff_t>(rng() % copy.size()));
    std::vector<TNarrowClasses::TNarrowLead> narrowing(1 + rng() % 4);
    TRandomClasses r;
    for (auto& n : narrowing) {
        n.Lead = static_cast<std::uint8_t>(kFirstLead + rng() % 4);
        r.Narrowing.push_back(n.Lead);
        const unsigned density = 1 + rng() % 3;
        for (int t = 0; t < 256; ++t) {
            const unsigned x = rng();
            if (x % 4 < density) {
                TNarrowClasses::TText& text = n.Texts[t];
                text.Narrows = true;
                text.Len = static_cast<std::uint8_t>(x >> 4 & 3) % 3;
                text.Bytes[0] = static_cast<std::uint8_t>(x >> 8);
                text.Bytes[1] = static_cast<std::uint8_t>(x >> 16);
            } else if (x >> 24 & 1) {
                n.Copied[static_cast<std::size_t>(t)] = true;
            }
        }
    }
    std::vector<TCopyClasses::TPartialLead> partial(rng() % 2);
    for (auto& p : partial) {
        p.Lead = static_cast<std::uint8_t>(kFirstLead + rng() % 4);
        for (int t = 0; t < 256; ++t) p.Trails[static_cast<std::size_t>(t)] = rng() % 2;
    }
    r.Classes = TNarrowClasses(SetOf({{0x81, 0x9F}, {0xE0, 0xFC}}), SetOf(copy), narrowing, partial);
    return r;
}

TFieldStops RandomStops(std::mt19937& rng) {
    static const std::size_t kCrossings[] = {0, 1, 2, 3, kAny};
    TFieldStops stops;
    stops.Crossings = kCrossings[rng() % 5];
    stops.Final = rng() % 2;
    if (rng() % 4 != 0) stops.Separator = rng() % 3 ? ',' : static_cast<int>(rng() % 256);
    return stops;
}

// Whether the pair lead trail is a character of the run.
bool TakesPair(const TNarrowClasses& c, std::uint8_t lead, std::uint8_t trail) {
    const TCopyClasses& run = c.Run();
    return (run.Copy().Has(lead) && run.Lead().Has(lead)) || c.Narrowed(lead, trail) != nullptr ||
           run.CopiesPartialPair(lead, trail);
}

// Texts of whole characters: copied bytes, kanji, and narrowing or partial
// leads with a trail the run takes (any trail, one time in stop), separators
// now and then, and any byte seldom; so the runs go on through several
// blocks, and end at every kind of stop.
std::string RandomText(std::mt19937& rng, const TNarrowClasses& c, const TFieldStops& stops) {
    const std::size_t size = rng() % 301;
    const unsigned stop = 4 + rng() % 200;
    std::string text;
    while (text.size() < size) {
        const unsigned r = rng();
        if (r % (4 * stop) == 0) {
            text += static_cast<char>(r >> 8);
            continue;
        }
        switch (r >> 8 & 7) {
            case 0: case 1: case 2: {
                const auto lead = static_cast<std::uint8_t>(kFirstLead + (r >> 12) % 4);
                auto trail = static_cast<std::uint8_t>(rng());
                for (int k = 0; k < 16 && !TakesPair(c, lead, trail) && rng() % stop != 0; ++k) {
                    trail = static_cast<std::uint8_t>(rng());
                }
                text += static_cast<char>(lead);
                text += static_cast<char>(trail);
                break;
            }
            case 3:
                text += static_cast<char>(0x88 + (r >> 12) % 8);  // a kanji
                text += static_cast<char>(0x40 + (r >> 16) % 0xBD);
                break;
            case 4:
                if ((r >> 12) % 4 == 0) {
                    text += static_cast<char>(stops.Separator >= 0 ? stops.Separator : ',');
                    break;
                }
                [[fallthrough]];
            default: text += static_cast<char>(0x20 + (r >> 16) % 0x5F); break;
        }
    }
    text.resize(size);
    return text;
}

TEST(Narrow, KernelsMatchTheReferenceOnRandomClasses) {
    std::mt19937 rng(31);
    for (int round = 0; round < 20000; ++round) {
        const TRandomClasses r = RandomClasses(rng);
        const TFieldStops stops = RandomStops(rng);
        ExpectKernelsAgree(r.Classes, RandomText(rng, r.Classes, stops), stops, round % 2 == 1);
        if (HasFatalFailure()) return;
    }
}

// The classes keep at most kMaxLeads narrowing leads, each once, and only
// lead bytes that are not copied; a kept lead's pairs narrow, copy or end the
// run as drawn (a trail drawn both ways narrows), the others' as the copy
// classes say.
TEST(Narrow, ClassesKeepTheLeadsTheyCan) {
    std::mt19937 rng(37);
    for (int round = 0; round < 200; ++round) {
        const TRandomClasses r = RandomClasses(rng);
        const TNarrowClasses& c = r.Classes;
        std::vector<int> kept;
        for (int lead : r.Narrowing) {
            if (kept.size() < TNarrowClasses::kMaxLeads && std::find(kept.begin(), kept.end(), lead) == kept.end()) {
                kept.push_back(lead);
            }
        }
        ASSERT_EQ(c.LeadCount(), kept.size());
        for (std::size_t k = 0; k < kept.size(); ++k) {
            EXPECT_EQ(c.Lead(k).Lead, kept[k]);
            EXPECT_EQ(c.Run().Partial(k).Lead, kept[k]);  // before the copy-only partial leads
        }
    }
    // a copied byte and a byte that takes no trail never narrow
    TNarrowClasses::TNarrowLead copied, single;
    copied.Lead = 0x41;
    single.Lead = 0xE0;
    copied.Texts[0x60].Narrows = single.Texts[0x60].Narrows = true;
    const TNarrowClasses none(SetOf({{0x81, 0x9F}}), SetOf({{0x20, 0x7E}, {0xE0, 0xE0}}), {copied, single});
    EXPECT_EQ(none.LeadCount(), 0u);
    EXPECT_EQ(none.Narrowed(0x41, 0x60), nullptr);
}

// Every size up to three blocks with one stop (a lead before a separator, a
// pair that neither narrows nor copies, a separator the run may not cross,
// and a narrowing lead as the text's last byte) at every place, in a run of
// kanji and narrowed pairs whose pairs fall across every block edge.
TEST(Narrow, RunEndsAtEveryPlaceOfEverySize) {
    hanzen::THanZen hz(nullptr);
    Opt o;
    o.Mark = 1;
    o.Space = 1;
    hz.SetOptions(o.Get());
    TNarrowClasses classes;
    ASSERT_TRUE(hanzen::TStepTableProbe::NarrowClasses(hz, classes));
    // 北（１～３）あ　a
    const std::string name = "\x96\x6B\x81\x69\x82\x50\x81\x60\x82\x52\x81\x6A\x82\xA0\x81\x40" "a";
    // a byte the run does not take (the copied pairs and those that narrow
    // take every trail of these leads)
    std::string notTaken;
    for (int b = 0; b < 256 && notTaken.empty(); ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        if (!classes.Run().Copy().Has(byte) && !classes.Run().Lead().Has(byte)) notTaken = std::string(1, static_cast<char>(b));
    }
    ASSERT_FALSE(notTaken.empty());
    const std::string stops[] = {"\x88,", "\x81,", notTaken, ",", "\x82"};
    for (std::size_t size = 0; size <= 140; ++size) {
        for (std::size_t phase = 0; phase < name.size(); ++phase) {
            std::string text;
            while (text.size() < size) text += name[(phase + text.size()) % name.size()];
            for (bool final : {false, true}) {
                ExpectKernelsAgree(classes, text, {',', 0, final});
                for (std::size_t at = 0; at < size; ++at) {
                    for (const std::string& stop : stops) {
                        std::string stopped = text;
                        stopped.replace(at, std::min(stop.size(), size - at), stop.substr(0, size - at));
                        ExpectKernelsAgree(classes, stopped, {',', at % 3, final});
                        if (HasFatalFailure()) return;
                    }
                }
            }
        }
    }
}

// The classes of real option sets, each with texts of the kind its columns
// hold: kanji with full-width digits, letters, parentheses and spaces,
// hiragana and katakana, ASCII, separators.
struct TRealCase {
    const char* Name;
    Opt Options;
};

const TRealCase kRealCases[] = {
    {"Alphabet=1", [] { Opt o; o.Mark = 1; return o; }()},
    {"Alphabet=1 Space=1", [] { Opt o; o.Mark = 1; o.Space = 1; return o; }()},
    {"Kana=1", [] { Opt o; o.Kata = 1; return o; }()},
    {"Hiragana=2", [] { Opt o; o.Hira = 2; return o; }()},
    {"Kana=1 Hiragana=1 Alphabet=1 Space=1", [] { Opt o; o.Kata = 1; o.Hira = 1; o.Mark = 1; o.Space = 1; return o; }()},
    {"Kana=1 Alphabet=1 Space=1", [] { Opt o; o.Kata = 1; o.Mark = 1; o.Space = 1; return o; }()},
};

std::string RealText(std::mt19937& rng) {
    static const char* const kPieces[] = {
        "\x96\x6B\x88\xB0\x90\xBC",  // 北旭西
        "\x81\x69", "\x81\x6A", "\x81\x60", "\x81\x40", "\x81\x45", "\x81\x5B", "\x81\x7C",  // （ ） ～ 　 ・ ー －
        "\x82\x4F", "\x82\x58", "\x82\x60", "\x82\x81", "\x82\x9A",  // ０ ９ Ａ ａ ｚ
        "\x82\xA0", "\x82\xF1",  // あ ん
        "\x83\x4B", "\x83\x94", "\x83\x70", "\x83\x41",  // ガ ヴ パ ア
        "\xB6\xDE", "A1", ",", "\t", "\r\n",
    };
    std::string text;
    const std::size_t size = rng() % 301;
    while (text.size() < size) {
        const unsigned r = rng();
        if (r % 16 == 0) {
            text += static_cast<char>(r >> 8);
        } else {
            text += kPieces[(r >> 8) % (sizeof kPieces / sizeof *kPieces)];
        }
    }
    text.resize(size);
    return text;
}

TEST(Narrow, KernelsMatchTheReferenceOnTheClassesOfRealOptions) {
    std::mt19937 rng(41);
    for (const TRealCase& c : kRealCases) {
        SCOPED_TRACE(c.Name);
        hanzen::THanZen hz(nullptr);
        hz.SetOptions(c.Options.Get());
        TNarrowClasses classes;
        ASSERT_TRUE(hanzen::TStepTableProbe::NarrowClasses(hz, classes));
        for (int round = 0; round < 3000; ++round) {
            TFieldStops stops = RandomStops(rng);
            if (round % 3 == 0) stops.Separator = (round / 3) % 2 ? ',' : '\t';
            ExpectKernelsAgree(classes, RealText(rng), stops, round % 2 == 1);
            if (HasFatalFailure()) return;
        }
    }
}

// What a run takes is what the converter makes of those bytes: the
// reference's output for a text without separators equals converting the
// bytes it read, and it stops only where the next character is not its own.
TEST(Narrow, RunOfRealClassesIsTheConversionOfWhatItRead) {
    std::mt19937 rng(43);
    for (const TRealCase& c : kRealCases) {
        SCOPED_TRACE(c.Name);
        hanzen::THanZen hz(nullptr);
        hz.SetOptions(c.Options.Get());
        TNarrowClasses classes;
        ASSERT_TRUE(hanzen::TStepTableProbe::NarrowClasses(hz, classes));
        std::size_t changed = 0;
        for (int round = 0; round < 1000; ++round) {
            const std::string text = RealText(rng);
            std::vector<char> out(hanzen::simd::NarrowRoom(text.size()));
            const TKernelRun run = hanzen::simd::NarrowScalar(classes, reinterpret_cast<const std::uint8_t*>(text.data()),
                                                              text.size(), {}, out.data());
            const std::string taken = text.substr(0, run.Read);
            ASSERT_EQ(Hex(std::string(out.data(), run.Written)), Hex(hz.Convert(taken))) << Hex(text);
            changed += std::string(out.data(), run.Written) != taken;
        }
        EXPECT_GT(changed, 100u) << "runs that change what they read";
    }
}

// The full-width forms that fill addresses and names narrow in the run,
// hiragana and kanji copied with them.
TEST(Narrow, AddressesNarrowInOneRun) {
    hanzen::THanZen hz(nullptr);
    Opt o;
    o.Mark = 1;
    o.Space = 1;
    hz.SetOptions(o.Get());
    TNarrowClasses classes;
    ASSERT_TRUE(hanzen::TStepTableProbe::NarrowClasses(hz, classes));
    // 北旭西（１～３丁目）　さいたま市ＡＢＣ－１２,x
    const std::string text =
        "\x96\x6B\x88\xB0\x90\xBC\x81\x69\x82\x50\x81\x60\x82\x52\x92\x9A\x96\xDA\x81\x6A\x81\x40"
        "\x82\xB3\x82\xA2\x82\xBD\x82\xDC\x8E\x73\x82\x60\x82\x61\x82\x62\x81\x7C\x82\x50\x82\x51,x";
    std::vector<char> out(hanzen::simd::NarrowRoom(text.size()));
    const TKernelRun run =
        hanzen::simd::NarrowScalar(classes, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), {',', 0}, out.data());
    EXPECT_EQ(run.Read, text.size() - 2);
    EXPECT_EQ(Hex(std::string(out.data(), run.Written)),
              Hex("\x96\x6B\x88\xB0\x90\xBC(1~3\x92\x9A\x96\xDA) \x82\xB3\x82\xA2\x82\xBD\x82\xDC\x8E\x73" "ABC-12"));
    ExpectKernelsAgree(classes, text, {',', 0});
}

}  // namespace
