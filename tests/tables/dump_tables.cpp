// Prints every character operation of the converter over its whole input
// space, one mapping a line, for comparison with the reference model.
#include <cstdio>
#include <string>

#include "hanzen/hanzen.h"

namespace {

// An empty out still gives a line, ending at the arrow. Reading the bytes as unsigned char keeps
// 0x82 printing as 82; a signed char would widen to FFFFFF82.
void Put(const char* op, int a, int b, const std::string& out) {
    std::printf("%s %02X %02X ->", op, a, b);
    for (unsigned char c : out) std::printf(" %02X", c);
    std::printf("\n");
}

// High byte first and two bytes even for a small code: 0x8281 gives 82 81, 0x0041 gives 00 41.
std::string Code(unsigned code) { return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)}; }

}  // namespace

int main() {
    const hanzen::THanZen hz(nullptr);
    for (int ch = 0; ch < 256; ++ch) {
        // 0xDE and 0xDF are the half-width voiced and semi-voiced sound marks, which can join the
        // kana before them (B6 DE is ｶﾞ); 0x00 and 0x41 are followers that are no mark.
        for (int next : {0x00, 0xDE, 0xDF, 0x41}) {
            Put("HanToZenChar", ch, next, hz.HanToZenChar(static_cast<std::uint8_t>(ch), static_cast<std::uint8_t>(next)));
        }
        Put("ToBigHan", ch, 0, std::string(1, static_cast<char>(hz.ToBigHan(static_cast<std::uint8_t>(ch)))));
        Put("ToSmallHan", ch, 0, std::string(1, static_cast<char>(hz.ToSmallHan(static_cast<std::uint8_t>(ch)))));
    }
    for (int lead = 0x81; lead <= 0x84; ++lead) {
        for (int trail = 0; trail < 256; ++trail) {
            const auto l = static_cast<std::uint8_t>(lead);
            const auto t = static_cast<std::uint8_t>(trail);
            Put("ZenToHanChar", lead, trail, hz.ZenToHanChar(l, t));
            Put("ToBigZen", lead, trail, Code(hz.ToBigZen(l, t)));
            Put("ToSmallZen", lead, trail, Code(hz.ToSmallZen(l, t)));
            // The braces build the string from two chars, so a trail of 0x00 stays in it as its
            // second byte.
            const std::string pair = {static_cast<char>(lead), static_cast<char>(trail)};
            Put("HiraToKata", lead, trail, hz.HiraToKata(pair));
            Put("KataToHira", lead, trail, hz.KataToHira(pair));
        }
    }
    return 0;
}
