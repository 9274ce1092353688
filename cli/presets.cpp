#include "cli/presets.h"

#include <strings.h>

#include <initializer_list>
#include <utility>

#include "library/settings_keys.h"

namespace hanzen::cli {

namespace {

using namespace hanzen::library;

// A settings record with the keys given, every other key 0.
TColSetting Setting(std::initializer_list<std::pair<TColumnKeyId, std::int32_t>> values) {
    TColSetting s;
    for (const auto& [key, value] : values) s.*kColumnKeys[key].Setting = value;
    return s;
}

}  // namespace

// What each gives was checked with hanzen text:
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
     Setting({{ckConvert, 2}, {ckKana, 1}, {ckHiragana, 1}, {ckSpace, 1}, {ckAlphabet, 1}}),
     "ヤマダ　タロウ,やまだ たろう,ｶﾌﾞｼｷｶﾞｲｼｬ ｴｰ,ａｂｃ－１２３"},
    {"widen",
     "half-width katakana to full width with their marks merged, ASCII letters, digits and symbols "
     "to full width, spaces to full width (the half-width ｰ becomes the full-width minus －)",
     Setting({{ckKana, 2}, {ckSpace, 2}, {ckAlphabet, 2}}),
     "ﾔﾏﾀﾞ ﾀﾛｳ,C-0001,ﾊﾟｰｸ ｻｲﾄﾞ"},
    {"narrow",
     "letters, digits, symbols and spaces to ASCII, keeping kana full width (half-width katakana "
     "are widened, marks merged; the half-width ｰ becomes the full-width minus －)",
     Setting({{ckKana, 2}, {ckSpace, 1}, {ckAlphabet, 1}}),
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
