// Pieces of command-line parsing shared by the commands.
#pragma once

#include <string>

#include "cli/settings_model.h"

namespace hanzen::cli {

enum class TMatch {
    No,            // argv[i] is not this option
    Yes,           // value holds its value; i is at the last argument used
    MissingValue,  // the option, with no value after it
};

// Matches argv[i] against the option name ("--col") given as "--col VALUE"
// or "--col=VALUE".
TMatch TakeValue(const char* name, int argc, char** argv, int& i, std::string& value);

// Takes argv[i] when it is one of the options that make settings on the
// command line: --preset NAME, --separator comma|tab, --all KEY=VALUE,... and
// --col N:KEY=VALUE,... Returns false when argv[i] is none of them; true when
// it was, with error set when it is wrong.
bool TakeSettingsOption(int argc, char** argv, int& i, TInlineSettings& settings, std::string& error);

// The options that hanzen convert and hanzen settings share.
struct TSharedArgs {
    std::string Settings;  // empty: none given
    bool HasSettings = false;
    bool Quiet = false;
    bool Help = false;
    TInlineSettings Inline;

    // Names the settings file; false with a message when one is named already.
    bool SetSettingsFile(const std::string& path, std::string& error);
};

// Takes argv[i] as -h/--help, -q/--quiet, --settings FILE or one of the
// settings options above: the last options a command tries. false with error
// set when it is wrong or none of them ("unknown option").
bool TakeSharedOption(int argc, char** argv, int& i, TSharedArgs& args, std::string& error);

// The keys a settings file may hold, for a command's --help: "[Common]
// Separate, ColCount; [Col N] Convert, Kana, ...".
std::string SettingsFileKeys();

// text as lines of at most 78 bytes, each starting with indent and ending
// with LF, broken at spaces.
std::string WrapHelp(const std::string& indent, const std::string& text);

// The help text of those options, for the commands' --help; each example
// starts with command ("hanzen convert in.csv out.csv").
std::string SettingsOptionsHelp(const std::string& command);

}  // namespace hanzen::cli
