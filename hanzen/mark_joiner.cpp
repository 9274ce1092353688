/*
 * Rewrites converted text piece by piece, holding back one full-width kana until the character
 * after it is known. Start resets that state, then Feed takes the pieces in order, the last with
 * final set. When a sound mark follows the held kana, Joined asks the converter for the combined
 * kana; otherwise the kana goes out unchanged.
 */
#include "hanzen/mark_joiner.h"

#include "hanzen/byte_model.h"
#include "hanzen/hanzen.h"

namespace hanzen {

namespace {

constexpr std::uint8_t kZenMarkLead = 0x81;
constexpr bool IsZenMark(std::uint8_t lead, std::uint8_t trail) {
    return lead == kZenMarkLead && (trail == 0x4A || trail == 0x4B);
}
constexpr bool IsKatakana(std::uint8_t lead, std::uint8_t trail) { return lead == 0x83 && trail >= 0x40 && trail <= 0x96; }
constexpr bool IsHiragana(std::uint8_t lead, std::uint8_t trail) { return lead == 0x82 && trail >= 0x9F && trail <= 0xF1; }

// Steps through keep a character at a time, so a match never straddles two: in 0x83 0x83 0x4A the
// pair 0x83 0x4A is not found.
bool Contains(const std::string& keep, char lead, char trail) {
    for (std::size_t i = 0; i < keep.size();) {
        const bool pair = IsLeadByte(static_cast<std::uint8_t>(keep[i])) && i + 1 < keep.size();
        if (pair && keep[i] == lead && keep[i + 1] == trail) return true;
        i += pair ? 2 : 1;
    }
    return false;
}

}  // namespace

void TMarkJoiner::Start(const std::string& keep) {
    FKeep = &keep;
    // Drops a kana left over from a text that never got its final piece.
    FHasHeld = false;
}

std::string TMarkJoiner::Joined(const THanZen& hz, std::uint8_t lead, std::uint8_t trail, std::uint8_t mark) const {
    const std::string base{static_cast<char>(lead), static_cast<char>(trail)};
    const bool hiragana = IsHiragana(lead, trail);
    const std::string kata = hiragana ? hz.HiraToKata(base) : base;
    const std::string han = hz.ZenToHan(kata);
    // only a kana that narrows to one half-width kana and widens back to itself
    if (han.size() != 1 || hz.CharKind(han) != 2 || hz.HanToZen(han) != kata) return "";
    const char halfMark = static_cast<char>(mark == 0x4A ? kVoicedMark : kSemiVoicedMark);
    // For か (0x82 0xA9) kata is 0x83 0x4A; widened with the mark it gives 0x83 0x4B, which
    // KataToHira turns into 0x82 0xAA, が.
    const std::string voiced = hz.HanToZen(han + halfMark);
    // The mark stayed apart, or was used up with no voiced form (ｶﾟ widens to
    // カ alone): no such kana.
    if (voiced.size() != 2 || voiced == kata ||
        !hz.IsZenPair(static_cast<std::uint8_t>(voiced[0]), static_cast<std::uint8_t>(voiced[1])))
        return "";
    if (!hiragana) return voiced;
    const std::string hira = hz.KataToHira(voiced);
    return hira != voiced ? hira : "";  // ヴ has no hiragana in code page 932
}

void TMarkJoiner::Feed(const THanZen& hz, const char* data, std::size_t size, bool final, TOutBuffer& out) {
    std::size_t i = 0;
    while (i < size) {
        const auto lead = static_cast<std::uint8_t>(data[i]);
        const auto trail = i + 1 < size ? static_cast<std::uint8_t>(data[i + 1]) : 0;
        // A piece must not end inside a pair: its lead byte would go out alone and the trail be
        // read as a new character.
        const std::size_t len = i + 1 < size && hz.IsZenPair(lead, trail) ? 2 : 1;
        if (FHasHeld) {
            FHasHeld = false;
            if (len == 2 && IsZenMark(lead, trail) && !Contains(*FKeep, data[i], data[i + 1]) &&
                !Contains(*FKeep, FHeld[0], FHeld[1])) {
                const std::string joined =
                    Joined(hz, static_cast<std::uint8_t>(FHeld[0]), static_cast<std::uint8_t>(FHeld[1]), trail);
                if (!joined.empty()) {
                    out.Append(joined);
                    // The joined kana is not held, so a second mark stays: カ゛゛ gives ガ゛.
                    i += 2;
                    continue;
                }
            }
            // Must precede the current character to keep the text's order.
            out.Append(FHeld, 2);
        }
        if (len == 2 && (IsKatakana(lead, trail) || IsHiragana(lead, trail))) {
            FHeld[0] = data[i];
            FHeld[1] = data[i + 1];
            FHasHeld = true;
        } else {
            out.Append(data + i, len);
        }
        i += len;
    }
    // Also reached with size 0, so an empty final piece still releases the held kana.
    if (final && FHasHeld) {
        out.Append(FHeld, 2);
        FHasHeld = false;
    }
}

}  // namespace hanzen
