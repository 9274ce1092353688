// A derived converter that overrides one operation changes every conversion
// built on it, because every call goes through the virtual slots.
#include <gtest/gtest.h>

#include "hanzen/hanzen.h"
#include "tests/support/bytes.h"

namespace {

using hanzen::test_support::Hex;

// Narrows ガ to "G" instead of ｶﾞ.
class TGaConverter : public hanzen::THanZen {
public:
    using THanZen::THanZen;
    std::string ZenToHanChar(std::uint8_t lead, std::uint8_t trail) const override {
        if (lead == 0x83 && trail == 0x4B) return "\xB6G";
        return THanZen::ZenToHanChar(lead, trail);
    }
};

// Treats 0x80 as a lead byte of a double-byte character.
class TWiderPairs : public hanzen::THanZen {
public:
    using THanZen::THanZen;
    bool IsZenPair(std::uint8_t lead, std::uint8_t trail) const override {
        return lead == 0x80 || THanZen::IsZenPair(lead, trail);
    }
};

TEST(Derived, OverrideReachesZenToHanAndConvert) {
    TGaConverter derived(nullptr);
    hanzen::THanZen base(nullptr);
    const std::string ga = "\x83\x4B\x83\x41";  // ガア
    EXPECT_EQ(Hex(derived.ZenToHan(ga)), Hex("\xB6G\xB1"));
    derived.SetKata(hanzen::k1byte);
    base.SetKata(hanzen::k1byte);
    EXPECT_EQ(Hex(derived.Convert(ga)), Hex("\xB6G\xB1"));
    EXPECT_EQ(Hex(base.Convert(ga)), Hex("\xB6\xDE\xB1"));
    // The base converter's shared tables are not touched by the derived one.
    EXPECT_EQ(Hex(base.Convert(ga)), Hex("\xB6\xDE\xB1"));
}

TEST(Derived, IsZenPairOverrideChangesTheWalks) {
    TWiderPairs derived(nullptr);
    hanzen::THanZen base(nullptr);
    // 0x80 0x82 is one character now, so the 0x82 no longer pairs with 0x60.
    const std::string s = "\x80\x82\x60";
    EXPECT_EQ(Hex(base.ZenToHan(s)), Hex("\x80" "A"));
    EXPECT_EQ(Hex(derived.ZenToHan(s)), Hex("\x80\x82\x60"));
}

}  // namespace
