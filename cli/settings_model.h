// The settings a conversion runs with, built in layers:
//
//   1. a settings file, read as LoadSettings reads it; or, without one, an
//      empty settings file when anything below is given (comma, nothing
//      converted: the file's defaults), and the library's own state when
//      nothing is (TAB, nothing converted);
//   2. a preset, which sets all keys of every column;
//   3. --separator, --all (the [Col 0] record) and --col N (column N), which
//      change only the keys they name.
//
// The result keeps the library's meaning: ColCount grows to the highest
// --col N; a column named only on the command line starts with every key 0
// (or the preset's values); a column of the file not named keeps the file's
// values; and a column between the old ColCount and the new one that is not
// named takes a copy of [Col 0], since it had no settings of its own before.
//
// Each value remembers where it came from, so that `hanzen settings` can say
// so, and the whole can be installed into the library or written as INI.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "library/settings.h"
#include "library/settings_keys.h"

namespace hanzen::library {
class TProfile;
}

namespace hanzen::cli {

struct TPreset;

enum class TValueSource {
    Default,     // no such key (or no value): the default applies
    File,        // read from the settings file
    NotInteger,  // the file's text is no integer: the default applies
    Preset,      // set by --preset
    Inline,      // set by --separator, --all or --col
};

struct TSettingValue {
    std::int32_t Value = 0;
    TValueSource Source = TValueSource::Default;
    // File, NotInteger: the text in the file; Preset, Inline: the option
    // that set it ("--preset bank", "--col 3").
    std::string Text;
    // A text key (Keep): its characters, code page 932.
    std::string Chars;
};

struct TColumnSettings {
    enum class TOrigin {
        File,    // a section the file has (or would have: its keys missing)
        Inline,  // named only on the command line
        AsCol0,  // between the old and the new ColCount, not named: [Col 0]'s copy
    };
    TOrigin Origin = TOrigin::File;
    // By TColumnKeyId (library/settings_keys.h).
    TSettingValue Keys[hanzen::library::kColumnKeyCount];

    hanzen::library::TColSetting Record() const;
};

// One KEY=VALUE of --all or --col, the key as its position.
struct TAssignment {
    int Key;
    std::int32_t Value;
    std::string Chars;  // a text key's characters, code page 932
};

// What the command line says about the settings.
struct TInlineSettings {
    const TPreset* Preset = nullptr;
    std::optional<std::int32_t> Separate;  // 1 comma, 0 TAB
    std::optional<std::int32_t> Quote;     // --quoted: 1
    std::optional<std::int32_t> Encoding;  // --encoding: 932 or 65001
    std::vector<TAssignment> All;
    std::map<std::int32_t, std::vector<TAssignment>> Columns;  // column from 1

    bool Any() const { return Preset || Separate || Quote || Encoding || !All.empty() || !Columns.empty(); }
};

// The highest column --col may name: LoadSettings takes a larger ColCount
// as this one.
constexpr std::int32_t kMaxColumn = hanzen::library::kMaxColCount;

// "kana=full,alpha=half": appended to out; false with a message when a key or
// value is unknown. A text key takes UTF-8 text, up to the next comma.
bool ParseAssignments(const std::string& text, std::vector<TAssignment>& out, std::string& error);
// "3:kana=full" or "2-4:kana=full,space=half" into settings.Columns.
bool ParseColumnOption(const std::string& text, TInlineSettings& settings, std::string& error);
// "comma" or "tab".
bool ParseSeparator(const std::string& text, std::int32_t& separate, std::string& error);

struct TSettings {
    enum class TBase {
        Library,  // no file loaded: the library's state in a fresh process
        Empty,    // an empty settings file
        File,
    };
    TBase Base = TBase::Library;
    std::string Path;  // TBase::File
    TSettingValue Separate;
    TSettingValue Quote;     // [Common] Quote: quoted fields when not 0
    TSettingValue Encoding;  // [Common] Encoding: 65001 UTF-8, else code page 932
    TSettingValue ColCount;  // as the library stores it (at most 65535)
    bool ColCountLimited = false;  // the file asked for more than 65535
    // [Col 0] to [Col ColCount]; only [Col 0] when ColCount is negative,
    // which reads no section and leaves the record all 0.
    std::vector<TColumnSettings> Columns;

    static TSettings LibraryDefaults();
    static TSettings EmptyFile();
    // The file read as LoadSettings reads it; nullopt when LoadSettings
    // would change nothing (no file there, a folder, unreadable).
    static std::optional<TSettings> ReadFile(const std::string& path);
    // The same for a settings file's bytes already parsed; Path stays empty.
    static TSettings FromProfile(const hanzen::library::TProfile& profile);

    // Puts the command-line layers on top (nothing when inline.Any() is false).
    void Apply(const TInlineSettings& inline_);

    // Sets the library-wide Separate, ColCount and ColSettings to these.
    void Install() const;

    // An equivalent settings file: ASCII only, lines ended by CR LF, every
    // section from [Col 0] to [Col ColCount] with its non-zero keys, and a
    // comment in words above each.
    std::string ToIni() const;
};

}  // namespace hanzen::cli
