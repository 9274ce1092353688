// Half width to full width: HanToZenChar and the HanToZen walk.
#include "hanzen/byte_model.h"
#include "hanzen/hanzen.h"
#include "hanzen/tables.h"
#include "hanzen/walk.h"

namespace hanzen {

namespace {

std::string FromCode(std::uint16_t code) {
    if (code == tables::kNone) return std::string();
    std::string out;
    detail::AppendCode(out, code);
    return out;
}

}  // namespace

std::string THanZen::HanToZenChar(std::uint8_t ch, std::uint8_t next) const {
    if (ch >= 0x30 && ch <= 0x39) return FromCode(0x8200 | (ch + 0x1F));  // ０..９
    if (ch >= 0x41 && ch <= 0x5A) return FromCode(0x8200 | (ch + 0x1F));  // Ａ..Ｚ
    if (ch >= 0x61 && ch <= 0x7A) return FromCode(0x8200 | (ch + 0x20));  // ａ..ｚ
    if (ch >= 0x20 && ch <= 0x7F) return FromCode(tables::kSymbolToZen[ch - tables::kSymbolFirst]);
    if (ch >= 0xA0 && ch <= 0xDF) {
        // Only the mark-taking bases have combined cells, so a mark after any
        // other kana falls through to the plain form.
        const tables::TKanaForms& forms = tables::kKanaToZen[ch - tables::kKanaFirst];
        if (next == kVoicedMark && forms.Voiced != tables::kNone) return FromCode(forms.Voiced);
        if (next == kSemiVoicedMark && forms.SemiVoiced != tables::kNone) return FromCode(forms.SemiVoiced);
        return FromCode(forms.Plain);
    }
    return std::string();  // control bytes, 0x80..0x9F, 0xE0..0xFF: no full-width form
}

std::string THanZen::HanToZen(const std::string& s) const {
    std::string out;
    out.reserve(s.size() * 2);
    detail::PairWalk(
        *this, s,
        [&](std::uint8_t lead, std::uint8_t trail) {  // double-byte: unchanged
            out.push_back(static_cast<char>(lead));
            out.push_back(static_cast<char>(trail));
        },
        [&](std::uint8_t first, std::uint8_t second) {
            if ((first >= 0x20 && first <= 0x7E) || (first >= 0xA0 && first <= 0xDF)) {
                out += HanToZenChar(first, second);
                // a mark after a base is used up, even where no combined form exists
                return IsMarkTakingBase(first) && IsSoundMark(second);
            }
            // A byte with no full-width form that starts no pair gives nothing;
            // the byte after it is tried afresh.
            return false;
        },
        [&](std::uint8_t last) { out += HanToZenChar(last, 0x00); });
    return out;
}

}  // namespace hanzen
