/*
 * Puts settings into words in two independent ways. ExplainSettings takes a filled TSettings and
 * appends, in order, the base it came from, the [Common] values and then the columns; its helpers
 * each return finished text, and they look at a value's Source to say whether it was given,
 * missing or no integer. ReviewSettingsText takes the raw bytes of a settings file instead and
 * walks them line by line, carrying the current section and the names seen so far from one line to
 * the next. The only thing it needs from the settings is the column count.
 */
#include "cli/settings_explain.h"

#include <cstdio>
#include <string_view>
#include <vector>

#include "cli/cp932_text.h"
#include "cli/settings_words.h"
#include "library/profile_reader.h"
#include "library/record_format.h"
#include "library/settings_keys.h"

namespace hanzen::cli {

namespace {

using namespace hanzen::library;

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Gives the part after the '=' in KeyColumn. The key matters only for Text keys, whose value is in
// Chars; without one the value is taken to be a number.
std::string ValueText(const TSettingValue& v, const TColumnKey* key) {
    // a file's text is code page 932, the terminal's UTF-8
    if (key != nullptr && key->Kind == TKeyKind::Text) return Cp932ToUtf8(v.Chars);
    // For Preset and Inline values Text names the option they came from, not the value, so those
    // print the number. A file's value prints as it was written, even when it is no integer.
    return v.Source == TValueSource::File || v.Source == TValueSource::NotInteger ? Cp932ToUtf8(v.Text)
                                                                                    : std::to_string(v.Value);
}

// Key=text as the file or the command line has it (the key alone when it is
// missing), padded for the words.
std::string KeyColumn(const std::string& key, const TSettingValue& v, const TColumnKey* columnKey = nullptr) {
    std::string s = v.Source == TValueSource::Default ? key : key + "=" + ValueText(v, columnKey);
    // a code page 932 character takes as many terminal columns as it has bytes
    const bool text = columnKey != nullptr && columnKey->Kind == TKeyKind::Text && v.Source != TValueSource::Default;
    // The width is counted from the bytes before conversion, since the UTF-8 form in s can have a
    // different length. For other values the length of s serves.
    const std::size_t width = text ? key.size() + 1 + v.Chars.size() : s.size();
    // A pair of 10 columns gets 6 blanks here and one more below, so its words start after 17
    // columns. A pair of 16 or more gets just the one blank, which keeps it apart from the words.
    if (width < 16) s.append(16 - width, ' ');
    return s + " ";
}


// Names the option behind a value, such as "(--all) ", with the blank that parts it from the next
// words. File, missing and non-integer values give an empty string, so callers can add the result
// without a test.
std::string FromText(const TSettingValue& v) {
    return v.Source == TValueSource::Preset || v.Source == TValueSource::Inline ? "(" + v.Text + ") " : "";
}

// The lines of one column: a line per key that is given, one for the keys
// that are missing.
std::string ColumnBody(const TColumnSettings& column) {
    std::string out, missing;
    // Worked out before the loop because the remark on ckToHira below depends on how the kana key
    // acts, not on the number written for it.
    const std::uint8_t kana = MeaningOf(ckKana, column.Keys[ckKana].Value).ActsAs;
    for (int k = 0; k < kColumnKeyCount; ++k) {
        const TColumnKey& key = kColumnKeys[k];
        // Keys[k] and kColumnKeys[k] describe the same key, so both must keep one order, with the
        // opt-in keys after ckAlphabet.
        const TSettingValue& v = column.Keys[k];
        // the opt-in keys go unmentioned when missing
        const bool optIn = k > ckAlphabet;
        if (v.Source == TValueSource::Default) {
            if (!optIn) missing += (missing.empty() ? "" : ", ") + std::string(key.Name);
            continue;
        }
        std::string words = FromText(v);
        if (key.Kind == TKeyKind::Text) {
            words += std::string(key.Words[0]) + (v.Chars.empty() ? " (none)" : "");
            out += "    " + KeyColumn(key.Name, v, &key) + words + "\n";
            continue;
        }
        const TKeyMeaning m = MeaningOf(k, v.Value);
        // A ByMark key that is no integer does not fall back to 0: TColumnSettings::Record leaves
        // it unset. It therefore needs its own words and must not reach the "so 0" text below.
        if (v.Source == TValueSource::NotInteger && key.Kind == TKeyKind::ByMark) {
            out += "    " + KeyColumn(key.Name, v) + "no integer, so " + kColumnKeys[ckAlphabet].Name + " decides\n";
            continue;
        }
        // ReadValue was given the default 0 for column keys, so m already describes 0 here. This
        // reason takes the place of the note, so a line has one or the other.
        if (v.Source == TValueSource::NotInteger)
            words += "no integer, so 0: ";
        else if (!m.Note.empty())
            words += m.Note + ": ";
        words += m.Words;
        if (*m.Example != '\0') words += std::string(" (") + m.Example + ")";
        // The remark appears only when the key would do something (ActsAs not 0) and the kana key
        // does not act as kHira.
        if (k == ckToHira && m.ActsAs != 0 && kana != kHira)
            words += std::string("; no effect, as ") + kColumnKeys[ckKana].Name + " is not 3";
        out += "    " + KeyColumn(kColumnKeys[k].Name, v) + words + "\n";
    }
    if (!missing.empty()) out += "    missing, so 0: " + missing + "\n";
    return out;
}

// Gives "Column 2 [Col 2]" for 2 and 2, "Columns 2 and 3 [Col 2] and [Col 3]" for 2 and 3, and
// "Columns 2 to 5 [Col 2] to [Col 5]" for 2 and 5.
std::string ColumnRange(std::int32_t first, std::int32_t last) {
    if (first == last) return "Column " + std::to_string(first) + " [Col " + std::to_string(first) + "]";
    const char* joint = last == first + 1 ? " and " : " to ";
    return "Columns " + std::to_string(first) + joint + std::to_string(last) + " [Col " + std::to_string(first) + "]" +
           joint + "[Col " + std::to_string(last) + "]";
}

// The text goes straight after ColumnRange's, hence the leading blank. A column from the file
// needs no remark and gives an empty string.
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
    // Without a file there is no key to show, so the line gets a plain label. The base matters for
    // the value too: LibraryDefaults starts at 0 (TABs), while a file lacking the key gives 1
    // (commas).
    if (s.Base == TSettings::TBase::Library) return std::string("Separator: ") + words + " (no settings file)\n";
    std::string text;
    switch (v.Source) {
    case TValueSource::Default: text = "missing, so 1: "; break;
    case TValueSource::NotInteger: text = "no integer, so 1: "; break;
    default: text = FromText(v); break;
    }
    return KeyColumn(kSeparateKey, v) + text + words + "\n";
}

std::string ExplainColCount(const TSettings& s) {
    const TSettingValue& v = s.ColCount;
    // The number after limiting and after the command line, so with 2 the text says that columns 1
    // to 2 have sections and [Col 0] serves column 3 onwards.
    const std::int32_t n = v.Value;
    std::string text;
    if (v.Source == TValueSource::Default) text = "missing, so 0: ";
    if (v.Source == TValueSource::NotInteger) text = "no integer, so 0: ";
    text += FromText(v);
    // FromProfile lowers Value but leaves Text alone, so the key column still shows the larger
    // number from the file and this explains the difference.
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
    return KeyColumn(kColCountKey, v) + text + "\n";
}

// [Common] Quote and Encoding: said only when the settings name them, as
// without them the library reads as it always has.
std::string ExplainRecordFormat(const TSettings& s) {
    std::string out;
    if (s.Quote.Source != TValueSource::Default) {
        const char* words = s.Quote.Value != 0 ? "quoted fields: a field in double quotes may hold the separator, "
                                                 "CR and LF; only its content converts"
                                               : "no quoting: every separator byte splits";
        out += KeyColumn(kQuoteKey, s.Quote) + (s.Quote.Source == TValueSource::NotInteger ? "no integer, so 0: " : "") +
               FromText(s.Quote) + words + "\n";
    }
    if (s.Encoding.Source != TValueSource::Default) {
        const std::int32_t e = s.Encoding.Value;
        std::string words = e == hanzen::library::kUtf8CodePage ? "the files are UTF-8 text (this file stays code page 932)"
                                                                : "the files are code page 932 text";
        // A value that is no integer counts as 0 and so gets this remark as well, after its "no
        // integer, so 0".
        if (e != hanzen::library::kUtf8CodePage && e != hanzen::library::kCp932CodePage)
            words += " (only 932 and 65001 are meant; any other value reads as 932)";
        out += KeyColumn(kEncodingKey, s.Encoding) +
               (s.Encoding.Source == TValueSource::NotInteger ? "no integer, so 0: " : "") + FromText(s.Encoding) +
               words + "\n";
    }
    return out;
}

// The names joined by ", ".
template <class Names>
std::string NameList(const Names& names) {
    std::string out;
    for (const char* name : names) out += (out.empty() ? "" : ", ") + std::string(name);
    return out;
}

}  // namespace

std::string ExplainSettings(const TSettings& s) {
    std::string out;
    switch (s.Base) {
    case TSettings::TBase::Library: out += "No settings file: the library's settings before any load.\n"; break;
    case TSettings::TBase::Empty: out += "Settings from the command line (over an empty settings file):\n"; break;
    case TSettings::TBase::File: out += "Settings file " + Quote(s.Path) + ":\n"; break;
    }
    out += "\n" + ExplainSeparate(s) + ExplainColCount(s) + ExplainRecordFormat(s) + "\n";

    // Columns 1..N, runs of alike columns as one, then the rest ([Col 0]).
    const std::int32_t count = s.ColCount.Value;
    // first and pending describe the run that is still open: pending is the text shared by columns
    // first to k - 1, and is empty only before the first column.
    std::int32_t first = 1;
    std::string pending;
    // Writes the open run, ending at last. With no column sections pending stays empty and nothing
    // is written, so the call after the loop is fine for a count of 0 or less.
    auto flush = [&](std::int32_t last) {
        if (!pending.empty()) out += ColumnRange(first, last) + pending;
    };
    for (std::int32_t k = 1; k <= count; ++k) {
        const TColumnSettings& column = s.Columns[static_cast<std::size_t>(k)];
        const std::string text = std::string(OriginText(column.Origin)) + ": " + ColumnSummary(column.Record()) +
                                 "\n" + ColumnBody(column);
        // The whole text is compared, origins included, so columns with equal values stay apart
        // when the values came from different places: --col 3-4 marks its values "(--col 3)" and
        // "(--col 4)". If only columns 2 to 4 of 5 are alike, k = 2 writes column 1, k = 5 writes
        // columns 2 to 4, and the last flush writes column 5.
        if (text != pending) {
            flush(k - 1);
            first = k;
            pending = text;
        }
    }
    flush(count);

    // Columns has to hold at least this entry, even for a negative count; OneColumn and
    // FromProfile both see to that.
    const TColumnSettings& rest = s.Columns[0];
    const std::string which = count < 0    ? "Every column (no section read)"
                              : count == 0 ? "Every column [Col 0]"
                                           : "Column " + std::to_string(count + 1) + " onwards [Col 0]";
    out += which + ": " + ColumnSummary(rest.Record()) + "\n";
    // With a negative count no key was read, so listing them all as missing would mislead; the
    // summary of the zero record is enough.
    if (count >= 0) out += ColumnBody(rest);
    return out;
}

std::string ReviewSettingsText(const std::string& bytes, std::int32_t colCount) {
    static const char* const kCommonKeys[] = {kSeparateKey, kColCountKey, kIndexKey, kQuoteKey, kEncodingKey};
    // the keys a remark on an unknown key suggests ([Common] Index is read but
    // does nothing)
    static const char* const kCommonKeysToUse[] = {kSeparateKey, kColCountKey, kQuoteKey, kEncodingKey};
    // the six keys every settings file knows, then the opt-in ones
    std::vector<const char*> columnKeys, optInKeys;
    // Splits at ckAlphabet, as ColumnBody does, so a new opt-in key must come after it in
    // kColumnKeys to be listed as one.
    for (int k = 0; k < kColumnKeyCount; ++k) (k <= ckAlphabet ? columnKeys : optInKeys).push_back(kColumnKeys[k].Name);
    struct TSeen {
        std::string_view Name;
        int Line;
    };
    // TSeen keeps views, not copies, so the names handed to the callback have to stay valid until
    // the walk ends.
    std::vector<TSeen> sections;  // first line of each section name
    std::vector<TSeen> keys;      // of the current section
    std::string out;
    char line[64];
    bool inSection = false, readSection = false, common = false;
    VisitProfileLines(bytes, [&](const TProfileLine& l) {
        std::snprintf(line, sizeof line, "line %d: ", l.Number);
        if (l.Kind == TProfileLine::TKind::Section) {
            const std::string_view name = l.Name;
            const std::string shown = "[" + Cp932ToUtf8(std::string(name)) + "]";
            inSection = true;
            // Repeated keys are looked for within one section; the same key in the next section is
            // no repeat.
            keys.clear();
            bool repeated = false;
            for (const TSeen& seen : sections)
                if (SameProfileName(seen.Name, name)) {
                    out += line + shown + " repeats the section of line " + std::to_string(seen.Line) +
                           "; only the first is read\n";
                    repeated = true;
                    break;
                }
            common = SameProfileName(name, kCommonSection);
            const long column = ColumnOfSectionName(name);
            // With colCount 2 the sections [Col 0] to [Col 2] are read and [Col 3] is not; with -1
            // not even [Col 0] passes. A negative column means that the name is no column section.
            readSection = !repeated && (common || (column >= 0 && column <= colCount));
            // Unread sections are recorded too, so that a later one of the same name is reported
            // with the line of the first.
            if (!repeated) sections.push_back({name, l.Number});
            if (repeated || readSection) return;
            if (column >= 0)
                out += line + shown + " is not read: " +
                       (colCount < 0 ? kColCountKey + std::string(" is negative, so no [Col] section is")
                                     : kColCountKey + std::string(" is ") + std::to_string(colCount)) +
                       "\n";
            else if (name.size() >= 3 && SameProfileName(name.substr(0, 3), "Col"))
                out += line + shown + " is not read: column sections are named [Col 0], [Col 1], ... (\"Col\", a space, the number)\n";
            else
                out += line + shown + " is not a section the library reads\n";
            return;
        }
        const std::string_view key = l.Name;
        const std::string shown = "'" + Cp932ToUtf8(std::string(key)) + "'";
        if (!inSection) {
            out += line + shown + " is outside any section and not read\n";
            return;
        }
        // The section has had its own remark by now, so its keys are passed over rather than each
        // reported again.
        if (!readSection) return;
        bool known = false;
        if (common) {
            // Index counts as known here, so it draws no remark as an unknown key, yet the list of
            // suggestions leaves it out.
            for (const char* name : kCommonKeys) known = known || SameProfileName(key, name);
        } else {
            known = FindColumnKey(key) != nullptr;
        }
        bool repeated = false;
        for (const TSeen& seen : keys)
            if (SameProfileName(seen.Name, key)) {
                // An unknown key gets the "not a key" remark below each time it occurs, so its
                // repeat is not mentioned as well.
                if (known)
                    out += line + shown + " repeats line " + std::to_string(seen.Line) + "; only the first counts\n";
                repeated = true;
                break;
            }
        if (!repeated) keys.push_back({key, l.Number});
        if (!known) {
            out += line + shown + " is not a key the library reads (" +
                   (common ? NameList(kCommonKeysToUse) : NameList(columnKeys) + "; opt-in " + NameList(optInKeys)) +
                   ")\n";
        } else if (!repeated && !l.Value) {
            out += line + shown + " has no '=', so it takes its default\n";
        } else if (!repeated && !(common && SameProfileName(key, kIndexKey)) && !ParseProfileInteger(*l.Value)) {
            // Index is read but changes nothing, whatever its value.
            const std::string name = Cp932ToUtf8(std::string(key));
            // Has to agree with the defaults that FromProfile hands to ReadValue: 1 for Separate,
            // 0 for the others.
            const std::string def = common && SameProfileName(key, kSeparateKey) ? "1" : "0";
            const bool comment = l.Value->find(';') != std::string_view::npos;
            out += std::string(line) + "'" + name + "=" + Cp932ToUtf8(std::string(*l.Value)) + "' has a value that is no integer" +
                   (comment ? " (a ';' comment must be a line of its own)" : "") + ", so " + name +
                   " takes its default " + def + "\n";
        }
    });
    return out;
}

}  // namespace hanzen::cli
