// hanzen convert: one delimited file through the conversion driver, which the
// tool links statically (the same code the shared library exports).
//
// Parsing is kept apart from running: ParseConvertArgs fills TConvertArgs or
// says what is wrong, and RunConvert only acts on a parse that succeeded.
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/commands.h"
#include "library/driver.h"
#include "library/errors.h"
#include "library/platform/file.h"

namespace hanzen_cli {

namespace {

struct TConvertArgs {
    std::string Source;
    std::string Destination;  // the source when not given
    std::string Settings;     // empty: none given
    bool HasSettings = false;
    bool SameFileCheck = false;
    bool Help = false;
};

void PrintConvertHelp(std::FILE* f) {
    std::fputs(
        "Usage: hanzen convert SRC [DST] [--settings FILE] [--same-file-check]\n"
        "\n"
        "Converts the delimited file SRC (code page 932, fields separated by comma or\n"
        "TAB, no quoting) column by column as the settings file says, and writes the\n"
        "records, each ended by CR LF, to DST. DST is replaced only once the whole of\n"
        "SRC is converted and keeps its content on any failure. Without DST, SRC is\n"
        "converted in place.\n"
        "\n"
        "Options:\n"
        "  --settings FILE, --settings=FILE\n"
        "      the settings (INI) file: [Common] Separate, ColCount; [Col N] Convert,\n"
        "      Kana, ToHira, Hiragana, Space, Alphabet. Without one, or when FILE does\n"
        "      not exist, fields split at TAB and nothing is converted\n"
        "      e.g. hanzen convert in.csv out.csv --settings columns.ini\n"
        "  --same-file-check\n"
        "      do nothing (exit 1) when SRC and DST are the same path, ignoring ASCII case\n"
        "      e.g. hanzen convert data.csv DATA.CSV --same-file-check\n"
        "  -h, --help\n"
        "      show this help\n"
        "      e.g. hanzen convert --help\n"
        "\n"
        "A settings file that makes half-width kana of the first column full-width,\n"
        "in a comma-separated file:\n"
        "  [Common]\n"
        "  Separate=1\n"
        "  ColCount=1\n"
        "  [Col 1]\n"
        "  Kana=2\n"
        "\n"
        "Exit status: 0 converted, 1 refused by --same-file-check, 2 usage error,\n"
        "3 file error (the message names the code and the path).\n",
        f);
}

// Fills args from argv (argv[0] is "convert"); false with error set when the
// command line is wrong. Options and paths may come in any order; "--" ends
// the options, and "-" alone is a path.
bool ParseConvertArgs(int argc, char** argv, TConvertArgs& args, std::string& error) {
    static const std::string kSettings = "--settings";
    std::string paths[2];
    int pathCount = 0;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            if (arg == "--") {
                optionsEnded = true;
            } else if (arg == "-h" || arg == "--help") {
                args.Help = true;
            } else if (arg == "--same-file-check") {
                args.SameFileCheck = true;
            } else if (arg == kSettings) {
                if (i + 1 >= argc) {
                    error = "option '--settings' needs a file";
                    return false;
                }
                args.Settings = argv[++i];
                args.HasSettings = true;
            } else if (arg.compare(0, kSettings.size() + 1, kSettings + "=") == 0) {
                args.Settings = arg.substr(kSettings.size() + 1);
                args.HasSettings = true;
            } else {
                error = "unknown option '" + arg + "'";
                return false;
            }
            continue;
        }
        if (pathCount == 2) {
            error = "too many arguments ('" + arg + "' after SRC and DST)";
            return false;
        }
        paths[pathCount++] = arg;
    }
    if (args.Help) return true;
    if (pathCount == 0) {
        error = "missing SRC";
        return false;
    }
    args.Source = paths[0];
    args.Destination = pathCount == 2 ? paths[1] : paths[0];
    return true;
}

// Code page 932 text (the library's messages) in UTF-8 for the terminal; a
// byte iconv cannot take shows as '?'.
std::string Cp932ToUtf8(const std::string& text) {
    iconv_t cd = ::iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) return text;
    std::string out;
    char buffer[256];
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    while (inLeft > 0) {
        char* o = buffer;
        std::size_t oLeft = sizeof buffer;
        const std::size_t rc = ::iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buffer, static_cast<std::size_t>(o - buffer));
        if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
            out += '?';
            ++in;
            --inLeft;
        }
    }
    ::iconv_close(cd);
    return out;
}

bool IsExistingFile(const std::string& path) {
    csvconvert::platform::TFileInfo info;
    return csvconvert::platform::SystemFileSystem().Query(path, info) == 0 && !info.IsDirectory;
}

}  // namespace

int RunConvert(int argc, char** argv) {
    TConvertArgs args;
    std::string error;
    if (!ParseConvertArgs(argc, argv, args, error)) {
        std::fprintf(stderr, "hanzen convert: %s\nTry 'hanzen convert --help'.\n", error.c_str());
        return kExitUsage;
    }
    if (args.Help) {
        PrintConvertHelp(stdout);
        return kExitOk;
    }
    if (args.HasSettings && !IsExistingFile(args.Settings))
        std::fprintf(stderr,
                     "hanzen convert: no settings file found at '%s'; the defaults apply "
                     "(fields split at TAB, nothing converted)\n",
                     args.Settings.c_str());
    try {
        const std::int16_t flag = args.SameFileCheck ? 1 : 0;
        if (csvconvert::ConvertFile(args.Source, args.Destination, flag, args.Settings) == 1)
            return kExitOk;
        std::fprintf(stderr, "hanzen convert: '%s' and '%s' are the same file; nothing converted\n",
                     args.Source.c_str(), args.Destination.c_str());
        return kExitRefused;
    } catch (const csvconvert::EInOutError& e) {
        std::fprintf(stderr, "hanzen convert: %s (code %d): '%s'\n", Cp932ToUtf8(e.Message()).c_str(),
                     e.ErrorCode, e.Path().c_str());
        return kExitIoError;
    }
}

}  // namespace hanzen_cli
