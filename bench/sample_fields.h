// Realistic fields of Japanese exchange files in code page 932, for the
// benchmarks: half-width kana names with marks, kanji addresses, full-width
// digits and letters, ASCII codes.
#pragma once

#include <random>
#include <string>
#include <vector>

namespace hanzen_bench {

inline std::vector<std::string> SampleFields(std::size_t count, unsigned seed = 1) {
    static const char* const kFields[] = {
        "\xD4\xCF\xC0\xDE \xC0\xDB\xB3",                  // ﾔﾏﾀﾞ ﾀﾛｳ
        "\xBD\xDE\xB7 \xCA\xDF\xDD\xC4\xDE\xB3",           // ｽﾞｷ ﾊﾟﾝﾄﾞｳ
        "\xB6\xC4\xB3 \xBA\xDE\xDB\xB3",                  // ｶﾄｳ ｺﾞﾛｳ
        "\x93\x8C\x8B\x9E\x93\x73\x90\x56\x8F\x68\x8B\xE6\x90\xBC\x90\x56\x8F\x68",  // 東京都新宿区西新宿
        "\x91\xE5\x8D\xE3\x95\x7B\x91\xE5\x8D\xE3\x8E\x73\x96\x6B\x8B\xE6",          // 大阪府大阪市北区
        "\x82\x50\x82\x51\x82\x52\x81\x7C\x82\x53\x82\x54\x82\x55\x82\x56",          // １２３－４５６７
        "\x82\x60\x82\x61\x82\x62\x83\x72\x83\x8B\x82\x51\x82\x65",                  // ＡＢＣビル２Ｆ
        "A12345",
        "2026-12-22",
        "0001234567",
        "",
        "\x83\x4A\x83\x4E\x83\x56\x83\x4C\x89\xEF\x8E\xD0",  // カクシキ会社
    };
    std::mt19937 rng(seed);
    std::vector<std::string> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) out.emplace_back(kFields[rng() % (sizeof kFields / sizeof kFields[0])]);
    return out;
}

}  // namespace hanzen_bench
