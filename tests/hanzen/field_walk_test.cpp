// The record walk on its own, with separators the file library never uses:
// a byte that is also the trail of pairs the table narrows (－ is 0x81 0x7C,
// the full-width space 0x81 0x40) still ends its field wherever it stands,
// so the lead before it ends its field alone, on every path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <random>
#include <string>

#include "hanzen/field_walk.h"
#include "hanzen/hanzen.h"
#include "hanzen/out_buffer.h"
#include "hanzen/step_table.h"
#include "tests/support/bytes.h"
#include "tests/support/walk_paths.h"

namespace {

using hanzen::test_support::Hex;

// The same tables for every field.
class TOneTable : public hanzen::TFieldTables {
public:
    explicit TOneTable(const hanzen::TStepTable& table) : FTable(table) {}
    const hanzen::TStepTable& ForField(std::size_t) override { return FTable; }
    std::size_t SameTablesAfter(std::size_t) override { return kEveryField; }

private:
    const hanzen::TStepTable& FTable;
};

class FieldWalkTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        if (!hanzen::test_support::UseWalkPath(GetParam())) GTEST_SKIP() << "path not on this CPU";
    }
    void TearDown() override { hanzen::test_support::RestoreWalkPath(FSaved); }

private:
    hanzen::simd::TPath FSaved = hanzen::simd::ActivePath();
};

// Each field converted alone, the separators between them as they are.
std::string FieldsOneByOne(const hanzen::THanZen& hz, const std::string& text, char sep) {
    std::string expected;
    for (std::size_t start = 0;;) {
        const std::size_t end = std::min(text.find(sep, start), text.size());
        expected += hz.Convert(text.substr(start, end - start));
        if (end == text.size()) return expected;
        expected += sep;
        start = end + 1;
    }
}

// Codes and phone numbers of full-width digits and hyphens, narrowed with
// the full-width space, cut by a separator that is the trail of a hyphen or
// of a space.
TEST_P(FieldWalkTest, ASeparatorThatIsATrailOfNarrowedPairsStillEndsItsField) {
    hanzen::THanZen hz(nullptr);
    hz.SetMark(hanzen::m1All);
    hz.SetSpace(hanzen::sp1byte);
    const hanzen::TStepTable& table = hanzen::TConverterTables::ForThisThread(hz.Options());
    static const char* const kPieces[] = {"\x82\x4F", "\x82\x55", "\x81\x7C", "\x81\x40", "\x82\x60", "a", "|", "@"};
    std::mt19937 rng(7);
    for (const char sep : {'|', '@'}) {
        TOneTable tables(table);
        hanzen::TFieldWalk walk(hz, tables);
        for (int round = 0; round < 300; ++round) {
            std::string text;
            for (std::size_t n = 1 + rng() % 40; n > 0; --n) text += kPieces[rng() % std::size(kPieces)];
            hanzen::TOutBuffer out;
            walk.Begin(sep);
            walk.Feed(text.data(), text.size(), out, true);
            walk.Finish(out);
            ASSERT_EQ(Hex(std::string(out.Data(), out.Size())), Hex(FieldsOneByOne(hz, text, sep)))
                << "separator " << sep << ", text " << Hex(text);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, FieldWalkTest, hanzen::test_support::WalkPaths(), hanzen::test_support::WalkPathName);

}  // namespace
