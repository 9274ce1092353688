/*
 * Builds the settings, changes them by command-line options and passes them on. A TSettings starts
 * from the library's defaults, an empty file or a profile; ParseAssignments, ParseColumnOption and
 * ParseSeparator turn option text into values for a TInlineSettings, which Apply then lays over
 * it. After that Install copies the result into the library's globals and ToIni writes it as a
 * settings file. Columns[0] is [Col 0], which serves the columns past ColCount, and Columns has an
 * entry for each number up to ColCount; code here indexes it on that understanding. Each value
 * keeps its Source and Text, so that its origin can be explained later.
 */
#include "cli/settings_model.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "cli/cp932_text.h"
#include "cli/option_values.h"
#include "cli/presets.h"
#include "cli/settings_words.h"
#include "library/profile_reader.h"

namespace hanzen::cli {

namespace {

using namespace hanzen::library;

// A line end cannot be part of a value, so this default tells a missing key
// from every text a file can hold.
constexpr const char* kNoValue = "\n";

// A read of the profile as the library's integer read does it, keeping the
// text.
TSettingValue ReadValue(const TProfile& profile, const std::string& section, const char* key,
                        std::int32_t def) {
    // Source is left as a new TSettingValue has it when the key is missing, and that is how the
    // rest of the code tells a default from a value that was given.
    TSettingValue v;
    v.Value = def;
    const std::string text = profile.ReadString(section, key, kNoValue);
    if (text == kNoValue) return v;
    v.Text = text;
    if (const std::optional<std::int32_t> n = ParseProfileInteger(text)) {
        v.Value = *n;
        v.Source = TValueSource::File;
    } else {
        // Value keeps def while Text keeps what the file said. With Separate=yes that is Value 1
        // and Text "yes", so the explanation can show both.
        v.Source = TValueSource::NotInteger;
    }
    return v;
}

// For Preset and Inline values text names the option, not the value; FromText prints it in
// brackets.
TSettingValue Set(std::int32_t value, TValueSource source, std::string text) {
    TSettingValue v;
    v.Value = value;
    v.Source = source;
    v.Text = std::move(text);
    return v;
}

// The value of a KEY=VALUE from the option from.
TSettingValue Assigned(const TAssignment& a, const std::string& from) {
    // Both Value and Chars are carried over, whatever the kind of key; Record later picks the one
    // that the kind calls for.
    TSettingValue v = Set(a.Value, TValueSource::Inline, from);
    v.Chars = a.Chars;
    return v;
}

bool ParseColumnNumber(const std::string& text, std::int32_t& n) {
    // At most five digits keeps atoi well within range, and digits alone rule out signs and
    // blanks, so "-1", "+3" and " 3" fail. Leading zeros pass: "007" is 7.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    n = std::atoi(text.c_str());
    // 0 is refused because [Col 0] is set by --all. n may have been changed even when the result
    // is false.
    return n >= 1 && n <= kMaxColumn;
}

std::string Ordinal(std::int32_t n) {
    // The test for 11 to 13 must come first: 12 and 112 take "th" although they end in 2, while 22
    // takes "nd".
    const char* suffix = (n % 100 >= 11 && n % 100 <= 13) ? "th"
                         : n % 10 == 1                    ? "st"
                         : n % 10 == 2                    ? "nd"
                         : n % 10 == 3                    ? "rd"
                                                          : "th";
    return std::to_string(n) + suffix;
}

}  // namespace

TColSetting TColumnSettings::Record() const {
    TColSetting s;
    for (int k = 0; k < kColumnKeyCount; ++k) {
        const TColumnKey& key = kColumnKeys[k];
        const TSettingValue& v = Keys[k];
        if (key.Kind == TKeyKind::Text) {
            s.*key.TextSetting = v.Chars;
        } else {
            // An Enumeration key goes in even when missing, with its 0. A ByMark key goes in only
            // when it was given as an integer, so that a given 0 stays distinct from an unset key.
            const bool given = v.Source != TValueSource::Default && v.Source != TValueSource::NotInteger;
            SetInteger(s, key, given || key.Kind == TKeyKind::Enumeration ? std::optional<std::int32_t>(v.Value)
                                                                            : std::nullopt);
        }
    }
    return s;
}

namespace {

// The value a settings record gives the key, from source (nothing for a key
// the record lacks).
TSettingValue ValueOf(const TColSetting& setting, const TColumnKey& key, TValueSource source, const std::string& from) {
    // The way back from Record. A key that the record lacks, or a Text key without characters,
    // returns with its Source untouched and so shows as missing rather than as set by the preset.
    TSettingValue v;
    if (key.Kind == TKeyKind::Text) {
        v.Chars = setting.*key.TextSetting;
        if (v.Chars.empty()) return v;
    } else if (const std::optional<std::int32_t> n = IntegerOf(setting, key)) {
        v.Value = *n;
    } else {
        return v;
    }
    v.Source = source;
    v.Text = from;
    return v;
}

}  // namespace

// Splits at commas first and then at the first '=' of each item, so a value may hold a '=' but not
// a plain comma. On failure out keeps the pairs read before the bad one, so callers should drop it
// then.
bool ParseAssignments(const std::string& text, std::vector<TAssignment>& out, std::string& error) {
    if (text.empty()) {
        error = "no KEY=VALUE given";
        return false;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const std::size_t eq = item.find('=');
        // A comma at the end leaves an empty item, which fails here: "kana=full," is refused.
        if (eq == std::string::npos) {
            error = "'" + item + "' is no KEY=VALUE (e.g. kana=full)";
            return false;
        }
        const std::string key = item.substr(0, eq);
        const TOptionSpec* spec = FindOptionSpec(key);
        if (spec == nullptr) {
            error = "unknown key '" + key + "' (expected one of";
            for (const TOptionSpec& s : kOptionSpecs) error += std::string(" ") + s.Name + "/" + s.Flag;
            error += ")";
            return false;
        }
        // The index is used by Apply on Keys, so OptionIndex has to count in the order of
        // kColumnKeys.
        TAssignment a{OptionIndex(*spec), 0, {}};
        const std::string value = item.substr(eq + 1);
        if (spec->Kind == TKeyKind::Text ? !ParseTextValue(*spec, value, a.Chars, error)
                                         : !ParseSettingValue(*spec, value, a.Value, error))
            return false;
        out.push_back(a);
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

bool ParseColumnOption(const std::string& text, TInlineSettings& settings, std::string& error) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) {
        error = "'" + text + "' is no N:KEY=VALUE,... (e.g. 3:kana=full)";
        return false;
    }
    const std::string columns = text.substr(0, colon);
    const std::size_t dash = columns.find('-');
    std::int32_t first = 0, last = 0;
    // The comma expression sets last for a lone N, so "3" becomes 3 to 3. "3-5-7" fails because
    // the part after the first dash, "5-7", is not all digits, and "5-3" fails the last test.
    const bool ok = dash == std::string::npos
                        ? ParseColumnNumber(columns, first) && (last = first, true)
                        : ParseColumnNumber(columns.substr(0, dash), first) &&
                              ParseColumnNumber(columns.substr(dash + 1), last) && first <= last;
    if (!ok) {
        error = "'" + columns + "' is no column: columns count from 1 to " + std::to_string(kMaxColumn) +
                ", as N or N-M (--all sets every other column)";
        return false;
    }
    // Parsed into a list of its own so that a bad item leaves settings unchanged.
    std::vector<TAssignment> assignments;
    if (!ParseAssignments(text.substr(colon + 1), assignments, error)) return false;
    for (std::int32_t n = first; n <= last; ++n) {
        std::vector<TAssignment>& column = settings.Columns[n];
        // Appending keeps the order of the options, and Apply goes through the list in that order,
        // so the later of two values for one key wins.
        column.insert(column.end(), assignments.begin(), assignments.end());
    }
    return true;
}

bool ParseSeparator(const std::string& text, std::int32_t& separate, std::string& error) {
    std::string lower = text;
    // The unsigned char matters: tolower is undefined for negative values, which a plain char can
    // give for bytes above 127. The error below quotes the text as typed.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // the value of [Common] Separate that each name stands for
    for (const auto& [name, value] : {std::pair<const char*, std::int32_t>{"tab", 0}, {"comma", 1}}) {
        if (lower != name) continue;
        separate = value;
        return true;
    }
    error = "invalid separator '" + text + "' (expected comma or tab)";
    return false;
}

namespace {

// Settings without sections: every column takes [Col 0], all keys 0.
TSettings OneColumn(TSettings::TBase base, std::int32_t separate) {
    // Only Separate.Value is set, not its Source, so the number counts as a default and is
    // explained as such.
    TSettings s;
    s.Base = base;
    s.Separate.Value = separate;
    s.Columns.resize(1);
    return s;
}

}  // namespace

// Starts with TABs (0), unlike the two other bases, which use commas unless told otherwise.
TSettings TSettings::LibraryDefaults() { return OneColumn(TBase::Library, 0); }

// 1 is also the default that FromProfile uses for a missing Separate, so an empty file and no keys
// come to the same.
TSettings TSettings::EmptyFile() { return OneColumn(TBase::Empty, 1); }

std::optional<TSettings> TSettings::ReadFile(const std::string& path) {
    const std::optional<TProfile> profile = TProfile::ReadFile(path);
    if (!profile) return std::nullopt;
    TSettings s = FromProfile(*profile);
    s.Path = path;
    return s;
}

TSettings TSettings::FromProfile(const hanzen::library::TProfile& profile) {
    TSettings s;
    s.Base = TBase::File;
    s.Separate = ReadValue(profile, kCommonSection, kSeparateKey, 1);
    s.ColCount = ReadValue(profile, kCommonSection, kColCountKey, 0);
    s.Quote = ReadValue(profile, kCommonSection, kQuoteKey, 0);
    s.Encoding = ReadValue(profile, kCommonSection, kEncodingKey, 0);
    // Limited before Columns is sized, so a huge number in the file cannot ask for more than
    // kMaxColumn + 1 entries. Text still has the file's number.
    if (s.ColCount.Value > kMaxColumn) {
        s.ColCount.Value = kMaxColumn;
        s.ColCountLimited = true;
    }
    if (s.ColCount.Value < 0) {
        s.Columns.resize(1);  // no section is read; the record stays 0
        return s;
    }
    // One more than the count, as [Col 0] is there besides the numbered columns: ColCount=2 gives
    // entries 0, 1 and 2.
    s.Columns.resize(static_cast<std::size_t>(s.ColCount.Value) + 1);
    for (std::int32_t k = 0; k <= s.ColCount.Value; ++k) {
        const std::string section = ColumnSectionName(k);
        for (int key = 0; key < kColumnKeyCount; ++key) {
            TSettingValue& v = s.Columns[static_cast<std::size_t>(k)].Keys[key];
            v = ReadValue(profile, section, kColumnKeys[key].Name, 0);
            if (kColumnKeys[key].Kind != TKeyKind::Text) continue;
            // any text is a value
            if (v.Source == TValueSource::NotInteger) v.Source = TValueSource::File;
            v.Value = 0;
            v.Chars = v.Text;
        }
    }
    return s;
}

// The order of the steps decides what wins: the preset replaces what the file said, --all then
// changes [Col 0], new columns are made from the result, and the --col values go on last.
void TSettings::Apply(const TInlineSettings& in) {
    if (!in.Any()) return;
    // A negative ColCount gives every column [Col 0]'s record, as 0 does.
    if (ColCount.Value < 0)
        ColCount = Set(0, TValueSource::Inline, ColCount.Text + " read no section; taken as 0");

    // The preset's values, or all keys 0.
    TColumnSettings base;
    base.Origin = TColumnSettings::TOrigin::Inline;
    if (in.Preset != nullptr) {
        const std::string from = std::string("--preset ") + in.Preset->Name;
        for (int k = 0; k < kColumnKeyCount; ++k)
            base.Keys[k] = ValueOf(in.Preset->Setting, kColumnKeys[k], TValueSource::Preset, from);
        // All keys are replaced, including those the preset lacks, so nothing of a file's column
        // values remains under a preset.
        for (TColumnSettings& column : Columns)
            for (int k = 0; k < kColumnKeyCount; ++k) column.Keys[k] = base.Keys[k];
    }
    if (in.Separate) Separate = Set(*in.Separate, TValueSource::Inline, "--separator");
    if (in.Quote) Quote = Set(*in.Quote, TValueSource::Inline, "--quoted");
    if (in.Encoding) Encoding = Set(*in.Encoding, TValueSource::Inline, "--encoding");
    // Has to come before columns are added, because the unnamed ones are copied from Columns[0]
    // and should carry these values too.
    for (const TAssignment& a : in.All) Columns[0].Keys[a.Key] = Assigned(a, "--all");

    // Takes the last entry as the greatest column number, which relies on in.Columns being ordered
    // by number.
    const std::int32_t highest = in.Columns.empty() ? 0 : in.Columns.rbegin()->first;
    // With ColCount 1 and --col 4, columns 2 and 3 become copies of [Col 0], column 4 starts from
    // base, and ColCount becomes 4. A column named here starts without the --all values, which
    // belong to [Col 0].
    if (highest > ColCount.Value) {
        for (std::int32_t n = ColCount.Value + 1; n <= highest; ++n) {
            if (in.Columns.count(n) != 0) {
                Columns.push_back(base);
            } else {
                // it had [Col 0] before ColCount reached it
                Columns.push_back(Columns[0]);
                Columns.back().Origin = TColumnSettings::TOrigin::AsCol0;
            }
        }
        ColCount = Set(highest, TValueSource::Inline, "--col " + std::to_string(highest));
    }
    for (const auto& [n, assignments] : in.Columns) {
        const std::string from = "--col " + std::to_string(n);
        // ColCount is now at least the highest number named, so the index is within Columns.
        for (const TAssignment& a : assignments) Columns[static_cast<std::size_t>(n)].Keys[a.Key] = Assigned(a, from);
    }
}

void TSettings::Install() const {
    // The members have the same names as the library's globals and hide them here, hence the full
    // names.
    hanzen::library::Separate = Separate.Value;
    hanzen::library::Quote = Quote.Value;
    hanzen::library::Encoding = Encoding.Value;
    hanzen::library::ColCount = ColCount.Value;
    // The vector only grows, so entries past Columns.size() keep what an earlier Install left in
    // them.
    if (hanzen::library::ColSettings.size() < Columns.size()) hanzen::library::ColSettings.resize(Columns.size());
    for (std::size_t k = 0; k < Columns.size(); ++k) hanzen::library::ColSettings[k] = Columns[k].Record();
}

std::string TSettings::ToIni() const {
    std::string out;
    auto line = [&out](const std::string& text) { out += text + "\r\n"; };
    // A negative count is written as 0, which acts the same: one section, [Col 0], whose keys are
    // all 0.
    const std::int32_t count = std::max(ColCount.Value, 0);
    line("; written by hanzen settings --write");
    line(std::string("[") + kCommonSection + "]");
    // Written even when 0, because a file without the key reads as 1. Any other value but 0
    // becomes 1; Quote and Encoding can be left out at 0, as that is their default.
    line(std::string(kSeparateKey) + "=" + (Separate.Value != 0 ? "1" : "0"));
    line(std::string(kColCountKey) + "=" + std::to_string(count));
    if (Quote.Value != 0) line(std::string(kQuoteKey) + "=1");
    if (Encoding.Value != 0) line(std::string(kEncodingKey) + "=" + std::to_string(Encoding.Value));
    // [Col 0] comes first although it serves the last columns; with a count of 2 its remark reads
    // "every column after the 2nd".
    for (std::int32_t k = 0; k <= count; ++k) {
        const TColumnSettings& column = Columns[static_cast<std::size_t>(k)];
        line("");
        const std::string which = k != 0     ? "column " + std::to_string(k)
                                  : count == 0 ? std::string("every column")
                                               : "every column after the " + Ordinal(count);
        line("; " + which + ": " + ColumnSummary(column.Record()));
        line("[" + ColumnSectionName(k) + "]");
        const TColSetting record = column.Record();
        for (const TColumnKey& key : kColumnKeys) {
            const std::string name = key.Name;
            if (key.Kind == TKeyKind::Text) {
                // quoted, so that blanks at its ends stay (the quotes are not part of the value)
                const std::string& chars = record.*key.TextSetting;
                // An empty text is left out, since a missing key reads back as empty too.
                if (!chars.empty()) line(name + "=\"" + chars + "\"");
            } else if (const std::optional<std::int32_t> v = IntegerOf(record, key)) {
                // an opt-in key is written when given, 0 included; the others when not 0
                if (*v != 0 || key.Kind == TKeyKind::ByMark) line(name + "=" + std::to_string(*v));
            }
        }
    }
    return out;
}

}  // namespace hanzen::cli
