// The line copy kernel: the reference against its rules, and every vector
// path against the reference.
#include "hanzen/simd/line_copy.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "hanzen/simd/dispatch.h"
#include "tests/support/bytes.h"

namespace {

using hanzen::simd::TLineEndStops;
using hanzen::simd::TPath;
using hanzen::test_support::Hex;

constexpr TLineEndStops kCrLf{true, false};       // CR LF written, LF an ordinary byte
constexpr TLineEndStops kCrLfAndLf{true, true};   // CR LF written, a lone LF ends a line
constexpr TLineEndStops kLf{false, false};        // LF written
const TLineEndStops kAllStops[] = {kCrLf, kCrLfAndLf, kLf};

std::string Name(TLineEndStops stops) {
    return std::string(stops.KeepCrLf ? "CrLf" : "Lf") + (stops.LoneLfStops ? "+LoneLf" : "");
}

TEST(LineCopy, ReferenceStopsAtTheLineEndsItCannotKeep) {
    struct Case {
        const char* In;
        TLineEndStops Stops;
        std::size_t Copied;
    } cases[] = {
        {"", kCrLf, 0},
        {"ab\r\ncd\r\n", kCrLf, 8},
        {"ab\rcd", kCrLf, 2},         // a lone CR
        {"ab\r", kCrLf, 2},           // its LF may be in the next piece
        {"ab\r\r\n", kCrLf, 2},
        {"a\nb\n", kCrLf, 4},         // LF is a byte of the line
        {"\n", kCrLfAndLf, 0},        // the byte before is taken for no CR
        {"a\r\n\nb", kCrLfAndLf, 3},
        {"a\n\r\n", kCrLfAndLf, 1},
        {"a\r\nb", kLf, 1},           // every CR is rewritten
        {"a\nb\n", kLf, 4},
        {"\x81\r\n\x81,\x82\n", kCrLf, 7},
    };
    for (const Case& c : cases) {
        const std::string in(c.In);
        std::string out(in.size(), '\0');
        const std::size_t n = hanzen::simd::LineCopyScalar(in.data(), in.size(), &out[0], c.Stops);
        EXPECT_EQ(n, c.Copied) << Hex(in) << " " << Name(c.Stops);
        EXPECT_EQ(out.substr(0, n), in.substr(0, n));
    }
}

// Inputs where line ends fall on every offset of a 64-byte block and its
// edges: mostly plain bytes, CRs and LFs alone and in pairs.
std::string RandomLines(std::mt19937& rng, std::size_t size) {
    static const char kBytes[] = {'a', '\x81', ',', '\r', '\n'};
    const unsigned density = 1 + rng() % 64;  // one line end in so many bytes on average
    std::string s(size, 'a');
    for (char& c : s) {
        if (rng() % density != 0) continue;
        c = kBytes[rng() % sizeof kBytes];
        if (c == '\r' && rng() % 2 == 0 && &c != &s.back()) (&c)[1] = '\n';
    }
    return s;
}

TEST(LineCopy, EveryPathCopiesAsTheReference) {
    std::mt19937 rng(5);
    for (TPath path : {TPath::Sse2, TPath::Avx2}) {
        if (!hanzen::simd::Supported(path)) continue;
        const hanzen::simd::TLineCopy copy = hanzen::simd::LineCopyOf(path);
        for (int round = 0; round < 20000; ++round) {
            const std::string in = RandomLines(rng, rng() % 400);
            const TLineEndStops stops = kAllStops[rng() % 3];
            std::string expected(in.size(), '\0');
            const std::size_t n = hanzen::simd::LineCopyScalar(in.data(), in.size(), &expected[0], stops);
            // guard bytes after the room the kernel is given
            std::string out(in.size() + 64, '\x5A');
            const std::size_t got = copy(in.data(), in.size(), &out[0], stops);
            ASSERT_EQ(got, n) << hanzen::simd::PathName(path) << " " << Name(stops) << " " << Hex(in);
            ASSERT_EQ(out.substr(0, n), in.substr(0, n)) << hanzen::simd::PathName(path);
            ASSERT_EQ(out.substr(in.size()), std::string(64, '\x5A')) << "wrote past its room";
        }
    }
    // Every line end at every place around the block edges, alone.
    for (TPath path : {TPath::Sse2, TPath::Avx2}) {
        if (!hanzen::simd::Supported(path)) continue;
        const hanzen::simd::TLineCopy copy = hanzen::simd::LineCopyOf(path);
        for (const char* end : {"\r", "\n", "\r\n", "\n\r", "\r\r\n"}) {
            for (std::size_t size : {64, 65, 66, 127, 128, 129, 200}) {
                for (std::size_t at = 0; at < size; ++at) {
                    std::string in(size, 'x');
                    in.replace(at, std::string(end).size(), end);
                    in.resize(size);
                    for (TLineEndStops stops : kAllStops) {
                        std::string expected(size, '\0'), out(size, '\0');
                        const std::size_t n = hanzen::simd::LineCopyScalar(in.data(), size, &expected[0], stops);
                        ASSERT_EQ(copy(in.data(), size, &out[0], stops), n)
                            << hanzen::simd::PathName(path) << " " << Name(stops) << " at " << at << " of " << size;
                    }
                }
            }
        }
    }
}

}  // namespace
