/*
 * Turns option text from the command line into converter options or settings values.
 * FindOptionSpec looks up the key's spec, which holds the value names and the option member to
 * set; ApplyOptionValue and ParseSettingValue then try those names before they try a number. The
 * parsers return false and fill error when they refuse a value.
 */
#include "cli/option_values.h"

#include <cctype>
#include <optional>

#include "cli/cp932_text.h"
#include "library/profile_reader.h"

namespace hanzen::cli {

namespace {

bool EqualsIgnoreCase(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        // tolower is undefined for negative values, which bytes above 0x7F are where char is
        // signed, hence the casts.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    // Both must end together; otherwise 'ha' would match 'half'.
    return i == a.size() && b[i] == '\0';
}

// The position of the value name text (ASCII case ignored), or -1.
int ValueOfName(const TOptionSpec& spec, const std::string& text) {
    for (int i = 0; spec.Names[i] != nullptr; ++i)
        if (EqualsIgnoreCase(text, spec.Names[i])) return i;
    return -1;
}

}  // namespace

bool ApplyOptionValue(const TOptionSpec& spec, const std::string& text, hanzen::TOptions& options, std::string& error) {
    using hanzen::library::TKeyKind;
    if (spec.Kind == TKeyKind::Text) return ParseTextValue(spec, text, options.*spec.TextField, error);
    int value = ValueOfName(spec, text);
    // Three digits at most keep std::stoi from overflowing, and allowing digits only shuts out
    // signs and blanks: '007' gives 7, while '256' and '-1' are refused.
    if (value < 0 && !text.empty() && text.size() <= 3 && text.find_first_not_of("0123456789") == std::string::npos &&
        std::stoi(text) <= 255)
        value = std::stoi(text);
    if (value >= 0) {
        if (spec.Kind == TKeyKind::ByMark)
            options.*spec.ByMarkField = static_cast<hanzen::TClassMark>(value);
        else
            options.*spec.Field = static_cast<std::uint8_t>(value);
        return true;
    }
    error = "invalid value '" + text + "' for --" + spec.Flag + " (expected ";
    for (int i = 0; spec.Names[i] != nullptr; ++i) error += std::string(spec.Names[i]) + ", ";
    error += "or a number 0..255)";
    return false;
}

bool ParseSettingValue(const TOptionSpec& spec, const std::string& text, std::int32_t& value, std::string& error) {
    if (const int named = ValueOfName(spec, text); named >= 0) {
        value = named;
        return true;
    }
    // Leading blanks would pass the profile syntax but are surely a typing slip here.
    if (!text.empty() && text[0] != ' ') {
        if (const std::optional<std::int32_t> n = hanzen::library::ParseProfileInteger(text)) {
            value = *n;
            return true;
        }
    }
    error = "invalid value '" + text + "' for " + spec.Name + " (expected " + ValueNames(spec) +
            " or a number such as 2)";
    return false;
}

bool ParseTextValue(const TOptionSpec& spec, const std::string& text, std::string& chars, std::string& error) {
    chars = Utf8ToCp932(text);
    // A character that code page 932 lacks does not survive the trip there and back, so a
    // difference from the input reveals it. By then chars is already overwritten, even if the call
    // fails.
    if (Cp932ToUtf8(chars) != text) {
        error = std::string("'") + text + "' for " + spec.Name + " has characters code page 932 lacks";
        return false;
    }
    // The length is counted after conversion, in bytes, so a two-byte character counts twice.
    if (chars.find_first_of("\r\n") != std::string::npos || chars.size() > hanzen::library::kMaxValueLength) {
        error = std::string(spec.Name) + " takes one line of at most " +
                std::to_string(hanzen::library::kMaxValueLength) + " bytes in code page 932";
        return false;
    }
    return true;
}

std::string ValueNames(const TOptionSpec& spec) {
    if (spec.Kind == hanzen::library::TKeyKind::Text) return "TEXT";
    std::string names;
    for (int i = 0; spec.Names[i] != nullptr; ++i) names += (i ? "|" : "") + std::string(spec.Names[i]);
    return names;
}

bool ParseTabValue(const std::string& text, hanzen::TOptions& options, std::string& error) {
    // Four digits at most keep std::stoi in range before the comparison: '4096' passes, '4097'
    // does not, and '00008' is refused for its length. A refused value leaves options untouched.
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(text) > kMaxTab) {
        error = "invalid value '" + text + "' for --tab (expected a number 0.." + std::to_string(kMaxTab) + ")";
        return false;
    }
    options.Tab = hanzen::tbSpace;
    options.SpLen = std::stoi(text);
    return true;
}

const TOptionSpec* FindOptionSpec(const std::string& name) {
    // Iterates by reference so that the result points into kOptionSpecs itself, which OptionIndex
    // needs for its subtraction.
    for (const TOptionSpec& spec : kOptionSpecs) {
        if (EqualsIgnoreCase(name, spec.Flag) || EqualsIgnoreCase(name, spec.Name)) return &spec;
    }
    return nullptr;
}

}  // namespace hanzen::cli
