// The widening kernels against WidenScalar, the reference: random classes (one
// window or two) and texts drawn to hit the block edges, the classes derived
// from real option sets, runs that end their record (Final) or not, and every
// run's reads and writes kept inside what it was given.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "hanzen/hanzen.h"
#include "hanzen/simd/dispatch.h"
#include "hanzen/simd/widen.h"
#include "tests/support/bytes.h"
#include "tests/support/converter_options.h"
#include "tests/support/guarded_page.h"
#include "tests/support/step_table_probe.h"

namespace {

using hanzen::simd::TFieldStops;
using hanzen::simd::TKernelRun;
using hanzen::simd::TPath;
using hanzen::simd::TWidenClasses;
using hanzen::test_support::Hex;
using hanzen::test_support::Opt;
using hanzen::test_support::TGuardedPage;

constexpr std::size_t kAny = std::numeric_limits<std::size_t>::max();

std::string Describe(const TWidenClasses& classes, const TFieldStops& stops, const std::string& text) {
    return "base " + std::to_string(classes.Window.Base) +
           (classes.HasSecond ? ", second base " + std::to_string(classes.SecondWindow.Base) : std::string()) +
           (classes.TakesMarks ? ", takes marks" : "") + ", separator " + std::to_string(stops.Separator) +
           ", crossings " + (stops.Crossings == kAny ? std::string("any") : std::to_string(stops.Crossings)) +
           (stops.Final ? ", final" : "") + ", text " + Hex(text);
}

// Runs every vector kernel of this machine on text (placed at the end of a
// guarded page, or at its start) into a guarded room of exactly WidenRoom
// bytes, and expects the reference's run and bytes.
void ExpectKernelsAgree(const TWidenClasses& classes, const std::string& text, const TFieldStops& stops,
                        bool atPageStart = false) {
    static TGuardedPage source, room;
    ASSERT_LE(hanzen::simd::WidenRoom(text.size()), room.Size());
    std::vector<char> expectedOut(hanzen::simd::WidenRoom(text.size()));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const TKernelRun expected = hanzen::simd::WidenScalar(classes, bytes, text.size(), stops, expectedOut.data());
    ASSERT_LE(expected.Written, hanzen::simd::WidenRoom(text.size()));

    char* data = atPageStart ? source.First() : source.Last(text.size());
    if (!text.empty()) std::memcpy(data, text.data(), text.size());
    for (TPath path : {TPath::Sse2, TPath::Avx2}) {
        if (!hanzen::simd::Supported(path)) continue;
        char* out = room.Last(hanzen::simd::WidenRoom(text.size()));
        const TKernelRun got = hanzen::simd::WidenOf(path)(classes, reinterpret_cast<const std::uint8_t*>(data),
                                                            text.size(), stops, out);
        const bool same = got.Read == expected.Read && got.Separators == expected.Separators &&
                          got.Written == expected.Written && std::memcmp(out, expectedOut.data(), got.Written) == 0;
        ASSERT_TRUE(same) << hanzen::simd::PathName(path) << ": " << Describe(classes, stops, text) << "\n read "
                          << got.Read << " (expected " << expected.Read << "), separators " << got.Separators << " ("
                          << expected.Separators << "), wrote " << Hex(std::string(out, got.Written)) << "\n expected "
                          << Hex(std::string(expectedOut.data(), expected.Written));
    }
}

bool IsMark(int b) { return b == 0xDE || b == 0xDF; }

// A random window: member bytes of one or two bytes that may join either
// mark, except the marks themselves (the classes never let a mark take a
// mark). dense: every window byte a member, for long runs.
void RandomWindow(std::mt19937& rng, bool dense, TWidenClasses::TWindow& w) {
    w.Base = static_cast<std::uint8_t>(16 * (rng() % 13));
    for (std::size_t i = 0; i < TWidenClasses::kWindow; ++i) {
        const unsigned r = rng();
        std::uint8_t flags = 0;
        if (dense || r % 5 != 0) flags |= TWidenClasses::kMember;
        if (r >> 3 & 1 || r >> 4 & 1) flags |= TWidenClasses::kTwoBytes;
        if (r % 3 == 0) flags |= TWidenClasses::kJoinsVoiced;
        if (r % 7 < 2) flags |= TWidenClasses::kJoinsSemiVoiced;
        if (r % 11 == 0) flags &= ~TWidenClasses::kMember;  // joins flags on a byte outside the run
        if (IsMark(w.Base + static_cast<int>(i))) flags &= TWidenClasses::kMember | TWidenClasses::kTwoBytes;
        w.Flags[i] = flags;
        w.First[i] = static_cast<std::uint8_t>(rng());
        w.Second[i] = static_cast<std::uint8_t>(rng());
    }
}

// Random classes: the first window, in half of them a second one (anywhere,
// the first's bytes included, its join flags set as in the first: they are
// not read), marks taken or not, and copied bytes in a few ranges and
// scattered.
TWidenClasses RandomClasses(std::mt19937& rng, bool dense) {
    TWidenClasses c;
    RandomWindow(rng, dense, c.Window);
    for (std::size_t i = 0; i < TWidenClasses::kWindow; ++i) {
        c.Voiced[i] = static_cast<std::uint8_t>(rng());
        c.SemiVoiced[i] = static_cast<std::uint8_t>(rng());
    }
    c.TakesMarks = rng() % 4 != 0;
    c.HasSecond = rng() % 2 == 0;
    if (c.HasSecond) RandomWindow(rng, dense, c.SecondWindow);
    const int ranges = static_cast<int>(rng() % 4);
    for (int r = 0; r < ranges; ++r) {
        const int lo = static_cast<int>(rng() % 256);
        const int hi = std::min(255, lo + static_cast<int>(rng() % 96));
        for (int b = lo; b <= hi; ++b) c.SetCopied(static_cast<std::uint8_t>(b));
    }
    for (int n = static_cast<int>(rng() % 16); n > 0; --n) c.SetCopied(static_cast<std::uint8_t>(rng()));
    return c;
}

TFieldStops RandomStops(std::mt19937& rng) {
    static const std::size_t kCrossings[] = {0, 1, 2, 3, kAny};
    TFieldStops stops;
    stops.Crossings = kCrossings[rng() % 5];
    stops.Final = rng() % 2 == 0;
    if (rng() % 4 != 0) {
        do stops.Separator = static_cast<int>(rng() % 256);
        while (IsMark(stops.Separator));
    }
    return stops;
}

// Texts of window bytes and marks mostly, with separators, lead bytes, copied
// bytes and any byte now and then.
std::string RandomText(std::mt19937& rng, const TWidenClasses& c, const TFieldStops& stops) {
    std::vector<int> copied;
    for (int b = 0; b < 256; ++b) {
        if (c.IsCopied(static_cast<std::uint8_t>(b))) copied.push_back(b);
    }
    std::string text(rng() % 301, '\0');
    const unsigned rare = 20 + rng() % 200;  // how seldom a byte is drawn from anywhere
    for (char& ch : text) {
        const unsigned r = rng();
        int b;
        if (r % rare == 0) {
            b = static_cast<int>(r >> 8 & 0xFF);
        } else {
            switch (r >> 8 & 15) {
                case 0: case 1: b = 0xDE; break;
                case 2: b = 0xDF; break;
                case 3: b = stops.Separator >= 0 ? stops.Separator : 0xDE; break;
                case 4: b = 0x81 + static_cast<int>(r >> 16) % 0x1F; break;  // a lead byte
                case 5: b = copied.empty() ? 0x41 : copied[(r >> 16) % copied.size()]; break;
                case 6: b = (c.HasSecond ? c.SecondWindow : c.Window).Base + static_cast<int>(r >> 16) % 40; break;
                default: b = c.Window.Base + static_cast<int>(r >> 16) % 64; break;
            }
        }
        ch = static_cast<char>(b);
    }
    return text;
}

TEST(Widen, KernelsMatchTheReferenceOnRandomClasses) {
    std::mt19937 rng(17);
    for (int round = 0; round < 20000; ++round) {
        const TWidenClasses classes = RandomClasses(rng, round % 3 != 0);
        const TFieldStops stops = RandomStops(rng);
        const std::string text = RandomText(rng, classes, stops);
        ExpectKernelsAgree(classes, text, stops, round % 2 == 1);
        if (HasFatalFailure()) return;
    }
}

// The classes of real option sets, each with texts of the kind its columns
// hold: half-width kana with marks, readings with spaces, digits and
// parentheses, ASCII, separators, double-byte characters.
struct TRealCase {
    const char* Name;
    Opt Options;
};

const TRealCase kRealCases[] = {
    {"Kana=2", [] { Opt o; o.Kata = 2; return o; }()},
    {"Kana=2 Hiragana=2", [] { Opt o; o.Kata = 2; o.Hira = 2; return o; }()},
    {"Kana=3 (to hiragana)", [] { Opt o; o.Kata = 3; return o; }()},
    {"Kana=3 ToHira=1", [] { Opt o; o.Kata = 3; o.ToHira = 1; return o; }()},
    {"Alphabet=2", [] { Opt o; o.Mark = 2; return o; }()},
    {"Space=2", [] { Opt o; o.Space = 2; return o; }()},
    {"Kana=2 Alphabet=2 Space=2", [] { Opt o; o.Kata = 2; o.Mark = 2; o.Space = 2; return o; }()},
    {"Kana=2 Alphabet=2 Space=2 ConvSize=2", [] { Opt o; o.Kata = 2; o.Mark = 2; o.Space = 2; o.ConvSize = 2; return o; }()},
};

// Readings as postal records hold them.
const char* const kReadings[] = {
    "\xB7\xC0\xB1\xBB\xCB\xC6\xBC\x20\xC6\xC1\xAE\xB3\xD2",  // ｷﾀｱｻﾋﾆｼ ﾆﾁｮｳﾒ
    "\xB7\xC0\x31\xBC\xDE\xAE\xB3(1-3\xC1\xAE\xB3\xD2)",  // ｷﾀ1ｼﾞｮｳ(1-3ﾁｮｳﾒ)
    "\xCA\xDF\xB0\xB8\x20\xC0\xDE\xB2\xD4 2-10",  // ﾊﾟｰｸ ﾀﾞｲﾔ 2-10
    "\xB6\xDE\xB2\xBA\xB3(\xBF\xC9\xC0)",  // ｶﾞｲｺｳ(ｿﾉﾀ)
};

std::string RealText(std::mt19937& rng) {
    std::string text;
    const std::size_t size = rng() % 301;
    while (text.size() < size) {
        const unsigned r = rng();
        switch (r % 10) {
            case 0: case 1: case 2: text += static_cast<char>(0xA1 + (r >> 8) % 0x3F); break;  // ｡ .. ﾞ
            case 3: text += static_cast<char>(0xB6 + (r >> 8) % 15); text += static_cast<char>(0xDE); break;  // ｶﾞ ..
            case 4: text += static_cast<char>(0xCA + (r >> 8) % 5); text += static_cast<char>(0xDF); break;  // ﾊﾟ ..
            case 5: text += static_cast<char>(0x20 + (r >> 8) % 0x5F); break;
            case 6: text += (r >> 8) % 2 ? ',' : '\t'; break;
            case 7: text += (r >> 8) % 2 ? "\x82\xA0" : kReadings[(r >> 9) % 4]; break;  // あ
            case 8: text += (r >> 8) % 2 ? "\r\n" : "\x81\x40"; break;  // CR LF, the full-width space
            default: text += static_cast<char>(r >> 8); break;
        }
    }
    text.resize(size);
    return text;
}

TEST(Widen, KernelsMatchTheReferenceOnTheClassesOfRealOptions) {
    std::mt19937 rng(23);
    for (const TRealCase& c : kRealCases) {
        SCOPED_TRACE(c.Name);
        hanzen::THanZen hz(nullptr);
        hz.SetOptions(c.Options.Get());
        TWidenClasses classes;
        ASSERT_TRUE(hanzen::TStepTableProbe::WidenClasses(hz, classes));
        for (int round = 0; round < 3000; ++round) {
            TFieldStops stops = RandomStops(rng);
            if (round % 3 == 0) stops.Separator = (round / 3) % 2 ? ',' : '\t';
            ExpectKernelsAgree(classes, RealText(rng), stops, round % 2 == 1);
            if (HasFatalFailure()) return;
        }
    }
}

// What a run takes is what the converter makes of those bytes: the kernel's
// output for a text without separators equals converting the bytes it read
// (as a text of their own: a run that does not end the record stops before
// a byte whose text could depend on the byte after it).
TEST(Widen, RunOfRealClassesIsTheConversionOfWhatItRead) {
    std::mt19937 rng(29);
    for (const TRealCase& c : kRealCases) {
        SCOPED_TRACE(c.Name);
        hanzen::THanZen hz(nullptr);
        hz.SetOptions(c.Options.Get());
        TWidenClasses classes;
        ASSERT_TRUE(hanzen::TStepTableProbe::WidenClasses(hz, classes));
        for (int round = 0; round < 500; ++round) {
            const std::string text = RealText(rng);
            std::vector<char> out(hanzen::simd::WidenRoom(text.size()));
            TFieldStops stops;
            stops.Final = round % 2 == 1;
            const TKernelRun run = hanzen::simd::WidenScalar(classes, reinterpret_cast<const std::uint8_t*>(text.data()),
                                                             text.size(), stops, out.data());
            ASSERT_EQ(Hex(std::string(out.data(), run.Written)), Hex(hz.Convert(text.substr(0, run.Read))))
                << Hex(text);
        }
    }
}

// A reading with spaces, digits, parentheses and hyphens in a column that
// widens kana and ASCII is one run, up to the separator (or the record's end)
// after it.
TEST(Widen, ReadingWithSpacesAndDigitsIsOneRun) {
    hanzen::THanZen hz(nullptr);
    Opt o;
    o.Kata = 2;
    o.Mark = 2;
    o.Space = 2;
    hz.SetOptions(o.Get());
    TWidenClasses classes;
    ASSERT_TRUE(hanzen::TStepTableProbe::WidenClasses(hz, classes));
    EXPECT_TRUE(classes.HasSecond);
    for (const char* reading : kReadings) {
        const std::string text = reading;
        SCOPED_TRACE(Hex(text));
        for (const bool final : {false, true}) {
            for (const std::string& after : {std::string(",\x96\x6B"), std::string()}) {  // ,北
                if (!after.empty() && final) continue;
                const std::string record = text + after;
                std::vector<char> out(hanzen::simd::WidenRoom(record.size()));
                for (TPath path : {TPath::Scalar, TPath::Avx2}) {
                    if (!hanzen::simd::Supported(path)) continue;
                    TFieldStops stops{',', 0};
                    stops.Final = final;
                    const TKernelRun run = hanzen::simd::WidenOf(path)(
                        classes, reinterpret_cast<const std::uint8_t*>(record.data()), record.size(), stops, out.data());
                    // without the record's end, the last byte waits for the one after it
                    const std::size_t whole = after.empty() && !final ? text.size() - 1 : text.size();
                    EXPECT_EQ(run.Read, whole) << hanzen::simd::PathName(path);
                    EXPECT_EQ(Hex(std::string(out.data(), run.Written)), Hex(hz.Convert(text.substr(0, whole))));
                }
            }
        }
    }
}

// Every size up to three blocks with one stop (a kanji's lead byte, a mark
// the byte before does not take, a separator the run may not cross) at every
// place, in a run of kana whose marks fall on every block edge; with one
// window and with two (kana with ASCII between), ending the record or not.
TEST(Widen, RunEndsAtEveryPlaceOfEverySize) {
    struct TCase {
        Opt Options;
        std::string Pattern;
    };
    const TCase cases[] = {
        {[] { Opt o; o.Kata = 2; return o; }(), "\xB6\xDE\xB1\xCA\xDF\xB2"},  // ｶﾞｱﾊﾟｲ
        {[] { Opt o; o.Kata = 2; o.Mark = 2; o.Space = 2; return o; }(), "\xB6\xDE\xB1 \xCA\xDF(1-\xB2)"},  // ｶﾞｱ ﾊﾟ(1-ｲ)
    };
    const char kStops[] = {'\x88', '\xDE', ','};
    for (const TCase& c : cases) {
        hanzen::THanZen hz(nullptr);
        hz.SetOptions(c.Options.Get());
        TWidenClasses classes;
        ASSERT_TRUE(hanzen::TStepTableProbe::WidenClasses(hz, classes));
        const std::string& pattern = c.Pattern;
        for (std::size_t size = 0; size <= 100; ++size) {
            for (std::size_t phase = 0; phase < pattern.size(); ++phase) {
                std::string text;
                while (text.size() < size) text += pattern[(phase + text.size()) % pattern.size()];
                for (const bool final : {false, true}) {
                    TFieldStops stops{',', 0};
                    stops.Final = final;
                    ExpectKernelsAgree(classes, text, stops);
                    for (std::size_t at = 0; at < size; ++at) {
                        for (char stop : kStops) {
                            std::string stopped = text;
                            stopped[at] = stop;
                            if (stop == '\xDE' && at > 0) stopped[at - 1] = '\xB1';  // ｱ takes no mark
                            ExpectKernelsAgree(classes, stopped, stops);
                            if (HasFatalFailure()) return;
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
