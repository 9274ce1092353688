// The byte model over the whole byte space, and the options' storage.
#include <gtest/gtest.h>

#include "hanzen/hanzen.h"

namespace {

// Checks CharKind and IsZenPair against ranges written out by hand, over all 256 bytes and all
// 65536 byte pairs, so a wrong table entry or boundary shows up. The last test covers the
// converter's option fields, which start equal to a default TOptions and hand back what the
// setters were given.
TEST(CharKind, EveryByte) {
    hanzen::THanZen hz(nullptr);
    for (int b = 0; b < 256; ++b) {
        int want = 0;
        if (b >= 0x21 && b <= 0x7E) want = 1;
        if (b >= 0xA0 && b <= 0xDF) want = 2;
        if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) want = 3;
        EXPECT_EQ(hz.CharKind(std::string(1, static_cast<char>(b))), want) << "byte " << b;
    }
}

TEST(CharKind, OnlyTheFirstByteCounts) {
    hanzen::THanZen hz(nullptr);
    EXPECT_EQ(hz.CharKind(""), 0);
    EXPECT_EQ(hz.CharKind("\xB1" "A"), 2);
    EXPECT_EQ(hz.CharKind("A\xB1"), 1);
    EXPECT_EQ(hz.CharKind(std::string(300, 'A')), 1);
}

TEST(IsZenPair, EveryPair) {
    hanzen::THanZen hz(nullptr);
    int pairs = 0;
    for (int lead = 0; lead < 256; ++lead) {
        for (int trail = 0; trail < 256; ++trail) {
            const bool leadOk = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
            const bool trailOk = trail >= 0x40 && trail <= 0xFC && trail != 0x7F;
            const bool got = hz.IsZenPair(static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail));
            ASSERT_EQ(got, leadOk && trailOk) << lead << " " << trail;
            pairs += got;
        }
    }
    // The lead bytes are 31 (0x81..0x9F) plus 29 (0xE0..0xFC); the trail bytes are the 189 of
    // 0x40..0xFC less 0x7F.
    EXPECT_EQ(pairs, 60 * 188);  // 60 lead bytes, 188 trail bytes
}

TEST(Options, StartAtZeroAndStoreAnyByte) {
    hanzen::THanZen hz(nullptr);
    const hanzen::TOptions zero;
    EXPECT_TRUE(hz.Options() == zero);
    // Values outside an option's meaning are stored unchanged, neither clamped nor refused.
    hz.SetKata(7);
    hz.SetToHira(255);
    hz.SetSpLen(-5);
    EXPECT_EQ(hz.Kata(), 7);
    EXPECT_EQ(hz.ToHira(), 255);
    EXPECT_EQ(hz.SpLen(), -5);
    EXPECT_EQ(hz.Owner(), nullptr);
}

}  // namespace
