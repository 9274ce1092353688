// The settings and the sources the robustness tests convert: conversions that
// grow, shrink and keep the bytes, over records short and long.
#pragma once

#include <cstddef>
#include <random>
#include <string>

namespace hanzen::test_support {

// Comma separated; column 1 ASCII to full width, column 2 full-width letters
// to ASCII and spaces to half width, every later column half-width kana to
// full width: conversions that grow, shrink and keep the bytes.
inline const char kSettings[] =
    "[Common]\nSeparate=1\nColCount=2\n"
    "[Col 0]\nKana=2\n"
    "[Col 1]\nAlphabet=2\n"
    "[Col 2]\nAlphabet=1\nSpace=1\n";

// A source of about size bytes: short records of half-width kana (with
// voiced marks), ASCII and double-byte characters, and one long record that
// runs across several reads of the driver.
inline std::string MakeSource(std::size_t size, unsigned seed) {
    static const char* const kTokens[] = {
        "\xB6\xDE",   // ｶﾞ
        "\xCA\xDF",   // ﾊﾟ
        "\xB1\xB2",   // ｱｲ
        "AB",  "12", " ",
        "\x82\x60",   // Ａ
        "\x81\x40",   // full-width space
        "\x88\x9F",   // 亜
    };
    std::mt19937 rng(seed);
    std::string out;
    out.reserve(size + 64);
    auto field = [&](int tokens) {
        for (int i = 0; i < tokens; ++i) out += kTokens[rng() % (sizeof kTokens / sizeof kTokens[0])];
    };
    auto shortRecords = [&](std::size_t until) {
        while (out.size() < until) {
            const int fields = 1 + static_cast<int>(rng() % 5);
            for (int f = 0; f < fields; ++f) {
                if (f) out += ',';
                field(static_cast<int>(rng() % 6));
            }
            out += (rng() % 8 == 0) ? "\r" : "\r\n";  // lone CRs too
        }
    };
    shortRecords(size / 3);
    // One record of about half the size, many fields long.
    const std::size_t longEnd = out.size() + size / 2;
    while (out.size() < longEnd) {
        field(200);
        out += ',';
    }
    out += "\r\n";
    shortRecords(size);
    return out;
}

}  // namespace hanzen::test_support
