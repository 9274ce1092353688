// hanzen: width and kana conversion of code page 932 text and delimited files.
#include <cstdio>
#include <cstring>
#include <exception>

#include "cli/commands.h"

namespace {

// The stream is the caller's choice: main passes stderr when no command was given, which is a
// usage error, and stdout when help was asked for, so that the text can be piped.
void PrintHelp(std::FILE* f) {
    std::fputs(
        "Usage: hanzen COMMAND [ARGS]\n"
        "\n"
        "Converts code page 932 (Shift_JIS) text between half-width and full-width\n"
        "forms: half-width katakana with their marks merged (ｶﾞ -> ガ) or split,\n"
        "full-width letters and digits to ASCII and back, katakana to hiragana,\n"
        "spaces, small kana and letter case.\n"
        "\n"
        "Commands:\n"
        "  text       convert standard input to standard output\n"
        "             e.g. hanzen text --kana=full < names.txt > names-full.txt\n"
        "  convert    convert a CSV or TSV file column by column with a settings file\n"
        "             e.g. hanzen convert in.csv out.csv --settings columns.ini\n"
        "             or with settings on the command line, or a preset:\n"
        "             e.g. hanzen convert in.csv out.csv --col 3:kana=full --col 4:alpha=half\n"
        "             e.g. hanzen convert in.csv out.csv --preset bank\n"
        "             and look before converting:\n"
        "             e.g. hanzen convert --diff in.csv --settings columns.ini\n"
        "  settings   explain a settings file, or write one from command-line settings\n"
        "             e.g. hanzen settings columns.ini\n"
        "             e.g. hanzen settings --write columns.ini --col 3:kana=full\n"
        "  presets    list the presets, with an example line before and after\n"
        "             e.g. hanzen presets\n"
        "\n"
        "Options:\n"
        "  -h, --help   show this help            e.g. hanzen --help\n"
        "  --version    show the version          e.g. hanzen --version\n"
        "\n"
        "Run 'hanzen COMMAND --help' (or 'hanzen help COMMAND') for the options of a\n"
        "command, and 'man hanzen' for the whole manual.\n",
        f);
}

using TCommand = int (*)(int, char**);

struct TCommandEntry {
    const char* Name;
    TCommand Run;
};

const TCommandEntry kCommands[] = {
    {"text", hanzen::cli::RunText},
    {"convert", hanzen::cli::RunConvert},
    {"settings", hanzen::cli::RunSettings},
    {"presets", hanzen::cli::RunPresets},
};

// Compares the name exactly, case included, so 'Text' finds nothing. A null result is no error
// yet: main then tries help, the help flags and --version before it reports an unknown command.
TCommand FindCommand(const char* name) {
    for (const TCommandEntry& c : kCommands)
        if (std::strcmp(name, c.Name) == 0) return c.Run;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        PrintHelp(stderr);
        return hanzen::cli::kExitUsage;
    }
    const char* command = argv[1];
    try {
        // The command sees the arguments from its own name on: for hanzen convert in.csv out.csv,
        // argc is 4 and RunConvert gets 3, with 'convert' as its first argument. The lookup comes
        // first, so a table entry wins over the built-in words below.
        if (TCommand run = FindCommand(command)) return run(argc - 1, argv + 1);
        // argc > 2 keeps a bare 'help' out of this branch; it falls through to the general help
        // below.
        if (std::strcmp(command, "help") == 0 && argc > 2) {
            TCommand run = FindCommand(argv[2]);
            if (run != nullptr) {
                // hanzen help convert runs as convert --help. The text is an array because
                // commands take char**, which a string literal does not fit, and the null pointer
                // ends args as it ends argv, without being counted in the 2.
                char help[] = "--help";
                char* args[] = {argv[2], help, nullptr};
                return run(2, args);
            }
            std::fprintf(stderr, "hanzen: unknown command '%s'\nTry 'hanzen --help'.\n", argv[2]);
            return hanzen::cli::kExitUsage;
        }
        if (std::strcmp(command, "-h") == 0 || std::strcmp(command, "--help") == 0 ||
            std::strcmp(command, "help") == 0) {
            PrintHelp(stdout);
            return hanzen::cli::kExitOk;
        }
        if (std::strcmp(command, "--version") == 0) {
            std::puts("hanzen 1.0.0");
            return hanzen::cli::kExitOk;
        }
    } catch (const std::exception& e) {
        // A std::exception that a command lets out ends here as a message and the I/O exit code,
        // instead of terminating the process.
        std::fprintf(stderr, "hanzen: %s\n", e.what());
        return hanzen::cli::kExitIoError;
    }
    std::fprintf(stderr, "hanzen: unknown command '%s'\nTry 'hanzen --help'.\n", command);
    return hanzen::cli::kExitUsage;
}
