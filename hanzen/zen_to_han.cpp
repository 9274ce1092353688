// Full width to half width: ZenToHanChar and the ZenToHan walk.
#include "hanzen/byte_model.h"
#include "hanzen/hanzen.h"
#include "hanzen/tables.h"
#include "hanzen/walk.h"

namespace hanzen {

// The lead byte picks the table or the arithmetic; a pair without a half-width form comes back as
// its own two bytes.
std::string THanZen::ZenToHanChar(std::uint8_t lead, std::uint8_t trail) const {
    const std::string unchanged{static_cast<char>(lead), static_cast<char>(trail)};
    switch (lead) {
        case 0x81:
            if (trail >= 0x40 && trail <= 0x9F) {
                // Trails 0x40..0x9F index cells 0..0x5F, so the range test above must match the
                // table's size.
                const std::uint8_t han = tables::kLead81ToHan[trail - tables::kLead81First];
                if (han != 0) return std::string(1, static_cast<char>(han));
            }
            return unchanged;
        case 0x82:
            // The digits, capitals and small letters each run in ASCII order, so one subtraction
            // converts a range: 0x4F - 0x1F is 0x30 ('0'), 0x60 - 0x1F is 0x41 ('A'), 0x81 - 0x20
            // is 0x61 ('a').
            if (trail >= 0x4F && trail <= 0x58) return std::string(1, static_cast<char>(trail - 0x1F));  // 0..9
            if (trail >= 0x60 && trail <= 0x79) return std::string(1, static_cast<char>(trail - 0x1F));  // A..Z
            if (trail >= 0x81 && trail <= 0x9A) return std::string(1, static_cast<char>(trail - 0x20));  // a..z
            return unchanged;
        case 0x83:
            if (trail >= 0x3F && trail <= 0x94) {
                const tables::THanForm& f = tables::kLead83ToHan[trail - tables::kLead83First];
                std::string out;
                // Zero bytes are left out, so a cell gives two, one or no bytes.
                if (f.First != 0) out.push_back(static_cast<char>(f.First));
                if (f.Second != 0) out.push_back(static_cast<char>(f.Second));
                return out;  // empty for 0x7F, which is no trail byte
            }
            return unchanged;
        default:
            return std::string();  // ZenToHan never passes another lead byte
    }
}

std::string THanZen::ZenToHan(const std::string& s) const {
    std::string out;
    out.reserve(s.size());
    detail::PairWalk(
        *this, s,
        [&](std::uint8_t lead, std::uint8_t trail) {
            // Other leads must be copied here: ZenToHanChar returns empty text for them, and the
            // character would be lost.
            if (lead >= 0x81 && lead <= 0x83) {
                out += ZenToHanChar(lead, trail);
            } else {  // kanji and the rest have no half-width form
                out.push_back(static_cast<char>(lead));
                out.push_back(static_cast<char>(trail));
            }
        },
        [&](std::uint8_t first, std::uint8_t) {
            // Returning false moves the walk on by one byte, so the second byte can still be a
            // lead: in 0x41 0x82 0x60 the first byte is copied alone, then 0x82 0x60 becomes 0x41.
            out.push_back(static_cast<char>(first));
            return false;
        },
        [&](std::uint8_t last) { out.push_back(static_cast<char>(last)); });
    return out;
}

}  // namespace hanzen
