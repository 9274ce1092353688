// The messages of EInOutError, byte for byte in code page 932.
#include "library/errors.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/bytes.h"
#include "tests/support/cp932_codec.h"

namespace hanzen::library {
namespace {

using test_support::EncodeCp932;
using test_support::Hex;

TEST(InOutErrorTest, MessageIsChosenByTheCode) {
    // The messages as text; the expected bytes are this text encoded by the
    // system's own code page 932 converter.
    struct Case {
        int code;
        const char* text;  // UTF-8
    };
    const Case kCases[] = {
        {2, "ﾌｧｲﾙが見つかりません"},
        {3, "不正なﾌｧｲﾙ名です"},
        {4, "ｵｰﾌﾟﾝしたﾌｧｲﾙが多すぎます"},
        {5, "ﾌｧｲﾙへのｱｸｾｽが拒否されました"},
        {100, "ﾌｧｲﾙの末尾以降を読み込みました"},
        {101, "ﾃﾞｨｽｸがいっぱいです"},
        {106, "入力値が数値ではありません"},
        // every other code
        {13, "I/O ｴﾗｰ (13)"},
        {0, "I/O ｴﾗｰ (0)"},
        {-1, "I/O ｴﾗｰ (-1)"},
        {1117, "I/O ｴﾗｰ (1117)"},
        {-2147483647 - 1, "I/O ｴﾗｰ (-2147483648)"},
    };
    for (const Case& c : kCases) {
        const std::string expected = EncodeCp932(c.text);
        ASSERT_FALSE(expected.empty()) << c.text;
        const EInOutError e(c.code, "some/path");
        EXPECT_EQ(Hex(e.Message()), Hex(expected)) << "code " << c.code << ": " << c.text;
        EXPECT_EQ(e.ErrorCode, c.code);
        EXPECT_EQ(e.Path(), "some/path");
    }
}

TEST(InOutErrorTest, IsCaughtAsTheBaseError) {
    try {
        throw EInOutError(2);
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), InOutErrorMessage(2).c_str());
        return;
    }
    FAIL();
}

}  // namespace
}  // namespace hanzen::library
