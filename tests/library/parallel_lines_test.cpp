// Lines converted on several threads write exactly what one thread writes,
// wherever the reads cut the source.
#include "library/parallel_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "hanzen/field_walk.h"
#include "hanzen/hanzen.h"
#include "library/line_converter.h"
#include "library/record.h"
#include "library/settings.h"
#include "tests/support/step_table_probe.h"

namespace hanzen::library {
namespace {

std::string Sequential(const std::string& source, const TRecordFormat& format = {}) {
    hanzen::TOutBuffer out;
    TLineConverter lines(format);
    const std::size_t end = std::min(source.find('\x1A'), source.size());
    lines.Feed(source.data(), end, out);
    lines.Finish(out);
    return out.Str();
}

// Reads in pieces of random sizes up to maxPiece.
std::string Parallel(const std::string& source, int jobs, std::size_t maxPiece, unsigned seed,
                     const TRecordFormat& format = {}) {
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
        reader, [&](const hanzen::TOutBuffer& records) { out.append(records.Data(), records.Size()); }, jobs,
        format);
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

// Each thread keeps its line converter from chunk to chunk, whatever the
// last chunk left it doing: copying whole pieces, in the kernels, after a
// header, after a CR. Checked with both from the first byte (the copy
// check and the kernels' tables), in the record formats, with settings
// that convert and with settings that copy everything.
TEST_F(ParallelLinesTest, ThreadsKeepTheirConvertersFromChunkToChunk) {
    TLineConverter::CheckCopyAfter(0);
    hanzen::TFieldWalk::UseKernelsAfter(0);
    std::mt19937 rng(5);
    for (int round = 0; round < 8; ++round) {
        TRecordFormat format;
        format.LfEndsRecord = round & 1;
        format.Quoted = round & 2;
        format.Header = round & 4;
        if (round == 7) format.Encoding = TEncoding::Utf8;
        if (round % 3 == 0) ColSettings[1] = ColSettings[0] = TColSetting{};  // every byte copied
        std::string source = RandomSource(rng, 6 * kParallelChunkSize);
        if (format.Quoted) {
            for (std::size_t at = rng() % 5000; at < source.size(); at += 1 + rng() % 20000) source.insert(at, "\"");
        }
        const int jobs = 2 + round % 3;
        EXPECT_TRUE(Parallel(source, jobs, 300000, round, format) == Sequential(source, format))
            << "round " << round << ", " << jobs << " threads";
        SetUp();
    }
    TLineConverter::CheckCopyAfter(TLineConverter::kCopyCheckAfter);
    hanzen::TFieldWalk::UseKernelsAfter(hanzen::TFieldWalk::kKernelsAfter);
}

// The threads complete the kernels' tables as one thread does, once their
// chunks have come to as many bytes (a converter made for each chunk would
// never get there).
TEST_F(ParallelLinesTest, ThreadsCompleteTheKernelsTables) {
    ColCount = 0;  // one option set for every field, which no other test uses
    ColSettings[0] = TColSetting{};
    ColSettings[0].Kana = 2;
    ColSettings[0].Keep = "\x88\x9F\x88\xA0";
    const hanzen::THanZen converter(nullptr);
    const auto tables = converter.Compiled(FieldOptions(0));
    if (hanzen::TStepTableProbe::Complete(*tables)) GTEST_SKIP() << "the tables were completed before";
    std::mt19937 rng(3);
    // two threads, one of which takes at least half of it
    const std::string source = RandomSource(rng, 4 * hanzen::TFieldWalk::kKernelsAfter);
    const std::string parallel = Parallel(source, 2, 300000, 1);
    EXPECT_TRUE(hanzen::TStepTableProbe::Complete(*tables));
    EXPECT_TRUE(parallel == Sequential(source));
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
