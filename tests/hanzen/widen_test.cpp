// The widening kernels against WidenScalar, the reference: random classes and
// texts drawn to hit the block edges, the classes derived from real option
// sets, and every run's reads and writes kept inside what it was given.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#if defined(__unix__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "hanzen/hanzen.h"
#include "hanzen/simd/dispatch.h"
#include "hanzen/simd/widen.h"
#include "tests/support/bytes.h"
#include "tests/support/converter_options.h"
#include "tests/support/step_table_probe.h"

namespace {

using hanzen::simd::TFieldStops;
using hanzen::simd::TKernelRun;
using hanzen::simd::TPath;
using hanzen::simd::TWidenClasses;
using hanzen::test_support::Hex;
using hanzen::test_support::Opt;

constexpr std::size_t kAny = std::numeric_limits<std::size_t>::max();

// A readable and writable page between two that fault on any access (where
// the system can map them), so that a kernel touching a byte outside the
// range it was given crashes the test.
class TGuardedPage {
public:
    TGuardedPage() {
#if defined(__unix__)
        FPage = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        void* map = mmap(nullptr, 3 * FPage, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map != MAP_FAILED) {
            FBase = static_cast<char*>(map) + FPage;
            if (mprotect(FBase, FPage, PROT_READ | PROT_WRITE) != 0) FBase = nullptr;
        }
#endif
        if (FBase == nullptr) {
            FFallback.resize(FPage);
            FBase = FFallback.data();
        }
    }
    ~TGuardedPage() {
#if defined(__unix__)
        if (FFallback.empty()) munmap(FBase - FPage, 3 * FPage);
#endif
    }
    TGuardedPage(const TGuardedPage&) = delete;
    TGuardedPage& operator=(const TGuardedPage&) = delete;

    std::size_t Size() const { return FPage; }
    // n bytes that end (or start) where the page does.
    char* Last(std::size_t n) { return FBase + FPage - n; }
    char* First() { return FBase; }

private:
    std::size_t FPage = 4096;
    char* FBase = nullptr;
    std::vector<char> FFallback;
};

std::string Describe(const TWidenClasses& classes, const TFieldStops& stops, const std::string& text) {
    return "base " + std::to_string(classes.Base) + ", separator " + std::to_string(stops.Separator) + ", crossings " +
           (stops.Crossings == kAny ? std::string("any") : std::to_string(stops.Crossings)) + ", text " + Hex(text);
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

// Random tables in a random window: a member byte of one or two bytes that
// may join either mark, except the marks themselves (the classes never let a
// mark take a mark). dense: every window byte a member, for long runs.
TWidenClasses RandomClasses(std::mt19937& rng, bool dense) {
    TWidenClasses c;
    c.Base = static_cast<std::uint8_t>(16 * (rng() % 13));
    for (std::size_t i = 0; i < TWidenClasses::kWindow; ++i) {
        const unsigned r = rng();
        std::uint8_t flags = 0;
        if (dense || r % 5 != 0) flags |= TWidenClasses::kMember;
        if (r >> 3 & 1 || r >> 4 & 1) flags |= TWidenClasses::kTwoBytes;
        if (r % 3 == 0) flags |= TWidenClasses::kJoinsVoiced;
        if (r % 7 < 2) flags |= TWidenClasses::kJoinsSemiVoiced;
        if (r % 11 == 0) flags &= ~TWidenClasses::kMember;  // joins flags on a byte outside the run
        if (IsMark(c.Base + static_cast<int>(i))) flags &= TWidenClasses::kMember | TWidenClasses::kTwoBytes;
        c.Flags[i] = flags;
        c.First[i] = static_cast<std::uint8_t>(rng());
        c.Second[i] = static_cast<std::uint8_t>(rng());
        c.Voiced[i] = static_cast<std::uint8_t>(rng());
        c.SemiVoiced[i] = static_cast<std::uint8_t>(rng());
    }
    std::array<bool, 256> copied{};
    const int ranges = static_cast<int>(rng() % 4);
    for (int r = 0; r < ranges; ++r) {
        const int lo = static_cast<int>(rng() % 256);
        const int hi = std::min(255, lo + static_cast<int>(rng() % 96));
        for (int b = lo; b <= hi; ++b) copied[static_cast<std::size_t>(b)] = true;
    }
    EXPECT_TRUE(hanzen::simd::TByteSet::From(copied, c.Copy));
    return c;
}

TFieldStops RandomStops(std::mt19937& rng) {
    static const std::size_t kCrossings[] = {0, 1, 2, 3, kAny};
    TFieldStops stops;
    stops.Crossings = kCrossings[rng() % 5];
    if (rng() % 4 != 0) {
        do stops.Separator = static_cast<int>(rng() % 256);
        while (IsMark(stops.Separator));
    }
    return stops;
}

// Texts of window bytes and marks mostly, with separators, lead bytes, copied
// bytes and any byte now and then.
std::string RandomText(std::mt19937& rng, const TWidenClasses& c, const TFieldStops& stops) {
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
                case 5: b = c.Copy.Count ? c.Copy.Lo[0] + static_cast<int>((r >> 16) % (c.Copy.Hi[0] - c.Copy.Lo[0] + 1)) : 0x41; break;
                default: b = c.Base + static_cast<int>(r >> 16) % 64; break;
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
// hold: half-width kana with marks, ASCII, separators, double-byte characters.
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
            case 7: text += "\x82\xA0"; break;  // あ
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
// output for a text without separators equals converting the bytes it read.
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
            const TKernelRun run = hanzen::simd::WidenScalar(classes, reinterpret_cast<const std::uint8_t*>(text.data()),
                                                             text.size(), {}, out.data());
            ASSERT_EQ(Hex(std::string(out.data(), run.Written)), Hex(hz.Convert(text.substr(0, run.Read))))
                << Hex(text);
        }
    }
}

// Every size up to three blocks with one stop (a kanji's lead byte, a mark
// the byte before does not take, a separator the run may not cross) at every
// place, in a run of kana whose marks fall on every block edge.
TEST(Widen, RunEndsAtEveryPlaceOfEverySize) {
    hanzen::THanZen hz(nullptr);
    Opt o;
    o.Kata = 2;
    hz.SetOptions(o.Get());
    TWidenClasses classes;
    ASSERT_TRUE(hanzen::TStepTableProbe::WidenClasses(hz, classes));
    const std::string kana = "\xB6\xDE\xB1\xCA\xDF\xB2";  // ｶﾞｱﾊﾟｲ
    const char kStops[] = {'\x88', '\xDE', ','};
    for (std::size_t size = 0; size <= 100; ++size) {
        for (std::size_t phase = 0; phase < kana.size(); ++phase) {
            std::string text;
            while (text.size() < size) text += kana[(phase + text.size()) % kana.size()];
            ExpectKernelsAgree(classes, text, {',', 0});
            for (std::size_t at = 0; at < size; ++at) {
                for (char stop : kStops) {
                    std::string stopped = text;
                    stopped[at] = stop;
                    if (stop == '\xDE' && at > 0) stopped[at - 1] = '\xB1';  // ｱ takes no mark
                    ExpectKernelsAgree(classes, stopped, {',', 0});
                    if (HasFatalFailure()) return;
                }
            }
        }
    }
}

}  // namespace
