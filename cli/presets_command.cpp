// hanzen presets: the presets, what each does, and an example line before
// and after, converted on the spot through the record conversion.
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "cli/cp932_text.h"
#include "cli/option_values.h"
#include "cli/presets.h"
#include "cli/settings_model.h"
#include "library/record.h"
#include "library/settings.h"

namespace hanzen::cli {

namespace {

// Written to the stream given; RunPresets passes stdout, since help that was asked for is a result
// and not an error.
void PrintPresetsHelp(std::FILE* f) {
    std::fputs(
        "Usage: hanzen presets\n"
        "\n"
        "Lists the presets of hanzen convert --preset NAME: what each does to every\n"
        "column, its settings keys and options, and an example line before and after.\n"
        "\n"
        "Options:\n"
        "  -h, --help\n"
        "      show this help\n"
        "      e.g. hanzen presets --help\n",
        f);
}

// The library-wide settings, put back as they were on the way out.
class TSavedSettings {
public:
    // Must be constructed before anything is installed, because it copies the values it finds at
    // that moment.
    TSavedSettings()
        : FSeparate(hanzen::library::Separate), FColCount(hanzen::library::ColCount), FColSettings(hanzen::library::ColSettings) {}
    // Runs on a normal return and also when an exception unwinds the scope, so a conversion that
    // throws still leaves the caller's settings in place.
    ~TSavedSettings() {
        hanzen::library::Separate = FSeparate;
        hanzen::library::ColCount = FColCount;
        hanzen::library::ColSettings = FColSettings;
    }

private:
    // The column settings are held as a full copy, not a reference, because Install replaces the
    // library's own.
    std::int32_t FSeparate, FColCount;
    std::vector<hanzen::library::TColSetting> FColSettings;
};

}  // namespace

// Converts the preset's example under its settings. The path is the one for settings given on a
// command line: an empty settings file, the preset applied on top, then Install into the library's
// globals, which ConvertRecord reads.
std::string PresetExampleAfter(const TPreset& preset) {
    // Declared first so that it is destroyed last, after the conversion has used the installed
    // settings.
    TSavedSettings saved;
    TInlineSettings in;
    in.Preset = &preset;
    TSettings settings = TSettings::EmptyFile();
    settings.Apply(in);
    settings.Install();
    std::string record = hanzen::library::ConvertRecord(Utf8ToCp932(preset.Example));
    // The converted record ends in its two-byte line end, which would break the listing's layout.
    record.resize(record.size() - 2);  // CR LF
    return Cp932ToUtf8(record);
}

int RunPresets(int argc, char** argv) {
    // Every path through the body returns, so the first argument alone decides between help and a
    // usage error.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            PrintPresetsHelp(stdout);
            return kExitOk;
        }
        return UsageError("presets", "unexpected argument '" + arg + "'");
    }
    using namespace hanzen::library;
    const std::string intro =
        "Presets of hanzen convert --preset NAME. A preset gives every column the same\n"
        "settings; --separator, --all and --col change them further. A preset leaves\n"
        "the record format alone: --quoted and --encoding (or " + std::string(kQuoteKey) + " and " +
        kEncodingKey + " in\n[" + kCommonSection + "] of a settings file) combine with any preset.\n";
    // The text ends in a newline and puts adds another, which leaves a blank line before the first
    // preset.
    std::puts(intro.c_str());
    for (const TPreset& preset : kPresets) {
        std::string keys, options;
        for (const TOptionSpec& spec : kOptionSpecs) {
            // A key that yields no integer counts as 0, and 0 is left out of both lists, so they
            // name just what the preset turns on.
            const std::int32_t value = hanzen::library::IntegerOf(preset.Setting, spec).value_or(0);
            if (value == 0) continue;
            keys += (keys.empty() ? "" : " ") + std::string(spec.Name) + "=" + std::to_string(value);
            // The value indexes the option's names, so a preset may hold only values its option
            // has a name for. Commas join the parts into one argument for --all, while the keys
            // above are set apart by spaces.
            options += (options.empty() ? "" : ",") + std::string(spec.Flag) + "=" + spec.Names[value];
        }
        // The temporary string from PresetExampleAfter lives until printf returns, so its c_str()
        // stays valid for the call.
        std::printf("%s\n    %s\n    settings: %s\n    same as:  --all %s\n    before:   %s\n    after:    %s\n\n",
                    preset.Name, preset.Summary, keys.c_str(), options.c_str(), preset.Example,
                    PresetExampleAfter(preset).c_str());
    }
    std::puts("e.g. hanzen convert in.csv out.csv --preset bank\n"
              "     hanzen convert in.csv out.csv --preset widen --col 1:alpha=none");
    return kExitOk;
}

}  // namespace hanzen::cli
