// hanzen: width and kana conversion of code page 932 text and delimited files.
#include <cstdio>
#include <cstring>
#include <exception>

#include "cli/commands.h"

namespace {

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
        "\n"
        "Run 'hanzen COMMAND --help' for the options of a command.\n",
        f);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        PrintHelp(stderr);
        return hanzen_cli::kExitUsage;
    }
    const char* command = argv[1];
    try {
        if (std::strcmp(command, "text") == 0) return hanzen_cli::RunText(argc - 1, argv + 1);
        if (std::strcmp(command, "convert") == 0) return hanzen_cli::RunConvert(argc - 1, argv + 1);
        if (std::strcmp(command, "-h") == 0 || std::strcmp(command, "--help") == 0 ||
            std::strcmp(command, "help") == 0) {
            PrintHelp(stdout);
            return hanzen_cli::kExitOk;
        }
        if (std::strcmp(command, "--version") == 0) {
            std::puts("hanzen 1.0.0");
            return hanzen_cli::kExitOk;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hanzen: %s\n", e.what());
        return hanzen_cli::kExitIoError;
    }
    std::fprintf(stderr, "hanzen: unknown command '%s'\nTry 'hanzen --help'.\n", command);
    return hanzen_cli::kExitUsage;
}
