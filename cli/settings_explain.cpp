#include "cli/settings_explain.h"

#include <cstdio>
#include <string_view>
#include <vector>

#include "cli/cp932_text.h"
#include "cli/settings_words.h"

namespace hanzen::cli {

namespace {

std::string Quote(const std::string& s) { return "'" + s + "'"; }

std::string ValueText(const TSettingValue& v) {
    // a file's text is code page 932, the terminal's UTF-8
    return v.Source == TValueSource::File || v.Source == TValueSource::NotInteger ? Cp932ToUtf8(v.Text)
                                                                                    : std::to_string(v.Value);
}

// Key=text as the file or the command line has it (the key alone when it is
// missing), padded for the words.
std::string KeyColumn(const std::string& key, const TSettingValue& v) {
    std::string s = v.Source == TValueSource::Default ? key : key + "=" + ValueText(v);
    if (s.size() < 16) s.resize(16, ' ');
    return s + " ";
}


std::string FromText(const TSettingValue& v) {
    return v.Source == TValueSource::Preset || v.Source == TValueSource::Inline ? "(" + v.Text + ") " : "";
}

// The lines of one column: a line per key that is given, one for the keys
// that are missing.
std::string ColumnBody(const TColumnSettings& column) {
    std::string out, missing;
    const std::uint8_t kana = MeaningOf(1, column.Keys[1].Value).ActsAs;
    for (int k = 0; k < kKeyCount; ++k) {
        const TSettingValue& v = column.Keys[k];
        if (v.Source == TValueSource::Default) {
            missing += (missing.empty() ? "" : ", ") + std::string(kKeyNames[k]);
            continue;
        }
        const TKeyMeaning m = MeaningOf(k, v.Value);
        std::string words = FromText(v);
        if (v.Source == TValueSource::NotInteger)
            words += "no integer, so 0: ";
        else if (!m.Note.empty())
            words += m.Note + ": ";
        words += m.Words;
        if (*m.Example != '\0') words += std::string(" (") + m.Example + ")";
        if (k == 2 && m.ActsAs != 0 && kana != 3) words += "; no effect, as Kana is not 3";
        out += "    " + KeyColumn(kKeyNames[k], v) + words + "\n";
    }
    if (!missing.empty()) out += "    missing, so 0: " + missing + "\n";
    return out;
}

std::string ColumnRange(std::int32_t first, std::int32_t last) {
    if (first == last) return "Column " + std::to_string(first) + " [Col " + std::to_string(first) + "]";
    const char* joint = last == first + 1 ? " and " : " to ";
    return "Columns " + std::to_string(first) + joint + std::to_string(last) + " [Col " + std::to_string(first) + "]" +
           joint + "[Col " + std::to_string(last) + "]";
}

const char* OriginText(TColumnSettings::TOrigin origin) {
    switch (origin) {
    case TColumnSettings::TOrigin::Inline: return " (named only on the command line)";
    case TColumnSettings::TOrigin::AsCol0: return " (not named: a copy of [Col 0])";
    case TColumnSettings::TOrigin::File: break;
    }
    return "";
}

std::string ExplainSeparate(const TSettings& s) {
    const TSettingValue& v = s.Separate;
    const char* words = v.Value != 0 ? "fields are separated by commas" : "fields are separated by TABs";
    if (s.Base == TSettings::TBase::Library) return std::string("Separator: ") + words + " (no settings file)\n";
    std::string text;
    switch (v.Source) {
    case TValueSource::Default: text = "missing, so 1: "; break;
    case TValueSource::NotInteger: text = "no integer, so 1: "; break;
    default: text = FromText(v); break;
    }
    return KeyColumn("Separate", v) + text + words + "\n";
}

std::string ExplainColCount(const TSettings& s) {
    const TSettingValue& v = s.ColCount;
    const std::int32_t n = v.Value;
    std::string text;
    if (v.Source == TValueSource::Default) text = "missing, so 0: ";
    if (v.Source == TValueSource::NotInteger) text = "no integer, so 0: ";
    text += FromText(v);
    if (s.ColCountLimited) text += "taken as 65535, the most the library reads: ";
    if (n < 0)
        text += "no section is read, not even [Col 0]; every column takes a record of all 0s";
    else if (n == 0)
        text += "no column has a section of its own; [Col 0] serves every column";
    else
        text += (n == 1 ? std::string("column 1 has a section of its own")
                        : "columns 1 to " + std::to_string(n) + " have sections of their own") +
                "; [Col 0] serves column " + std::to_string(n + 1) + " onwards";
    if (s.Base == TSettings::TBase::Library) return "Columns: " + text + "\n";
    return KeyColumn("ColCount", v) + text + "\n";
}

// ASCII letters folded, as the profile reader compares names.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 0x20);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 0x20);
        if (x != y) return false;
    }
    return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// "Col k" as the library names it, k from 0 without leading zeros; -1 when
// the name is no such section.
long ColumnOfSection(std::string_view name) {
    if (name.size() < 5 || !SameName(name.substr(0, 4), "Col ")) return -1;
    const std::string_view digits = name.substr(4);
    if (digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string_view::npos) return -1;
    if (digits.size() > 1 && digits[0] == '0') return -1;
    return std::stol(std::string(digits));
}

struct TLine {
    std::string_view Text;
    int Number;
};

// The lines of a profile text, numbered as an editor does (CR LF is one
// line end), blanks trimmed.
std::vector<TLine> Lines(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    std::vector<TLine> lines;
    int number = 1;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= bytes.size(); ++i) {
        if (i < bytes.size() && bytes[i] != '\r' && bytes[i] != '\n') continue;
        lines.push_back({Trim(bytes.substr(start, i - start)), number++});
        if (i + 1 < bytes.size() && bytes[i] == '\r' && bytes[i + 1] == '\n') ++i;
        start = i + 1;
    }
    return lines;
}

}  // namespace

std::string ExplainSettings(const TSettings& s) {
    std::string out;
    switch (s.Base) {
    case TSettings::TBase::Library: out += "No settings file: the library's settings before any load.\n"; break;
    case TSettings::TBase::Empty: out += "Settings from the command line (over an empty settings file):\n"; break;
    case TSettings::TBase::File: out += "Settings file " + Quote(s.Path) + ":\n"; break;
    }
    out += "\n" + ExplainSeparate(s) + ExplainColCount(s) + "\n";

    // Columns 1..N, runs of alike columns as one, then the rest ([Col 0]).
    const std::int32_t count = s.ColCount.Value;
    std::int32_t first = 1;
    std::string pending;
    auto flush = [&](std::int32_t last) {
        if (!pending.empty()) out += ColumnRange(first, last) + pending;
    };
    for (std::int32_t k = 1; k <= count; ++k) {
        const TColumnSettings& column = s.Columns[static_cast<std::size_t>(k)];
        const std::string text = std::string(OriginText(column.Origin)) + ": " + ColumnSummary(column.Record()) +
                                 "\n" + ColumnBody(column);
        if (text != pending) {
            flush(k - 1);
            first = k;
            pending = text;
        }
    }
    flush(count);

    const TColumnSettings& rest = s.Columns[0];
    const std::string which = count < 0    ? "Every column (no section read)"
                              : count == 0 ? "Every column [Col 0]"
                                           : "Column " + std::to_string(count + 1) + " onwards [Col 0]";
    out += which + ": " + ColumnSummary(rest.Record()) + "\n";
    if (count >= 0) out += ColumnBody(rest);
    return out;
}

std::string ReviewSettingsText(const std::string& bytes, std::int32_t colCount) {
    static const char* const kCommonKeys[] = {"Separate", "ColCount", "Index"};
    struct TSeen {
        std::string_view Name;
        int Line;
    };
    std::vector<TSeen> sections;  // first line of each section name
    std::vector<TSeen> keys;      // of the current section
    std::string out;
    char line[64];
    bool inSection = false, readSection = false, common = false;
    for (const TLine& l : Lines(bytes)) {
        if (l.Text.empty() || l.Text[0] == ';') continue;
        std::snprintf(line, sizeof line, "line %d: ", l.Number);
        const std::size_t close = l.Text.rfind(']');
        if (l.Text[0] == '[' && close != std::string_view::npos) {
            const std::string_view name = Trim(l.Text.substr(1, close - 1));
            const std::string shown = "[" + Cp932ToUtf8(std::string(name)) + "]";
            inSection = true;
            keys.clear();
            bool repeated = false;
            for (const TSeen& seen : sections)
                if (SameName(seen.Name, name)) {
                    out += line + shown + " repeats the section of line " + std::to_string(seen.Line) +
                           "; only the first is read\n";
                    repeated = true;
                    break;
                }
            common = SameName(name, "Common");
            const long column = ColumnOfSection(name);
            readSection = !repeated && (common || (column >= 0 && column <= colCount));
            if (!repeated) sections.push_back({name, l.Number});
            if (repeated || readSection) continue;
            if (column >= 0)
                out += line + shown + " is not read: " +
                       (colCount < 0 ? "ColCount is negative, so no [Col] section is"
                                     : "ColCount is " + std::to_string(colCount)) +
                       "\n";
            else if (name.size() >= 3 && SameName(name.substr(0, 3), "Col"))
                out += line + shown + " is not read: column sections are named [Col 0], [Col 1], ... (\"Col\", a space, the number)\n";
            else
                out += line + shown + " is not a section the library reads\n";
            continue;
        }
        const std::size_t eq = l.Text.find('=');
        const std::string_view key = Trim(l.Text.substr(0, eq));
        const std::string shown = "'" + Cp932ToUtf8(std::string(key)) + "'";
        if (!inSection) {
            out += line + shown + " is outside any section and not read\n";
            continue;
        }
        if (!readSection) continue;
        bool known = false;
        if (common) {
            for (const char* name : kCommonKeys) known = known || SameName(key, name);
        } else {
            for (const char* name : kKeyNames) known = known || SameName(key, name);
        }
        bool repeated = false;
        for (const TSeen& seen : keys)
            if (SameName(seen.Name, key)) {
                if (known)
                    out += line + shown + " repeats line " + std::to_string(seen.Line) + "; only the first counts\n";
                repeated = true;
                break;
            }
        if (!repeated) keys.push_back({key, l.Number});
        if (!known) {
            out += line + shown + " is not a key the library reads (" +
                   (common ? std::string("Separate, ColCount") : std::string("Convert, Kana, ToHira, Hiragana, Space, Alphabet")) +
                   ")\n";
        } else if (!repeated && eq == std::string_view::npos) {
            out += line + shown + " has no '=', so it takes its default\n";
        }
    }
    return out;
}

}  // namespace hanzen::cli
