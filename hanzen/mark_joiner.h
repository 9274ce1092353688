// Marks = smJoin: after the rest of a text's conversion, a full-width kana
// followed by a stand-alone full-width sound mark (゛ 0x81 0x4A, ゜ 0x81 0x4B)
// becomes the one voiced or semi-voiced kana, where code page 932 has one:
// カ゛ to ガ, は゜ to ぱ, ウ゛ to ヴ; ア゛ and う゛ stay. The bases are the
// full-width katakana (lead 0x83, trail 0x40..0x96) and hiragana (lead 0x82,
// trail 0x9F..0xF1); the iteration marks ヽ ゝ are none. A pair in which the
// base or the mark is one of the kept characters is left as it is.
//
// The voiced form comes from the converter's virtual operations (the kana
// narrowed with ZenToHan, widened again with its half-width mark through
// HanToZen; hiragana by way of HiraToKata and KataToHira), so that a derived
// converter's mappings apply here too.
//
// The pass reads the converted text as it is produced and may hold back its
// last character, a kana that the next piece's first character may join.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "hanzen/out_buffer.h"

namespace hanzen {

class THanZen;

class TMarkJoiner {
public:
    // Starts a text; keep must outlive it.
    void Start(const std::string& keep);
    // Appends the converted bytes [data, data + size) to out, joined; final
    // when they end the text.
    void Feed(const THanZen& hz, const char* data, std::size_t size, bool final, TOutBuffer& out);

private:
    // The kana that base + mark give, or "" when they give none.
    std::string Joined(const THanZen& hz, std::uint8_t lead, std::uint8_t trail, std::uint8_t mark) const;

    const std::string* FKeep = nullptr;
    char FHeld[2] = {0, 0};  // a kana waiting for the character after it
    bool FHasHeld = false;
};

}  // namespace hanzen
