// Hiragana (lead 0x82, trails 0x9F..0xF1) and katakana (lead 0x83, trails
// 0x40..0x93 without 0x7F). Below the katakana gap at 0x7F a katakana trail is
// the hiragana trail - 0x5F, above it - 0x5E.
#include "hanzen/hanzen.h"
#include "hanzen/walk.h"

namespace hanzen {

namespace {

template <class Rule>
std::string MapPairs(const THanZen& hz, const std::string& s, Rule rule) {
    std::string out;
    out.reserve(s.size());
    detail::PairWalk(
        hz, s, [&](std::uint8_t lead, std::uint8_t trail) { rule(lead, trail, out); },
        [&](std::uint8_t first, std::uint8_t) {
            out.push_back(static_cast<char>(first));
            return false;
        },
        [&](std::uint8_t last) { out.push_back(static_cast<char>(last)); });
    return out;
}

void Put(std::string& out, int lead, int trail) {
    out.push_back(static_cast<char>(lead));
    out.push_back(static_cast<char>(trail));
}

}  // namespace

std::string THanZen::HiraToKata(const std::string& s) const {
    return MapPairs(*this, s, [](std::uint8_t lead, std::uint8_t trail, std::string& out) {
        // 0x82 0x9E, just below ぁ, is unassigned and still moves (to 0x83 0x3F).
        if (lead == 0x82 && trail >= 0x9E && trail <= 0xDD) return Put(out, 0x83, trail - 0x5F);
        if (lead == 0x82 && trail >= 0xDE && trail <= 0xF1) return Put(out, 0x83, trail - 0x5E);
        Put(out, lead, trail);
    });
}

std::string THanZen::KataToHira(const std::string& s) const {
    return MapPairs(*this, s, [](std::uint8_t lead, std::uint8_t trail, std::string& out) {
        // ヴ ヵ ヶ (0x94..0x96) have no hiragana partner.
        if (lead == 0x83 && trail >= 0x40 && trail <= 0x7E) return Put(out, 0x82, trail + 0x5F);
        if (lead == 0x83 && trail >= 0x80 && trail <= 0x93) return Put(out, 0x82, trail + 0x5E);
        Put(out, lead, trail);
    });
}

}  // namespace hanzen
