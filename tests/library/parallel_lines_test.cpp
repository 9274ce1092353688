// Lines converted on several threads write exactly what one thread writes,
// wherever the reads cut the source.
#include "library/parallel_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "library/line_converter.h"
#include "library/settings.h"

namespace hanzen::library {
namespace {

std::string Sequential(const std::string& source) {
    hanzen::TOutBuffer out;
    TLineConverter lines;
    const std::size_t end = std::min(source.find('\x1A'), source.size());
    lines.Feed(source.data(), end, out);
    lines.Finish(out);
    return out.Str();
}

// Reads in pieces of random sizes up to maxPiece.
std::string Parallel(const std::string& source, int jobs, std::size_t maxPiece, unsigned seed) {
    std::mt19937 rng(seed);
    std::size_t pos = 0;
    std::string out;
    TSourceReader reader([&](char* data, std::size_t size) {
        const std::size_t n = std::min({size, source.size() - pos, 1 + rng() % maxPiece});
        source.copy(data, n, pos);
        pos += n;
        return n;
    });
    ConvertLinesInParallel(
        reader, [&](const hanzen::TOutBuffer& records) { out.append(records.Data(), records.Size()); }, jobs);
    return out;
}

class ParallelLinesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSettings();
        Separate = 1;
        ColCount = 1;
        ColSettings[1].Kana = 2;  // a conversion that looks at the next byte
        ColSettings[0].Alphabet = 1;
    }
    void TearDown() override { ResetSettings(); }
};

std::string RandomSource(std::mt19937& rng, std::size_t size) {
    static const char* const kPieces[] = {"\xB6\xDE", "\xCA\xDF", "\x82\x60", "\x83\x41", "a", ",", "\r\n", "\r",
                                          "\n",       "\r\r\n",   "\x88\x9F", " ",        "\xB1"};
    std::string s;
    while (s.size() < size) s += kPieces[rng() % (sizeof kPieces / sizeof kPieces[0])];
    return s;
}

TEST_F(ParallelLinesTest, SameBytesAsOneThreadWhereverReadsCut) {
    std::mt19937 rng(7);
    for (int round = 0; round < 12; ++round) {
        std::string source = RandomSource(rng, 2 * kParallelChunkSize + rng() % (5 * kParallelChunkSize));
        if (round % 3 == 1) source.insert(rng() % source.size(), std::string(3 * kParallelChunkSize, '\xB6'));  // a line longer than a chunk
        if (round % 4 == 2) source.insert(rng() % source.size(), "\x1A" "after the end\r\n");
        const int jobs = 2 + round % 3;
        const std::size_t maxPiece = round % 2 ? 7 : 300000;
        ASSERT_TRUE(Parallel(source, jobs, maxPiece, round) == Sequential(source))
            << "round " << round << ", " << jobs << " threads";
    }
}

TEST_F(ParallelLinesTest, EdgesOfTheSource) {
    constexpr std::size_t kChunk = kParallelChunkSize;
    // Short lines up to a CR that is the last byte of the first chunk.
    std::string crAtChunkEnd;
    while (crAtChunkEnd.size() + 100 < kChunk) crAtChunkEnd += std::string(97, 'a') + "\r\n";
    crAtChunkEnd += std::string(kChunk - 1 - crAtChunkEnd.size(), 'a') + "\r\nb\r\n";
    const std::string cases[] = {
        "", "\r\n", "\r", "\n", "no line end", std::string(3 * kChunk, 'a'),
        std::string(kChunk, 'a') + "\r" + "\n" + "b", "\x1A", "a\r\n\x1A",
        // a CR LF split by the cut between chunks, after short lines and after a long one
        crAtChunkEnd, std::string(2 * kChunk - 1, 'a') + "\r\nb\r\n",
    };
    for (const std::string& source : cases) {
        EXPECT_TRUE(Parallel(source, 3, kChunk, 1) == Sequential(source)) << source.size() << " bytes";
    }
}

// The fields changed, summed over the chunks and a line longer than a chunk,
// are those one counting thread finds.
TEST_F(ParallelLinesTest, CountsTheSameChangedFieldsAsOneThread) {
    std::mt19937 rng(11);
    for (int round = 0; round < 4; ++round) {
        std::string source = RandomSource(rng, 3 * kParallelChunkSize);
        if (round % 2 == 1) source.insert(rng() % source.size(), "," + std::string(2 * kParallelChunkSize, '\xB6') + ",");
        hanzen::TOutBuffer out;
        TLineConverter lines;
        lines.CountChangedFields();
        lines.Feed(source.data(), source.size(), out);
        lines.Finish(out);
        ASSERT_GT(lines.ChangedFields(), 0u);

        std::size_t pos = 0;
        TSourceReader reader([&](char* data, std::size_t size) {
            const std::size_t n = std::min({size, source.size() - pos, 1 + rng() % 300000});
            source.copy(data, n, pos);
            pos += n;
            return n;
        });
        std::uint64_t changed = 0;
        ConvertLinesInParallel(reader, [](const hanzen::TOutBuffer&) {}, 2 + round % 3, {}, &changed);
        EXPECT_EQ(changed, lines.ChangedFields()) << "round " << round;
    }
}

}  // namespace
}  // namespace hanzen::library
