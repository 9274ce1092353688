#include "cli/settings_words.h"

namespace hanzen::cli {

namespace {

struct TKeyWords {
    int Max;
    const char* Words[4];
    const char* Examples[4];
};

const TKeyWords kWords[6] = {
    // Convert
    {2,
     {"no size folding", "kana made small, letters lower case", "kana made large, letters upper case"},
     {"", "ｱﾂ ABC -> ｧｯ abc", "ｧｯ abc -> ｱﾂ ABC"}},
    // Kana
    {3,
     {"katakana unchanged", "full-width katakana to half width",
      "half-width katakana to full width, marks merged", "katakana to hiragana"},
     {"", "ガイド -> ｶﾞｲﾄﾞ", "ｶﾞｲﾄﾞ -> ガイド", "ｶﾞｲﾄﾞ -> がいど"}},
    // ToHira
    {2,
     {"with Kana=3: katakana of both widths", "with Kana=3: half-width katakana only",
      "with Kana=3: full-width katakana only"},
     {"ｱア -> ああ", "ｱア -> あア", "ｱア -> ｱあ"}},
    // Hiragana
    {2,
     {"hiragana unchanged", "hiragana to half-width katakana", "hiragana to full-width katakana"},
     {"", "あい -> ｱｲ", "あい -> アイ"}},
    // Space
    {2,
     {"spaces unchanged", "full-width space to half width", "half-width space to full width"},
     {"", "A　B -> A B", "A B -> A　B"}},
    // Alphabet
    {2,
     {"letters, digits and symbols unchanged", "full-width letters, digits and symbols to ASCII",
      "ASCII letters, digits and symbols to full width"},
     {"", "ＡＢ１ -> AB1", "AB1 -> ＡＢ１"}},
};

constexpr int kConvert = 0, kKana = 1, kToHira = 2, kHiragana = 3, kSpace = 4, kAlphabet = 5;

std::uint8_t ActsAs(int key, std::uint8_t byte) {
    // ToHira's 0 is "both widths", which every byte but 1 and 2 gives too;
    // for the other keys the bytes past the enumeration fail every test.
    return byte <= kWords[key].Max ? byte : 0;
}

}  // namespace

int EnumerationMax(int key) { return kWords[key].Max; }

TKeyMeaning MeaningOf(int key, std::int32_t value) {
    TKeyMeaning m;
    m.Byte = static_cast<std::uint8_t>(value & 0xFF);
    m.ActsAs = ActsAs(key, m.Byte);
    if (value != m.Byte) m.Note = "low byte " + std::to_string(m.Byte);
    if (m.ActsAs != m.Byte) {
        if (!m.Note.empty()) m.Note += ", ";
        m.Note += "outside 0.." + std::to_string(kWords[key].Max) + ": acts as " + std::to_string(m.ActsAs);
    }
    m.Words = kWords[key].Words[m.ActsAs];
    m.Example = kWords[key].Examples[m.ActsAs];
    return m;
}

std::string ColumnSummary(const hanzen::library::TColSetting& s) {
    const std::int32_t values[6] = {s.Convert, s.Kana, s.ToHira, s.Hiragana, s.Space, s.Alphabet};
    std::uint8_t acts[6];
    for (int k = 0; k < 6; ++k) acts[k] = MeaningOf(k, values[k]).ActsAs;
    std::string out;
    auto add = [&out](const std::string& words) { out += (out.empty() ? "" : "; ") + words; };
    if (acts[kKana] == 3) {
        static const char* const kWidths[3] = {"", " (half-width only)", " (full-width only)"};
        add(std::string("katakana to hiragana") + kWidths[acts[kToHira]]);
    } else if (acts[kKana] != 0) {
        add(kWords[kKana].Words[acts[kKana]]);
    }
    for (int k : {kHiragana, kAlphabet, kSpace, kConvert})
        if (acts[k] != 0) add(kWords[k].Words[acts[k]]);
    return out.empty() ? "nothing converted" : out;
}

}  // namespace hanzen::cli
