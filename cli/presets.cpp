#include "cli/presets.h"

#include <strings.h>

namespace hanzen::cli {

// Values in settings-record order: Convert, Kana, ToHira, Hiragana, Space,
// Alphabet. What each gives was checked with hanzen text:
//   bank    Kana=1 makes full-width katakana (and ー。「」) half width,
//           Hiragana=1 hiragana half-width katakana, Convert=2 then makes
//           small kana large (ｬ -> ﾔ) and lower-case letters upper case, and
//           Alphabet=1 and Space=1 bring letters, digits, symbols and the
//           full-width space to ASCII. ヰ ヱ ゐ ゑ ヵ ヶ have no half-width
//           form and stay full width, as ヰ ヱ カ ケ (Convert=2 makes ヵ ヶ
//           large after the width step has passed them by).
//   widen   Kana=2 merges a half-width kana with its mark (ｶﾞ -> ガ);
//           Alphabet=2 and Space=2 widen ASCII and the space. The widening
//           table gives the half-width ｰ the full-width minus －, not ー.
//   narrow  Alphabet=1 and Space=1 narrow letters, digits, symbols and the
//           space; Kana=2 widens half-width katakana and leaves full-width
//           ones (ー included) as they are.
const TPreset kPresets[3] = {
    {"bank",
     "bank-transfer style: katakana and hiragana to half-width katakana, small kana made large, "
     "letters to upper-case ASCII, digits, symbols and spaces to ASCII (ヰ ヱ ゐ ゑ ヵ ヶ have no "
     "half-width form and stay full width as ヰ ヱ カ ケ)",
     {2, 1, 0, 1, 1, 1},
     "ヤマダ　タロウ,やまだ たろう,ｶﾌﾞｼｷｶﾞｲｼｬ ｴｰ,ａｂｃ－１２３"},
    {"widen",
     "half-width katakana to full width with their marks merged, ASCII letters, digits and symbols "
     "to full width, spaces to full width (the half-width ｰ becomes the full-width minus －)",
     {0, 2, 0, 0, 2, 2},
     "ﾔﾏﾀﾞ ﾀﾛｳ,C-0001,ﾊﾟｰｸ ｻｲﾄﾞ"},
    {"narrow",
     "letters, digits, symbols and spaces to ASCII, keeping kana full width (half-width katakana "
     "are widened, marks merged; the half-width ｰ becomes the full-width minus －)",
     {0, 2, 0, 0, 1, 1},
     "Ｃ－０００１,ﾔﾏﾀﾞ　ﾀﾛｳ,０３　１２３４,ヤマダ"},
};

const TPreset* FindPreset(const std::string& name) {
    for (const TPreset& preset : kPresets)
        if (::strcasecmp(name.c_str(), preset.Name) == 0) return &preset;
    return nullptr;
}

std::string PresetNames() {
    std::string names;
    for (const TPreset& preset : kPresets) names += (names.empty() ? "" : ", ") + std::string(preset.Name);
    return names;
}

}  // namespace hanzen::cli
