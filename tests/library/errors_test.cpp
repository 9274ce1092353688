// The messages of EInOutError, byte for byte in code page 932.
#include "library/errors.h"

#include <gtest/gtest.h>

#include <string>

namespace hanzen::library {
namespace {

TEST(InOutErrorTest, MessageIsChosenByTheCode) {
    struct Case {
        int code;
        const char* cp932;
    };
    const Case kCases[] = {
        // ﾌｧｲﾙが見つかりません
        {2, "\xCC\xA7\xB2\xD9\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1"},
        // 不正なﾌｧｲﾙ名です
        {3, "\x95\x73\x90\xB3\x82\xC8\xCC\xA7\xB2\xD9\x96\xBC\x82\xC5\x82\xB7"},
        // ｵｰﾌﾟﾝしたﾌｧｲﾙが多すぎます
        {4, "\xB5\xB0\xCC\xDF\xDD\x82\xB5\x82\xBD\xCC\xA7\xB2\xD9\x82\xAA\x91\xBD\x82\xB7\x82\xAC\x82\xDC\x82\xB7"},
        // ﾌｧｲﾙへのｱｸｾｽが拒否されました
        {5, "\xCC\xA7\xB2\xD9\x82\xD6\x82\xCC\xB1\xB8\xBE\xBD\x82\xAA\x8B\x91\x94\xDB\x82\xB3\x82\xEA\x82\xDC"
            "\x82\xB5\x82\xBD"},
        // ﾌｧｲﾙの末尾以降を読み込みました
        {100, "\xCC\xA7\xB2\xD9\x82\xCC\x96\x96\x94\xF6\x88\xC8\x8D\x7E\x82\xF0\x93\xC7\x82\xDD\x8D\x9E\x82\xDD"
              "\x82\xDC\x82\xB5\x82\xBD"},
        // ﾃﾞｨｽｸがいっぱいです
        {101, "\xC3\xDE\xA8\xBD\xB8\x82\xAA\x82\xA2\x82\xC1\x82\xCF\x82\xA2\x82\xC5\x82\xB7"},
        // 入力値が数値ではありません
        {106, "\x93\xFC\x97\xCD\x92\x6C\x82\xAA\x90\x94\x92\x6C\x82\xC5\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9"
              "\x82\xF1"},
        // I/O ｴﾗｰ (n) for every other code
        {13, "I/O \xB4\xD7\xB0 (13)"},
        {0, "I/O \xB4\xD7\xB0 (0)"},
        {-1, "I/O \xB4\xD7\xB0 (-1)"},
        {1117, "I/O \xB4\xD7\xB0 (1117)"},
    };
    for (const Case& c : kCases) {
        const EInOutError e(c.code, "some/path");
        EXPECT_EQ(e.Message(), c.cp932) << "code " << c.code;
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
