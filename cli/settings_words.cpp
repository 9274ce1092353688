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
    // what each key acts as; an opt-in key that is missing, as "not given"
    constexpr int kNotGiven = -1;
    int acts[kColumnKeyCount];
    for (int k = 0; k < kColumnKeyCount; ++k) {
        const std::optional<std::int32_t> v = IntegerOf(s, kColumnKeys[k]);
        acts[k] = v ? MeaningOf(k, *v).ActsAs : kNotGiven;
    }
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
    // the opt-in keys: a class key given decides for its class, 0 included
    for (int k : {ckLetters, ckDigits, ckSymbols})
        if (acts[k] != kNotGiven && acts[k] != MeaningOf(ckAlphabet, s.Alphabet).ActsAs)
            add(kColumnKeys[k].Words[acts[k]]);
    if (!s.Keep.empty()) add("some characters kept as they are");
    for (int k : {ckLongVowel, ckMarks, ckIterationMarks})
        if (acts[k] > 0) add(kColumnKeys[k].Words[acts[k]]);
    return out.empty() ? "nothing converted" : out;
}

}  // namespace hanzen::cli
