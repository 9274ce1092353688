// The step tables behind Convert: found by the options at each call, complete
// for every lead byte, and safe to share between threads.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "hanzen/hanzen.h"
#include "hanzen/text_stream.h"
#include "tests/support/bytes.h"
#include "tests/support/converter_options.h"
#include "tests/support/step_walk.h"

namespace {

using hanzen::THanZen;
using hanzen::test_support::Hex;
using hanzen::test_support::Opt;
using hanzen::test_support::StepWalk;

// A text that each option touches: ｶﾞｱ TAB A a space　あアＡ CR LF.
const std::string kProbe = "\xB6\xDE\xB1\t" "Aa \x81\x40\x82\xA0\x83\x41\x82\x60\r\n";

// Each setter, between two conversions on one converter: the second must see
// the new value, as a fresh converter does (a table kept from the first value
// would give the first result again).
TEST(StepTables, EverySetterReachesTheNextConversion) {
    using Setter = void (THanZen::*)(std::uint8_t);
    struct Case {
        const char* name;
        Setter set;
        std::uint8_t from, to;
    };
    const Case kCases[] = {
        {"ConvSize", &THanZen::SetConvSize, 0, 1}, {"Space", &THanZen::SetSpace, 0, 2},
        {"Tab", &THanZen::SetTab, 0, 1},           {"Kata", &THanZen::SetKata, 2, 3},
        {"ToHira", &THanZen::SetToHira, 0, 1},     {"Hira", &THanZen::SetHira, 1, 2},
        {"Mark", &THanZen::SetMark, 1, 2},
    };
    // The other options stay where every one of these changes shows: Kata 3
    // for ToHira, Tab on with 2 spaces for the TAB.
    auto base = [](THanZen& hz) {
        hz.SetKata(hanzen::kHira);
        hz.SetTab(hanzen::tbSpace);
        hz.SetSpLen(2);
    };
    for (const Case& c : kCases) {
        THanZen reused(nullptr), fresh_from(nullptr), fresh_to(nullptr);
        for (THanZen* hz : {&reused, &fresh_from, &fresh_to}) base(*hz);
        (reused.*c.set)(c.from);
        (fresh_from.*c.set)(c.from);
        (fresh_to.*c.set)(c.to);
        ASSERT_NE(fresh_from.Convert(kProbe), fresh_to.Convert(kProbe)) << c.name << ": the probe must show it";
        EXPECT_EQ(Hex(reused.Convert(kProbe)), Hex(fresh_from.Convert(kProbe))) << c.name;
        (reused.*c.set)(c.to);
        EXPECT_EQ(Hex(reused.Convert(kProbe)), Hex(fresh_to.Convert(kProbe))) << c.name;
    }
    // SpLen counts only with Tab on, so it has its own case.
    THanZen reused(nullptr), fresh(nullptr);
    for (THanZen* hz : {&reused, &fresh}) base(*hz);
    reused.Convert(kProbe);
    reused.SetSpLen(3);
    fresh.SetSpLen(3);
    EXPECT_EQ(Hex(reused.Convert(kProbe)), Hex(fresh.Convert(kProbe))) << "SpLen";
    EXPECT_EQ(reused.Convert("\t"), "   ");
}

// Every lead byte with every byte after it, many times over, against the
// plain step walk: a lead byte's row is computed whole, and whether it is
// copied as is depends on every entry.
TEST(StepTables, EveryLeadByteRowAgainstTheStepWalk) {
    std::string text;
    for (int repeat = 0; repeat < 2; ++repeat) {
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (lead > 0x9F && lead < 0xE0) continue;
            for (int trail = 0; trail < 256; ++trail) {
                text += static_cast<char>(lead);
                text += static_cast<char>(trail);
                if (trail % 7 == 0) text += "A";  // shifts the pairing of what follows
            }
        }
    }
    text += "\x83";  // a lead byte in last place
    const Opt kOptionSets[] = {
        {},
        [] { Opt o; o.Kata = 1; return o; }(),
        [] { Opt o; o.Kata = 3; o.ToHira = 2; return o; }(),
        [] { Opt o; o.Hira = 1; o.ConvSize = 2; return o; }(),
        [] { Opt o; o.Mark = 1; o.Space = 1; o.ConvSize = 1; return o; }(),
    };
    for (const Opt& o : kOptionSets) {
        THanZen hz(nullptr);
        hz.SetOptions(o.Get());
        const std::string expected = StepWalk(hz, text);
        // twice: once building the rows, once walking the built ones
        EXPECT_EQ(hz.Convert(text), expected) << "Kata " << o.Kata << " Hira " << o.Hira << " Mark " << o.Mark;
        EXPECT_EQ(hz.Convert(text), expected) << "Kata " << o.Kata << " Hira " << o.Hira << " Mark " << o.Mark;
    }
}

// One converter shared by threads that start together, on an option set no
// other test uses, so that they race to build the same rows.
TEST(StepTables, OneConverterManyThreads) {
    THanZen shared(nullptr);
    Opt o;
    o.Kata = 3;
    o.Hira = 2;
    o.ConvSize = 1;
    o.Mark = 2;
    o.Space = 2;
    shared.SetOptions(o.Get());

    std::mt19937 rng(7);
    std::vector<std::string> texts(64);
    for (std::string& t : texts) {
        for (int i = 0; i < 2000; ++i) t += static_cast<char>(rng() & 0xFF);
    }
    std::vector<std::string> expected;
    for (const std::string& t : texts) expected.push_back(StepWalk(shared, t));

    constexpr int kThreads = 8;
    std::atomic<int> waiting{kThreads};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int n = 0; n < kThreads; ++n) {
        threads.emplace_back([&, n] {
            hanzen::TTextStream stream(shared);
            --waiting;
            while (waiting.load() > 0) std::this_thread::yield();
            for (std::size_t k = 0; k < texts.size(); ++k) {
                const std::size_t i = (k + static_cast<std::size_t>(n) * 8) % texts.size();
                if (shared.Convert(texts[i]) != expected[i]) ++wrong;
                std::string out;
                stream.Feed(texts[i].data(), 1000, out);
                stream.Feed(texts[i].data() + 1000, texts[i].size() - 1000, out);
                stream.Finish(out);
                if (out != expected[i]) ++wrong;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
