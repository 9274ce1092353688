// The commands of the hanzen tool. Each takes its own argv (argv[0] is the
// command name) and returns the process exit status.
#pragma once

#include <cstdio>
#include <string>

namespace hanzen::cli {

// Exit statuses shared by the commands.
constexpr int kExitOk = 0;
constexpr int kExitRefused = 1;  // hanzen convert: the same-file check refused
constexpr int kExitUsage = 2;
constexpr int kExitIoError = 3;

// A command line a command cannot run: the problem and where help is, on
// standard error; returns kExitUsage.
inline int UsageError(const char* command, const std::string& problem) {
    std::fprintf(stderr, "hanzen %s: %s\nTry 'hanzen %s --help'.\n", command, problem.c_str(), command);
    return kExitUsage;
}

int RunText(int argc, char** argv);
int RunConvert(int argc, char** argv);
int RunSettings(int argc, char** argv);
int RunPresets(int argc, char** argv);

struct TPreset;
// A preset's example line as the conversion gives it, UTF-8.
std::string PresetExampleAfter(const TPreset& preset);

}  // namespace hanzen::cli
