// The vocabulary of settings files: the sections and keys LoadSettings reads,
// and for each key of a [Col k] section the TColSetting field it fills, the
// converter option it feeds, and its values with their names and meaning.
// Every layer that names a key (the loader, the record conversion, the tool's
// options, its explanations and presets) reads this one table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "hanzen/options.h"
#include "library/settings.h"

namespace hanzen::library {

// The keys of a [Col k] section, in the order the loader reads them; each is
// its own position in kColumnKeys. The six first are the original keys; the
// others are opt-in: missing, they change nothing.
enum TColumnKeyId : int {
    ckConvert,
    ckKana,
    ckToHira,
    ckHiragana,
    ckSpace,
    ckAlphabet,
    ckLetters,
    ckDigits,
    ckSymbols,
    ckKeep,
    ckLongVowel,
    ckMarks,
    ckIterationMarks,
};
constexpr int kColumnKeyCount = 13;

// How a key's value is read and handed to the converter.
enum class TKeyKind {
    // An integer, 0 when missing or no integer; the option takes its low 8
    // bits (Setting, Field).
    Enumeration,
    // An integer that, when present, takes the place of Alphabet for one class
    // of characters; missing or no integer, Alphabet decides (ByMarkSetting,
    // ByMarkField).
    ByMark,
    // Code page 932 text, empty when missing (TextSetting, TextField).
    Text,
};

struct TColumnKey {
    const char* Name;  // the key in the file: "Convert"
    const char* Flag;  // the tool's name for it (--size, size=...): "size"
    std::int32_t TColSetting::*Setting;
    // The converter option that receives the low 8 bits of the setting.
    std::uint8_t hanzen::TOptions::*Field;
    // The values of the enumeration from 0, nullptr-terminated: their names
    // on the command line, what each does (ASCII) and a before and after
    // (UTF-8, "" for none).
    const char* Names[5];
    const char* Words[4];
    const char* Examples[4];
    const char* Summary;  // a few words for a table of the keys
    const char* Help;     // one line for an option's help
    const char* Example;  // sample options with a before and after (UTF-8)
    TKeyKind Kind = TKeyKind::Enumeration;
    std::optional<std::int32_t> TColSetting::*ByMarkSetting = nullptr;
    hanzen::TClassMark hanzen::TOptions::*ByMarkField = nullptr;
    std::string TColSetting::*TextSetting = nullptr;
    std::string hanzen::TOptions::*TextField = nullptr;
};

extern const TColumnKey kColumnKeys[kColumnKeyCount];

// The largest value of the key's enumeration (0 for a text).
int EnumerationMax(const TColumnKey& key);

// The value of the key in a settings record as a file would hold it: nullopt
// when the record has none (a ByMark key missing); the text of a Text key.
std::optional<std::int32_t> IntegerOf(const TColSetting& setting, const TColumnKey& key);
// Stores an integer read for the key (nullopt: missing or no integer).
void SetInteger(TColSetting& setting, const TColumnKey& key, std::optional<std::int32_t> value);

// The key of that name, ASCII case ignored as the profile compares names;
// nullptr when there is none.
const TColumnKey* FindColumnKey(std::string_view name);

// Section [Common] and its keys.
extern const char* const kCommonSection;
extern const char* const kSeparateKey;
extern const char* const kColCountKey;
extern const char* const kIndexKey;
extern const char* const kQuoteKey;     // quoted fields (library/record_format.h)
extern const char* const kEncodingKey;  // 65001: UTF-8 text

// The name of the section of column k: "Col " and k in decimal.
std::string ColumnSectionName(std::int32_t k);
// The k whose section name is name (ASCII case ignored, digits without
// leading zeros, at most six), or -1 when name is no column's section.
long ColumnOfSectionName(std::string_view name);

// The converter options a settings record gives: each option the low 8 bits
// of its key's value (ByMark keys missing: cmByMark), Keep its text, Tab and
// SpLen none.
hanzen::TOptions OptionsOf(const TColSetting& setting);

}  // namespace hanzen::library
