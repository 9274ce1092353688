#include "cli/settings_words.h"

#include "library/settings_keys.h"

namespace hanzen::cli {

namespace {

using namespace hanzen::library;

std::uint8_t ActsAs(int key, std::uint8_t byte) {
    // ToHira's 0 is "both widths", which every byte but 1 and 2 gives too;
    // for the other keys the bytes past the enumeration fail every test.
    return byte <= EnumerationMax(kColumnKeys[key]) ? byte : 0;
}

}  // namespace

TKeyMeaning MeaningOf(int key, std::int32_t value) {
    const TColumnKey& k = kColumnKeys[key];
    TKeyMeaning m;
    m.Byte = static_cast<std::uint8_t>(value & 0xFF);
    m.ActsAs = ActsAs(key, m.Byte);
    if (value != m.Byte) m.Note = "low byte " + std::to_string(m.Byte);
    if (m.ActsAs != m.Byte) {
        if (!m.Note.empty()) m.Note += ", ";
        m.Note += "outside 0.." + std::to_string(EnumerationMax(k)) + ": acts as " + std::to_string(m.ActsAs);
    }
    m.Words = k.Words[m.ActsAs];
    m.Example = k.Examples[m.ActsAs];
    return m;
}

std::string ColumnSummary(const TColSetting& s) {
    std::uint8_t acts[kColumnKeyCount];
    for (int k = 0; k < kColumnKeyCount; ++k) acts[k] = MeaningOf(k, s.*kColumnKeys[k].Setting).ActsAs;
    std::string out;
    auto add = [&out](const std::string& words) { out += (out.empty() ? "" : "; ") + words; };
    if (acts[ckKana] == 3) {
        static const char* const kWidths[3] = {"", " (half-width only)", " (full-width only)"};
        add(std::string("katakana to hiragana") + kWidths[acts[ckToHira]]);
    } else if (acts[ckKana] != 0) {
        add(kColumnKeys[ckKana].Words[acts[ckKana]]);
    }
    for (int k : {ckHiragana, ckAlphabet, ckSpace, ckConvert})
        if (acts[k] != 0) add(kColumnKeys[k].Words[acts[k]]);
    return out.empty() ? "nothing converted" : out;
}

}  // namespace hanzen::cli
