// The settings in words: what the converter does with each key's value,
// values outside the enumerations included.
//
// Each option receives the low byte of its 32-bit value. The converter only
// ever tests an option for equality with one number, so a byte outside the
// enumeration acts as the value those tests leave it with: 0 for Convert,
// Kana, Hiragana, Space and Alphabet, and 0 (both widths) for ToHira, whose
// tests are "not 1" and "not 2".
#pragma once

#include <cstdint>
#include <string>

#include "library/settings.h"

namespace hanzen::cli {

struct TKeyMeaning {
    std::uint8_t Byte;    // what the option receives
    std::uint8_t ActsAs;  // the enumeration value it behaves as
    std::string Note;     // how the value became ActsAs, empty when it is ActsAs
    const char* Words;    // what ActsAs does, ASCII
    const char* Example;  // a before and after in UTF-8, or ""
};

// key: a TColumnKeyId (library/settings_keys.h).
TKeyMeaning MeaningOf(int key, std::int32_t value);

// What a column with these settings does, in one line of ASCII: the
// conversions joined by "; ", or "nothing converted".
std::string ColumnSummary(const hanzen::library::TColSetting& setting);

}  // namespace hanzen::cli
