/*
 * Ties each column key to its record field and converter option in one constant table, and holds
 * the small functions that work from that table. A setting reaches the converter in two steps:
 * SetInteger stores a parsed value in a TColSetting (the loader writes the text of Keep itself),
 * and OptionsOf later turns the whole record into TOptions. A key's Kind says which of its member
 * pointers are set, so the functions that follow one switch on Kind first. They keep no state of
 * their own and need no order of calls.
 */
#include "library/settings_keys.h"

#include "library/profile_reader.h"

namespace hanzen::library {

namespace {

using hanzen::TOptions;

// The settings hand each option the low byte of their 32-bit value, unchecked.
std::uint8_t LowByte(std::int32_t v) { return static_cast<std::uint8_t>(v & 0xFF); }

}  // namespace

// The position in Names, Words and Examples is the value a settings file holds: for Kana, 2 is
// "full" and its example is the third. Names has room for four names and the nullptr that
// EnumerationMax stops at. Rows that end after Example get Kind Enumeration by default and null
// for the later pointers; the others leave Setting and Field null and give the pair for their
// Kind. A new key also needs a TColumnKeyId, a larger kColumnKeyCount and an entry in
// KeysInIdOrder.
constexpr TColumnKey kColumnKeys[kColumnKeyCount] = {
    {"Convert", "size", &TColSetting::Convert, &TOptions::ConvSize,
     {"none", "small", "big", nullptr},
     {"no size folding", "kana made small, letters lower case", "kana made large, letters upper case"},
     {"", "ｱﾂ ABC -> ｧｯ abc", "ｧｯ abc -> ｱﾂ ABC"},
     "letter size and kana size",
     "letter size of every converted character: small kana and lower case, or normal kana and upper case",
     "--size=small --kana=full   ｱﾂabc -> ァッabc"},
    {"Kana", "kana", &TColSetting::Kana, &TOptions::Kata,
     {"none", "half", "full", "hira", nullptr},
     {"katakana unchanged", "full-width katakana to half width", "half-width katakana to full width, marks merged",
      "katakana to hiragana"},
     {"", "ガイド -> ｶﾞｲﾄﾞ", "ｶﾞｲﾄﾞ -> ガイド", "ｶﾞｲﾄﾞ -> がいど"},
     "katakana width, or to hiragana",
     "katakana: to half width, to full width (marks merged: ｶﾞ -> ガ), or to hiragana",
     "--kana=full                ｶﾞｲﾄﾞ -> ガイド"},
    {"ToHira", "to-hira", &TColSetting::ToHira, &TOptions::ToHira,
     {"all", "half", "full", nullptr},
     {"with Kana=3: katakana of both widths", "with Kana=3: half-width katakana only",
      "with Kana=3: full-width katakana only"},
     {"ｱア -> ああ", "ｱア -> あア", "ｱア -> ｱあ"},
     "with kana=hira: which katakana",
     "with --kana=hira: which katakana become hiragana (half-width only, full-width only, or all)",
     "--kana=hira --to-hira=half ｱア -> あア"},
    {"Hiragana", "hira", &TColSetting::Hiragana, &TOptions::Hira,
     {"none", "half", "full", nullptr},
     {"hiragana unchanged", "hiragana to half-width katakana", "hiragana to full-width katakana"},
     {"", "あい -> ｱｲ", "あい -> アイ"},
     "hiragana to half/full-width katakana",
     "hiragana to half-width or full-width katakana",
     "--hira=half                あい -> ｱｲ"},
    {"Space", "space", &TColSetting::Space, &TOptions::Space,
     {"none", "half", "full", nullptr},
     {"spaces unchanged", "full-width space to half width", "half-width space to full width"},
     {"", "A　B -> A B", "A B -> A　B"},
     "the space",
     "spaces: the full-width space to \" \", or \" \" to the full-width space",
     "--space=half               A　B -> A B"},
    {"Alphabet", "alpha", &TColSetting::Alphabet, &TOptions::Mark,
     {"none", "half", "full", nullptr},
     {"letters, digits and symbols unchanged", "full-width letters, digits and symbols to ASCII",
      "ASCII letters, digits and symbols to full width"},
     {"", "ＡＢ１ -> AB1", "AB1 -> ＡＢ１"},
     "letters, digits and symbols",
     "letters, digits and symbols: full width to ASCII, or ASCII to full width",
     "--alpha=half               ＡＢ１ -> AB1"},
    {"Letters", "letters", nullptr, nullptr,
     {"none", "half", "full", nullptr},
     {"letters unchanged, whatever Alphabet says", "full-width letters to ASCII", "ASCII letters to full width"},
     {"", "ＡＢ１ -> AB１", "AB1 -> ＡＢ1"},
     "letters, instead of Alphabet",
     "letters alone, instead of --alpha: full width to ASCII, or ASCII to full width",
     "--letters=half             ＡＢ１ -> AB１",
     TKeyKind::ByMark, &TColSetting::Letters, &TOptions::Letters},
    {"Digits", "digits", nullptr, nullptr,
     {"none", "half", "full", nullptr},
     {"digits unchanged, whatever Alphabet says", "full-width digits to ASCII", "ASCII digits to full width"},
     {"", "ＴＥＬ０３ -> ＴＥＬ03", "TEL03 -> TEL０３"},
     "digits, instead of Alphabet",
     "digits alone, instead of --alpha: full width to ASCII, or ASCII to full width",
     "--digits=half              ＴＥＬ０３ -> ＴＥＬ03",
     TKeyKind::ByMark, &TColSetting::Digits, &TOptions::Digits},
    {"Symbols", "symbols", nullptr, nullptr,
     {"none", "half", "full", nullptr},
     {"symbols unchanged, whatever Alphabet says", "full-width symbols to ASCII", "ASCII symbols to full width"},
     {"", "（Ａ１）－ -> (Ａ１)-", "(A1)- -> （A1）－"},
     "symbols, instead of Alphabet",
     "ASCII symbols (all but letters, digits and the space) alone, instead of --alpha",
     "--symbols=half             （Ａ１）－ -> (Ａ１)-",
     TKeyKind::ByMark, &TColSetting::Symbols, &TOptions::Symbols},
    {"Keep", "keep", nullptr, nullptr,
     {nullptr},
     {"characters never changed"},
     {""},
     "characters never changed",
     "characters never changed (a kept mark joins no kana either)",
     "--kana=half --keep=ー       カレー -> ｶﾚー",
     TKeyKind::Text, nullptr, nullptr, &TColSetting::Keep, &TOptions::Keep},
    {"LongVowel", "long-vowel", &TColSetting::LongVowel, &TOptions::LongVowel,
     {"minus", "long", nullptr},
     {"the half-width long-vowel mark widens to the full-width minus",
      "the half-width long-vowel mark widens to the full-width long-vowel mark"},
     {"ｺｰﾋｰ -> コ－ヒ－ (Kana=2)", "ｺｰﾋｰ -> コーヒー (Kana=2)"},
     "what the widened half-width long-vowel mark becomes",
     "with --kana=full or hira: the half-width ｰ widens to ー (long) instead of － (minus)",
     "--kana=full --long-vowel=long ｺｰﾋｰ -> コーヒー"},
    {"Marks", "marks", &TColSetting::Marks, &TOptions::Marks,
     {"merge", "apart", "join", nullptr},
     {"a half-width kana and its mark merge when widened", "a half-width kana and its mark stay apart when widened",
      "a full-width kana and a full-width mark after it join, after the other conversions"},
     {"ｶﾞ -> ガ (Kana=2)", "ｶﾞ -> カ゛ (Kana=2)", "カ゛ハ゜ -> ガパ"},
     "sound marks merged, apart or joined",
     "sound marks: merged when widening, kept apart (ｶﾞ -> カ゛), or joined to a full-width kana (カ゛ -> ガ)",
     "--marks=join               カ゛ハ゜ -> ガパ"},
    {"IterationMarks", "iteration-marks", &TColSetting::IterationMarks, &TOptions::IterationMarks,
     {"none", "follow", nullptr},
     {"iteration marks unchanged", "iteration marks follow the hiragana and katakana conversions"},
     {"", "ヽヾ -> ゝゞ (Kana=3)"},
     "iteration marks with the kana",
     "the iteration marks ゝゞ and ヽヾ follow --kana=hira and --hira",
     "--kana=hira --iteration-marks=follow  ヽヾ -> ゝゞ"},
};

namespace {

// Each key stands at its own position, so that code may name one by its id.
constexpr bool KeysInIdOrder() {
    // The four nullptr entries stand for Letters, Digits, Symbols and Keep, which have no plain
    // integer field. The first loop cannot tell them apart, so the later checks compare their own
    // pointers.
    const std::int32_t TColSetting::*const order[] = {
        &TColSetting::Convert, &TColSetting::Kana,  &TColSetting::ToHira,    &TColSetting::Hiragana,
        &TColSetting::Space,   &TColSetting::Alphabet, nullptr, nullptr, nullptr, nullptr,
        &TColSetting::LongVowel, &TColSetting::Marks, &TColSetting::IterationMarks};
    const std::optional<std::int32_t> TColSetting::*const byMark[] = {&TColSetting::Letters, &TColSetting::Digits,
                                                                       &TColSetting::Symbols};
    // The array takes its length from its entries, so a key counted in kColumnKeyCount but not
    // listed here stops the build.
    static_assert(sizeof order / sizeof order[0] == kColumnKeyCount, "one entry per key");
    for (int k = 0; k < kColumnKeyCount; ++k)
        if (kColumnKeys[k].Setting != order[k]) return false;
    // byMark starts at Letters, hence the subtraction: Digits, at position 7, is compared with
    // byMark[1].
    for (int k = ckLetters; k <= ckSymbols; ++k)
        if (kColumnKeys[k].ByMarkSetting != byMark[k - ckLetters]) return false;
    return kColumnKeys[ckKeep].TextSetting == &TColSetting::Keep;
}
// Only the pointers into TColSetting are compared. Name, Kind and the TOptions pointers must be
// matched by hand when a row is added or moved.
static_assert(KeysInIdOrder(), "kColumnKeys follows TColumnKeyId");

}  // namespace

// Only the names stand here. The value a missing key gets is chosen where LoadSettings reads it: 1
// for Separate, 0 or false for the others.
const char* const kCommonSection = "Common";
const char* const kSeparateKey = "Separate";
const char* const kColCountKey = "ColCount";
const char* const kIndexKey = "Index";
const char* const kQuoteKey = "Quote";
const char* const kEncodingKey = "Encoding";

// Steps on while the next name exists too, so n ends at the last name, not at the count: none,
// small, big gives 2. Keep has no names and gives 0 because its first entry is already nullptr.
int EnumerationMax(const TColumnKey& key) {
    int n = 0;
    while (key.Names[n] != nullptr && key.Names[n + 1] != nullptr) ++n;
    return n;
}

// An Enumeration key gives a value even when the file lacked it, since the record then holds 0.
// For a ByMark key nullopt and 0 differ: the first leaves the class to Alphabet, the second leaves
// its characters unchanged.
std::optional<std::int32_t> IntegerOf(const TColSetting& setting, const TColumnKey& key) {
    switch (key.Kind) {
    case TKeyKind::Enumeration: return setting.*key.Setting;
    case TKeyKind::ByMark: return setting.*key.ByMarkSetting;
    case TKeyKind::Text: break;
    }
    return std::nullopt;
}

// The kinds part ways on nullopt: Enumeration stores 0, which also clears what an earlier load
// left, while ByMark stores the nullopt itself so that OptionsOf can still see the key was
// missing.
void SetInteger(TColSetting& setting, const TColumnKey& key, std::optional<std::int32_t> value) {
    switch (key.Kind) {
    case TKeyKind::Enumeration: setting.*key.Setting = value.value_or(0); break;
    case TKeyKind::ByMark: setting.*key.ByMarkSetting = value; break;
    // A text key has no integer to store; LoadColSetting assigns TextSetting directly and does not
    // come here.
    case TKeyKind::Text: break;
    }
}

// The result points into the static table, so it stays valid for the whole run and the caller must
// not free it.
const TColumnKey* FindColumnKey(std::string_view name) {
    for (const TColumnKey& key : kColumnKeys)
        if (SameProfileName(name, key.Name)) return &key;
    return nullptr;
}

namespace {
// The trailing space is part of the prefix, for the name built as well as the name parsed.
constexpr std::string_view kColumnSectionPrefix = "Col ";
}  // namespace

std::string ColumnSectionName(std::int32_t k) { return std::string(kColumnSectionPrefix) + std::to_string(k); }

// Accepts just the spelling ColumnSectionName gives, apart from letter case, so that one column
// has one number: "col 12" gives 12, while "Col 012" and "Col -1" give -1.
long ColumnOfSectionName(std::string_view name) {
    const std::size_t n = kColumnSectionPrefix.size();
    // A bare "Col " is refused here, so digits holds at least one character when it reaches
    // std::stol, which throws on empty text.
    if (name.size() <= n || !SameProfileName(name.substr(0, n), kColumnSectionPrefix)) return -1;
    const std::string_view digits = name.substr(n);
    // Six digits keep the number within a long, so std::stol cannot throw for range. The result
    // can still be as large as 999999, above kMaxColCount, and is not compared with ColCount.
    if (digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string_view::npos) return -1;
    // A lone "0" passes, because Col 0 is a column.
    if (digits.size() > 1 && digits[0] == '0') return -1;
    return std::stol(std::string(digits));
}

// Keeping the low byte makes values wrap: 256 acts as 0, 257 as 1 and -1 as 255. No value is held
// to EnumerationMax here.
hanzen::TOptions OptionsOf(const TColSetting& setting) {
    hanzen::TOptions o;
    for (const TColumnKey& key : kColumnKeys) {
        switch (key.Kind) {
        case TKeyKind::Enumeration: o.*key.Field = LowByte(setting.*key.Setting); break;
        case TKeyKind::ByMark: {
            const std::optional<std::int32_t>& v = setting.*key.ByMarkSetting;
            // The test is for presence, not for a value other than 0: a stored 0 is passed on as 0
            // and overrides Alphabet.
            o.*key.ByMarkField = v ? LowByte(*v) : hanzen::cmByMark;
            break;
        }
        case TKeyKind::Text: o.*key.TextField = setting.*key.TextSetting; break;
        }
    }
    // No column key feeds these two, so they are set here for every record.
    o.Tab = hanzen::tbNone;
    o.SpLen = 0;
    return o;
}

}  // namespace hanzen::library
