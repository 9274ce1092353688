/*
 * Recognises one command-line option at a time and builds the help text that describes the
 * options. TakeSharedOption tries help, quiet and the settings file first, then hands the argument
 * to TakeSettingsOption, which walks a table of names; both read values through TakeValue. The
 * index i moves only when a value is an argument of its own, and then rests on that value, so the
 * caller's loop steps past it. Problems travel in the error string, which has to be empty when an
 * option is tried.
 */
#include "cli/arguments.h"

#include <cctype>
#include <cstring>
#include <string>

#include "cli/option_values.h"
#include "cli/presets.h"
#include "library/record_format.h"

namespace hanzen::cli {

namespace {

// text and blanks after it up to width bytes, at least one.
std::string Padded(const std::string& text, std::size_t width) {
    // Text as long as width or longer still gets one blank, so that neighbouring columns never
    // touch: at width 9, "kana" gets five blanks.
    return text + std::string(text.size() < width ? width - text.size() : 1, ' ');
}

}  // namespace

TMatch TakeValue(const char* name, int argc, char** argv, int& i, std::string& value) {
    const std::size_t length = std::strlen(name);
    const char* arg = argv[i];
    // A match here also proves that arg has at least length bytes, so reading arg[length] below
    // stays inside the string.
    if (std::strncmp(arg, name, length) != 0) return TMatch::No;
    if (arg[length] == '=') {
        // "--col=" is a match with an empty value, not a missing one; judging an empty value is
        // left to the caller.
        value = arg + length + 1;
        return TMatch::Yes;
    }
    // A longer word that merely begins with the name is another option: "--colour" is not "--col".
    if (arg[length] != '\0') return TMatch::No;
    if (i + 1 >= argc) return TMatch::MissingValue;
    // The next argument is taken whatever it looks like, so "--col --quoted" makes "--quoted" the
    // value.
    value = argv[++i];
    return TMatch::Yes;
}

// True means only that the option was recognised; a bad value also returns true, with error set.
// Callers have to look at both.
bool TakeSettingsOption(int argc, char** argv, int& i, TInlineSettings& settings, std::string& error) {
    if (std::string(argv[i]) == "--quoted") {
        settings.Quote = 1;
        return true;
    }
    struct TOption {
        const char* Name;
        const char* Example;
    };
    static const TOption kOptions[] = {
        {"--preset", "--preset bank"},
        {"--separator", "--separator=tab"},
        {"--all", "--all kana=full,alpha=half"},
        {"--col", "--col 3:kana=full"},
        {"--encoding", "--encoding=utf-8"},
    };
    for (const TOption& option : kOptions) {
        std::string value;
        const TMatch match = TakeValue(option.Name, argc, argv, i, value);
        if (match == TMatch::No) continue;
        if (match == TMatch::MissingValue) {
            error = std::string("option '") + option.Name + "' needs a value (e.g. " + option.Example + ")";
            return true;
        }
        const std::string name = option.Name;
        if (name == "--preset") {
            settings.Preset = FindPreset(value);
            if (settings.Preset == nullptr) error = "unknown preset '" + value + "' (expected " + PresetNames() + ")";
        } else if (name == "--separator") {
            std::int32_t separate = 0;
            // Parsed into a local first, so a refused value leaves settings.Separate as it was.
            if (ParseSeparator(value, separate, error)) settings.Separate = separate;
        } else if (name == "--encoding") {
            std::string lower = value;
            // The cast to unsigned char is needed because std::tolower is undefined for negative
            // values, which bytes from 0x80 up have where char is signed. Only the copy is
            // lowered, so the message quotes the value as typed.
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (lower == "cp932") settings.Encoding = hanzen::library::kCp932CodePage;
            else if (lower == "utf-8" || lower == "utf8") settings.Encoding = hanzen::library::kUtf8CodePage;
            else error = "invalid value '" + value + "' for --encoding (expected cp932 or utf-8)";
        } else if (name == "--all") {
            if (!ParseAssignments(value, settings.All, error)) error = "--all: " + error;
        } else if (!ParseColumnOption(value, settings, error)) {
            // The last branch takes whatever name is left, which is "--col" now. A new row in
            // kOptions needs a branch of its own above, or its value would be parsed as a column
            // option.
            error = "--col: " + error;
        }
        return true;
    }
    return false;
}

// HasSettings, not an empty Settings, tells whether a file was named, so "--settings=" counts as
// one too. A second file leaves the first in place.
bool TSharedArgs::SetSettingsFile(const std::string& path, std::string& error) {
    if (HasSettings) {
        error = "two settings files given ('" + path + "' and '" + Settings + "')";
        return false;
    }
    Settings = path;
    HasSettings = true;
    return true;
}

bool TakeSharedOption(int argc, char** argv, int& i, TSharedArgs& args, std::string& error) {
    const std::string arg = argv[i];
    std::string value;
    if (arg == "-h" || arg == "--help") {
        args.Help = true;
    } else if (arg == "-q" || arg == "--quiet") {
        args.Quiet = true;
    } else if (const TMatch m = TakeValue("--settings", argc, argv, i, value); m != TMatch::No) {
        if (m == TMatch::MissingValue)
            error = "option '--settings' needs a file";
        else
            args.SetSettingsFile(value, error);
    } else if (!TakeSettingsOption(argc, argv, i, args.Inline, error)) {
        error = "unknown option '" + arg + "'";
    }
    // The one place where failure is decided: the branches above only set error, and
    // SetSettingsFile's own result is not used. Text left in error by an earlier call would make a
    // good option fail.
    return error.empty();
}

std::string SettingsFileKeys() {
    using namespace hanzen::library;
    std::string text = "[" + std::string(kCommonSection) + "] " + kSeparateKey + ", " + kColCountKey + "; [Col N]";
    // The first key follows "[Col N]" after a blank, the later ones after a comma.
    const char* joint = " ";
    for (const TColumnKey& key : kColumnKeys) {
        text += joint + std::string(key.Name);
        joint = ", ";
    }
    return text;
}

std::string WrapHelp(const std::string& indent, const std::string& text) {
    constexpr std::size_t kWidth = 78;
    std::string out, line = indent;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        // A line holding only the indent takes the next word whatever its length, so a word too
        // long for the width gets an overlong line instead of an empty one before it. With 70
        // bytes in the line, a 7-byte word still fits (70 + 1 + 7 = 78) and an 8-byte word wraps.
        if (line.size() > indent.size() && line.size() + 1 + word.size() > kWidth) {
            out += line + "\n";
            line = indent;
        }
        line += (line.size() > indent.size() ? " " : "") + word;
        start = end + 1;
    }
    // The loop writes a line only when the next word overflows it, so the last one is added here;
    // empty text gives the indent alone.
    return out + line + "\n";
}

std::string SettingsOptionsHelp(const std::string& command) {
    const std::string common = "[" + std::string(hanzen::library::kCommonSection) + "] ";
    std::string text =
    "  --preset NAME\n"
    "      start every column from a preset: bank, widen or narrow ('hanzen presets'\n"
    "      shows what each does); --separator, --all and --col change it further\n"
    "      e.g. --preset bank --col 1:alpha=half\n"
    "  --separator=comma|tab\n"
    "      the field separator (" + common + hanzen::library::kSeparateKey + "=1 or 0); comma unless a settings\n"
    "      file says otherwise\n"
    "      e.g. --separator=tab --all kana=full\n"
    "  --quoted\n"
    "      quoted fields (" + common + hanzen::library::kQuoteKey +
    "=1): a field in double quotes may hold the\n"
    "      separator, CR and LF; only its content converts\n"
    "      e.g. --quoted --col 2:kana=full\n"
    "  --encoding=cp932|utf-8\n"
    "      the text of the files (" + common + hanzen::library::kEncodingKey + "=932 or 65001); code page 932\n"
    "      unless a settings file says otherwise\n"
    "      e.g. --encoding=utf-8 --all kana=full\n"
    "  --all KEY=VALUE,...\n"
    "      the settings of every column that has none of its own ([Col 0])\n"
    "      e.g. --all kana=full,alpha=half\n"
    "  --col N:KEY=VALUE,...\n"
    "      the settings of column N (from 1) or of columns N-M ([Col N]); keys not\n"
    "      named keep the settings file's values, or are 0 for a column the file lacks\n"
    "      e.g. --col 3:kana=full --col 4-5:alpha=half,space=half\n"
    "    KEY is a settings key or the hanzen text option of the same meaning, and\n"
    "    VALUE a value name or a number (as in a settings file, 258 or 0x102 too):\n";
    for (const TOptionSpec& spec : kOptionSpecs)
        text += "      " + Padded(spec.Name, 9) + Padded(spec.Flag, 9) + Padded(ValueNames(spec), 20) + spec.Summary + "\n";
    // Runs after the table rows are added, so an example in a summary gets the command too. The
    // search goes on 5 bytes further, past the "e.g. " just handled, or it would find the same one
    // for ever; command itself must therefore not contain "e.g. ".
    for (std::size_t at = text.find("e.g. "); at != std::string::npos; at = text.find("e.g. ", at + 5))
        text.insert(at + 5, command + " ");
    return text;
}

}  // namespace hanzen::cli
