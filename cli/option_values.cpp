#include "cli/option_values.h"

#include <cctype>
#include <optional>

#include "library/profile_reader.h"

namespace hanzen::cli {

using hanzen::TOptions;

const TOptionSpec kOptionSpecs[6] = {
    {"size", "Convert", {"none", "small", "big", nullptr}, &TOptions::ConvSize,
     "letter size of every converted character: small kana and lower case, or normal kana and upper case",
     "--size=small --kana=full   ｱﾂabc -> ァッabc"},
    {"kana", "Kana", {"none", "half", "full", "hira", nullptr}, &TOptions::Kata,
     "katakana: to half width, to full width (marks merged: ｶﾞ -> ガ), or to hiragana",
     "--kana=full                ｶﾞｲﾄﾞ -> ガイド"},
    {"to-hira", "ToHira", {"all", "half", "full", nullptr}, &TOptions::ToHira,
     "with --kana=hira: which katakana become hiragana (half-width only, full-width only, or all)",
     "--kana=hira --to-hira=half ｱア -> あア"},
    {"hira", "Hiragana", {"none", "half", "full", nullptr}, &TOptions::Hira,
     "hiragana to half-width or full-width katakana",
     "--hira=half                あい -> ｱｲ"},
    {"space", "Space", {"none", "half", "full", nullptr}, &TOptions::Space,
     "spaces: the full-width space to \" \", or \" \" to the full-width space",
     "--space=half               A　B -> A B"},
    {"alpha", "Alphabet", {"none", "half", "full", nullptr}, &TOptions::Mark,
     "letters, digits and symbols: full width to ASCII, or ASCII to full width",
     "--alpha=half               ＡＢ１ -> AB1"},
};

namespace {

bool EqualsIgnoreCase(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return i == a.size() && b[i] == '\0';
}

}  // namespace

bool ParseOptionValue(const TOptionSpec& spec, const std::string& text, std::uint8_t& value, std::string& error) {
    for (int i = 0; spec.Names[i] != nullptr; ++i) {
        if (EqualsIgnoreCase(text, spec.Names[i])) {
            value = static_cast<std::uint8_t>(i);
            return true;
        }
    }
    if (!text.empty() && text.size() <= 3 && text.find_first_not_of("0123456789") == std::string::npos) {
        const int n = std::stoi(text);
        if (n <= 255) {
            value = static_cast<std::uint8_t>(n);
            return true;
        }
    }
    error = "invalid value '" + text + "' for --" + spec.Flag + " (expected ";
    for (int i = 0; spec.Names[i] != nullptr; ++i) error += std::string(spec.Names[i]) + ", ";
    error += "or a number 0..255)";
    return false;
}

bool ParseSettingValue(const TOptionSpec& spec, const std::string& text, std::int32_t& value, std::string& error) {
    for (int i = 0; spec.Names[i] != nullptr; ++i) {
        if (EqualsIgnoreCase(text, spec.Names[i])) {
            value = i;
            return true;
        }
    }
    // Leading blanks would pass the profile syntax but are surely a typing slip here.
    if (!text.empty() && text[0] != ' ') {
        if (const std::optional<std::int32_t> n = hanzen::library::ParseProfileInteger(text)) {
            value = *n;
            return true;
        }
    }
    error = "invalid value '" + text + "' for " + spec.SettingsKey + " (expected " + ValueNames(spec) +
            " or a number such as 2)";
    return false;
}

std::string ValueNames(const TOptionSpec& spec) {
    std::string names;
    for (int i = 0; spec.Names[i] != nullptr; ++i) names += (i ? "|" : "") + std::string(spec.Names[i]);
    return names;
}

const TOptionSpec* FindOptionSpec(const std::string& name) {
    for (const TOptionSpec& spec : kOptionSpecs) {
        if (EqualsIgnoreCase(name, spec.Flag) || EqualsIgnoreCase(name, spec.SettingsKey)) return &spec;
    }
    return nullptr;
}

}  // namespace hanzen::cli
