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

// The help text of those options, for the commands' --help; each example
// starts with command ("hanzen convert in.csv out.csv").
std::string SettingsOptionsHelp(const std::string& command);

}  // namespace hanzen::cli
