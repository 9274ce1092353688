// Fuzz target of the settings loader and its integer syntax.
//
// The input is written to a file and loaded with LoadSettings, from a freshly
// reset state. Checks:
//   1. ColCount is at most 65535; when it is not negative, ColSettings has at
//      least 256 and at least ColCount + 1 records.
//   2. Every loaded value equals what a small profile reader written here
//      gives for its key (the rules of library/profile_reader.h, written again
//      from their description), defaults included, the opt-in keys too;
//      records above ColCount stay zero.
//   3. ParseProfileInteger agrees with a parse written here from the integer
//      syntax, on the whole input, on every line of it and on every value the
//      reader here finds.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/fuzz_util.h"
#include "library/profile_reader.h"
#include "library/settings.h"

namespace {

using hanzen::library::ColCount;
using hanzen::library::ColSettings;
using hanzen::library::Separate;
using hanzen::library::TColSetting;

// --- the integer syntax ----------------------------------------------------------

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::int32_t> ParseInteger(std::string text) {
    // "0x" and "0X" stand for "$", but only in front of something
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text = "$" + text.substr(2);
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i < text.size() && text[i] == '$') {
        ++i;
        if (i == text.size()) return std::nullopt;
        std::uint64_t value = 0;
        for (; i < text.size(); ++i) {
            const int d = HexDigit(text[i]);
            if (d < 0) return std::nullopt;
            value = value * 16 + static_cast<std::uint64_t>(d);
            if (value > 0xFFFFFFFFull) return std::nullopt;
        }
        // two's complement: $80000000 and above are negative
        return value >= 0x80000000ull ? static_cast<std::int32_t>(static_cast<std::int64_t>(value) - 0x100000000ll)
                                      : static_cast<std::int32_t>(value);
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size()) return std::nullopt;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
        if (value > 2147483647) return std::nullopt;  // so -2147483648 is out too
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

void CheckParse(const std::string& text) {
    const std::optional<std::int32_t> expected = ParseInteger(text);
    const std::optional<std::int32_t> got = hanzen::library::ParseProfileInteger(text);
    if (expected != got) {
        std::fprintf(stderr, "text %s: expected %s, got %s\n", hanzen_fuzz::Hex(text).c_str(),
                     expected ? std::to_string(*expected).c_str() : "none",
                     got ? std::to_string(*got).c_str() : "none");
        FUZZ_CHECK(!"ParseProfileInteger disagrees");
    }
}

// --- the profile reader ----------------------------------------------------------

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Names compare with ASCII letters folded, and nothing else.
std::string Fold(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
    return s;
}

class TReference {
public:
    // Keys by folded name; nullopt for a key line without '='.
    using TSection = std::map<std::string, std::optional<std::string>>;

    explicit TReference(std::string bytes) {
        if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
        TSection* section = nullptr;  // null: key lines are ignored
        std::size_t start = 0;
        while (start <= bytes.size()) {
            std::size_t end = bytes.find_first_of("\r\n", start);
            if (end == std::string::npos) end = bytes.size();
            const std::string line = Trim(bytes.substr(start, end - start));
            start = end + 1;
            if (line.empty() || line[0] == ';') continue;
            const std::size_t close = line.rfind(']');
            if (line[0] == '[' && close != std::string::npos) {
                const std::string name = Fold(Trim(line.substr(1, close - 1)));
                // a later section of a name already seen is skipped whole
                section = FSections.count(name) ? nullptr : &FSections[name];
                continue;
            }
            if (!section) continue;
            const std::size_t eq = line.find('=');
            if (eq == std::string::npos) {
                section->emplace(Fold(line), std::nullopt);  // the first line of a key wins
                continue;
            }
            std::string value = Trim(line.substr(eq + 1));
            if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
                value = value.substr(1, value.size() - 2);
            value.resize(std::min(value.size(), std::size_t{1023}));
            FValues.push_back(value);
            section->emplace(Fold(Trim(line.substr(0, eq))), value);
        }
    }

    // The section of a name, or null.
    const TSection* Section(const std::string& name) const {
        const auto s = FSections.find(Fold(name));
        return s == FSections.end() ? nullptr : &s->second;
    }

    static std::int32_t ReadInteger(const TSection* section, const std::string& key, std::int32_t def) {
        if (!section) return def;
        const auto k = section->find(Fold(key));
        if (k == section->end() || !k->second) return def;
        return ParseInteger(*k->second).value_or(def);
    }

    // The value text of a key; nullopt when missing or without '='.
    static std::optional<std::string> ReadText(const TSection* section, const std::string& key) {
        if (!section) return std::nullopt;
        const auto k = section->find(Fold(key));
        if (k == section->end()) return std::nullopt;
        return k->second;
    }

    // The sections named "Col k" (k in decimal, as the loader writes it), by k,
    // so that the records of all other k need only be checked for zeros.
    std::map<std::int64_t, const TSection*> ColSections() const {
        std::map<std::int64_t, const TSection*> found;
        for (const auto& [name, section] : FSections) {
            if (name.compare(0, 4, "col ") != 0 || name.size() == 4 || name.size() > 10) continue;
            const std::string digits = name.substr(4);
            if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
            const std::int64_t k = std::stoll(digits);
            if (std::to_string(k) == digits) found.emplace(k, &section);
        }
        return found;
    }

    // Every value text of a key line, in file order.
    const std::vector<std::string>& Values() const { return FValues; }

private:
    std::map<std::string, TSection> FSections;
    std::vector<std::string> FValues;
};

// --- the target --------------------------------------------------------------------

const std::string& SettingsPath() {
    static const std::string path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "hanzen-settings-fuzz.XXXXXX").string();
        const int fd = ::mkstemp(pattern.data());
        FUZZ_CHECK(fd >= 0);
        ::close(fd);
        static std::string removeAtExit;
        removeAtExit = pattern;
        std::atexit([] { ::unlink(removeAtExit.c_str()); });
        return pattern;
    }();
    return path;
}

bool SameSetting(const TColSetting& a, const TColSetting& b) {
    return a.Convert == b.Convert && a.Kana == b.Kana && a.ToHira == b.ToHira && a.Hiragana == b.Hiragana &&
           a.Space == b.Space && a.Alphabet == b.Alphabet && a.LongVowel == b.LongVowel && a.Marks == b.Marks &&
           a.IterationMarks == b.IterationMarks && a.Letters == b.Letters && a.Digits == b.Digits &&
           a.Symbols == b.Symbols && a.Keep == b.Keep;
}

// The opt-in keys: Letters, Digits and Symbols hold an integer only when the
// text is one (missing otherwise); Keep holds the text ("" when missing).
void CheckOptInKeys(const TReference::TSection* section, std::int64_t k, const TColSetting& got) {
    const std::pair<const char*, const std::optional<std::int32_t>*> byMark[] = {
        {"Letters", &got.Letters}, {"Digits", &got.Digits}, {"Symbols", &got.Symbols}};
    for (const auto& [key, value] : byMark) {
        const std::optional<std::string> text = TReference::ReadText(section, key);
        const std::optional<std::int32_t> expected = text ? ParseInteger(*text) : std::nullopt;
        if (expected == *value) continue;
        std::fprintf(stderr, "%s (record %lld): expected %s, got %s\n", key, static_cast<long long>(k),
                     expected ? std::to_string(*expected).c_str() : "missing",
                     *value ? std::to_string(**value).c_str() : "missing");
        FUZZ_CHECK(!"an opt-in setting differs from the reference reader");
    }
    FUZZ_CHECK(got.Keep == TReference::ReadText(section, "Keep").value_or(""));
}

void CheckValue(const char* what, std::int64_t k, std::int32_t expected, std::int32_t got) {
    if (expected == got) return;
    std::fprintf(stderr, "%s (record %lld): expected %d, got %d\n", what, static_cast<long long>(k), expected, got);
    FUZZ_CHECK(!"a loaded setting differs from the reference reader");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    CheckParse(bytes);
    for (std::size_t start = 0; start <= bytes.size();) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        CheckParse(bytes.substr(start, end - start));
        start = end + 1;
    }

    const std::string& path = SettingsPath();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
    FUZZ_CHECK(std::fclose(file) == 0);

    hanzen::library::ResetSettings();
    hanzen::library::LoadSettings(path);

    FUZZ_CHECK(ColCount <= 65535);
    if (ColCount >= 0) {
        FUZZ_CHECK(ColSettings.size() >= 256);
        FUZZ_CHECK(ColSettings.size() >= static_cast<std::size_t>(ColCount) + 1);
    }

    const TReference reference(bytes);
    for (const std::string& value : reference.Values()) CheckParse(value);

    const TReference::TSection* common = reference.Section("Common");
    CheckValue("Separate", -1, TReference::ReadInteger(common, "Separate", 1), Separate);
    CheckValue("ColCount", -1, std::min(TReference::ReadInteger(common, "ColCount", 0), 65535), ColCount);
    // Records 0..ColCount were loaded, the rest left as the reset made them:
    // all zero, as is every loaded record without a section.
    const std::int64_t loaded = ColCount >= 0 ? std::int64_t{ColCount} + 1 : 0;
    const std::map<std::int64_t, const TReference::TSection*> sections = reference.ColSections();
    for (std::size_t k = 0; k < ColSettings.size(); ++k) {
        const TColSetting& got = ColSettings[k];
        const auto found = sections.find(static_cast<std::int64_t>(k));
        if (static_cast<std::int64_t>(k) >= loaded || found == sections.end()) {
            if (!SameSetting(got, TColSetting{})) {
                std::fprintf(stderr, "record %zu: not zero\n", k);
                FUZZ_CHECK(!"a record not loaded from a section is not zero");
            }
            continue;
        }
        const TReference::TSection* section = found->second;
        const auto index = static_cast<std::int64_t>(k);
        CheckValue("Convert", index, TReference::ReadInteger(section, "Convert", 0), got.Convert);
        CheckValue("Kana", index, TReference::ReadInteger(section, "Kana", 0), got.Kana);
        CheckValue("ToHira", index, TReference::ReadInteger(section, "ToHira", 0), got.ToHira);
        CheckValue("Hiragana", index, TReference::ReadInteger(section, "Hiragana", 0), got.Hiragana);
        CheckValue("Space", index, TReference::ReadInteger(section, "Space", 0), got.Space);
        CheckValue("Alphabet", index, TReference::ReadInteger(section, "Alphabet", 0), got.Alphabet);
        CheckValue("LongVowel", index, TReference::ReadInteger(section, "LongVowel", 0), got.LongVowel);
        CheckValue("Marks", index, TReference::ReadInteger(section, "Marks", 0), got.Marks);
        CheckValue("IterationMarks", index, TReference::ReadInteger(section, "IterationMarks", 0), got.IterationMarks);
        CheckOptInKeys(section, index, got);
    }
    return 0;
}
