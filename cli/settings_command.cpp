// hanzen settings: what the library will do with a settings file, and the
// settings file equivalent to settings given on the command line.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/settings_explain.h"
#include "cli/settings_model.h"
#include "cli/tool_files.h"
#include "library/settings_keys.h"

namespace hanzen::cli {

namespace {

// Only the first part goes through a format, to insert the key name; the rest is written with
// fputs, where a percent sign would have no special meaning.
void PrintSettingsHelp(std::FILE* f) {
    std::fprintf(f,
        "Usage: hanzen settings [FILE] [SETTINGS OPTIONS] [--write OUT]\n"
        "\n"
        "Explains what the conversion does with the settings file FILE: the separator,\n"
        "%s and each column's options in words, noting keys that are missing,\n", hanzen::library::kColCountKey);
    std::fputs(
        "values that are no integer (and so take their default), values outside their\n"
        "enumerations and what they act as, and lines the library never reads.\n"
        "Settings options on top change the settings as hanzen convert would; --write\n"
        "writes the result as a settings file to hand to a host program.\n"
        "\n"
        "Options:\n"
        "  FILE, --settings FILE, --settings=FILE\n"
        "      the settings file to explain, or to start from\n"
        "      e.g. hanzen settings columns.ini\n",
        f);
    std::fputs(SettingsOptionsHelp("hanzen settings").c_str(), f);
    std::fputs(
        "    e.g. hanzen settings columns.ini --col 2:kana=full\n"
        "  --write OUT, --write=OUT\n"
        "      write the settings as an INI file (ASCII, CR LF line ends) instead of\n"
        "      explaining them; OUT '-' is standard output\n"
        "      e.g. hanzen settings --write columns.ini --all kana=full --col 1:alpha=half\n"
        "  -q, --quiet\n"
        "      no notices\n"
        "      e.g. hanzen settings --quiet maybe.ini\n"
        "  -h, --help\n"
        "      show this help\n"
        "      e.g. hanzen settings --help\n"
        "\n"
        "Exit status: 0 done, 2 usage error, 3 OUT cannot be written.\n",
        f);
}

// Adds the one option that is this command's own to the shared ones.
struct TSettingsArgs : TSharedArgs {
    std::string Write;
    // Kept apart from the name so that RunSettings can tell writing from explaining without
    // testing for an empty string.
    bool HasWrite = false;
};

// Reads the arguments from left to right and then checks how they combine. On false, error holds
// the message that RunSettings hands to UsageError.
bool ParseSettingsArgs(int argc, char** argv, TSettingsArgs& args, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string value;
        // A lone - or an empty argument is too short to be an option and is taken as the settings
        // file.
        if (arg.size() < 2 || arg[0] != '-') {
            if (args.HasSettings) {
                error = "too many arguments ('" + arg + "' after the settings file)";
                return false;
            }
            args.SetSettingsFile(arg, error);
        } else if (const TMatch m = TakeValue("--write", argc, argv, i, value); m != TMatch::No) {
            // An empty value, as in --write= with nothing after it, is refused just like a missing
            // one.
            if (m == TMatch::MissingValue || value.empty()) {
                error = "option '--write' needs a file (e.g. --write columns.ini)";
                return false;
            }
            args.Write = value;
            args.HasWrite = true;
        } else if (!TakeSharedOption(argc, argv, i, args, error)) {
            return false;
        }
    }
    // A request for help needs no valid combination, so it skips the checks below. Errors met
    // while reading the arguments are still reported first.
    if (args.Help) return true;
    // Checked after the loop so that the order of the two on the command line does not matter.
    if (args.Inline.Preset != nullptr && args.HasSettings) {
        error = "--preset and a settings file do not combine: a preset gives every column its settings";
        return false;
    }
    // --write alone is enough: with no file and no settings options, it writes out the library
    // defaults.
    if (!args.HasSettings && !args.HasWrite && !args.Inline.Any()) {
        error = "missing FILE (or settings options to explain)";
        return false;
    }
    return true;
}

// Returns false with a message in error on failure. An existing file is emptied as soon as it is
// opened, so a write that fails later does not keep the old content.
bool WriteFile(const std::string& path, const std::string& bytes, std::string& error) {
    if (path == kStandardStream) {
        std::fwrite(bytes.data(), 1, bytes.size(), stdout);
        if (std::fflush(stdout) == 0) return true;
        error = std::string("writing standard output: ") + std::strerror(errno);
        return false;
    }
    // Binary mode keeps the line ends exactly as ToIni made them.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const int code = errno;
    // Buffered bytes may reach the disk only on closing, so a full disk can first show here and
    // has to count as a failed write.
    if (f != nullptr && std::fclose(f) != 0) ok = false;
    if (!ok) error = "cannot write '" + path + "': " + std::strerror(f == nullptr ? code : errno);
    return ok;
}

// Returns the bytes unchanged, line ends included; a file that cannot be opened gives an empty
// string.
std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace

// Builds the settings from the file or a starting state, applies the command-line options on top,
// and then either writes or explains the result, not both.
int RunSettings(int argc, char** argv) {
    TSettingsArgs args;
    std::string error;
    if (!ParseSettingsArgs(argc, argv, args, error)) {
        return UsageError("settings", error);
    }
    if (args.Help) {
        PrintSettingsHelp(stdout);
        return kExitOk;
    }

    std::optional<TSettings> settings;
    if (args.HasSettings) {
        settings = TSettings::ReadFile(args.Settings);
        // A file that is not found is no error: the notice goes to standard error, the command
        // carries on and the exit status stays that of success.
        if (!settings && !args.Quiet)
            std::fprintf(stderr,
                         "hanzen settings: no settings file found at '%s'; hanzen convert would use %s\n",
                         args.Settings.c_str(),
                         args.Inline.Any() ? "the settings given on the command line alone"
                                           : "the defaults (fields split at TAB, nothing converted)");
    }
    const bool fromFile = settings.has_value();
    // Taken before Apply changes the settings, so the remarks below judge the file by its own
    // column count and not by one the options may have set.
    const std::int32_t fileColCount = fromFile ? settings->ColCount.Value : 0;
    // The two starting points match the two endings of the notice above: options given build on an
    // empty file, and without options the library's defaults stand.
    if (!settings) settings = args.Inline.Any() ? TSettings::EmptyFile() : TSettings::LibraryDefaults();
    settings->Apply(args.Inline);

    if (args.HasWrite) {
        // With --write no explanation is printed, so that with - as the target standard output
        // holds the INI text alone.
        if (!WriteFile(args.Write, settings->ToIni(), error)) {
            std::fprintf(stderr, "hanzen settings: %s\n", error.c_str());
            return kExitIoError;
        }
        return kExitOk;
    }
    std::string text = ExplainSettings(*settings);
    if (fromFile) {
        // The file is read a second time, as raw text, because remarks on its lines need the text
        // itself and not the settings parsed from it. Settings that came from options alone have
        // no such text and get no remarks.
        const std::string remarks = ReviewSettingsText(ReadWhole(args.Settings), fileColCount);
        if (!remarks.empty()) text += "\nRemarks on the file:\n" + remarks;
    }
    std::fputs(text.c_str(), stdout);
    return kExitOk;
}

}  // namespace hanzen::cli
