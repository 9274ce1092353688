// hanzen text: standard input to standard output through Convert.
//
// The input is one text however long: it is read in blocks and converted as it
// comes through a text stream, so the output is what converting the whole
// input at once gives and memory stays bounded.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/option_values.h"
#include "cli/simd_option.h"
#include "hanzen/hanzen.h"
#include "hanzen/text_stream.h"

namespace hanzen::cli {

namespace {

constexpr std::size_t kBlockSize = 1 << 20;

void PrintTextHelp(std::FILE* f) {
    std::fputs(
        "Usage: hanzen text [OPTIONS] < INPUT > OUTPUT\n"
        "\n"
        "Converts standard input (code page 932 text) to standard output. With no\n"
        "option the text comes back unchanged. Each option also takes a number\n"
        "0..255, handed to the converter as it is.\n"
        "\n"
        "Options (examples shown decoded; pipe through iconv -t cp932 / -f cp932\n"
        "on a UTF-8 terminal):\n",
        f);
    // The lines come from the table ParseTextArgs searches, so an option added there is shown and
    // accepted alike; --tab and --simd are outside it and written out below.
    for (const TOptionSpec& spec : kOptionSpecs) {
        std::fprintf(f, "  --%s=%s\n      %s\n      e.g. %s\n", spec.Flag, ValueNames(spec).c_str(), spec.Help,
                     spec.Example);
    }
    std::fprintf(f,
                 "  --tab=N\n"
                 "      replace each TAB by N spaces (0..%d; full-width spaces with --space=full)\n"
                 "      e.g. --tab=2 --space=full  A<TAB>B -> A　　B\n"
                 "%s"
                 "  -h, --help\n"
                 "      show this help\n"
                 "      e.g. hanzen text --help\n"
                 "\n"
                 "Example:\n"
                 "  echo 'ｶﾞｲﾄﾞ ＡＢ１' | iconv -t cp932 | hanzen text --kana=full --alpha=half | iconv -f cp932\n"
                 "  ガイド AB1\n",
                 kMaxTab, kSimdHelp);
}

// Parses the options; false with a message on a usage error.
bool ParseTextArgs(int argc, char** argv, hanzen::TOptions& options, TSimdChoice& simd, bool& help,
                   std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            // Parsing goes on after --help, so a wrong option later on the line is still a usage
            // error.
            help = true;
            continue;
        }
        const std::size_t eq = arg.find('=');
        if (arg.rfind("--", 0) != 0) {
            error = "unexpected argument '" + arg + "' (hanzen text reads standard input)";
            return false;
        }
        // The first = ends the name: in --kana=full it stands at 6, which leaves 4 characters,
        // kana. Without one the name runs to the end and the value is the next argument.
        const std::string name = arg.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
        if (name == "simd") {
            if (eq == std::string::npos && i + 1 >= argc) {
                error = "option --simd needs a value (auto, avx2, sse2 or scalar)";
                return false;
            }
            // argv[++i] is reached only without an =, where the check above has made sure that
            // another argument exists.
            if (!ParseSimdValue(eq != std::string::npos ? arg.substr(eq + 1) : argv[++i], simd, error)) return false;
            continue;
        }
        const TOptionSpec* spec = nullptr;
        for (const TOptionSpec& s : kOptionSpecs) {
            if (name == s.Flag) spec = &s;
        }
        // Past this check a null spec means --tab, the one option left that has no row in the
        // table; the branch on spec below relies on it.
        if (spec == nullptr && name != "tab") {
            error = "unknown option '--" + name + "'";
            return false;
        }
        std::string value;
        if (eq != std::string::npos) {
            value = arg.substr(eq + 1);
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            error = "option --" + name + " needs a value";
            return false;
        }
        if (spec == nullptr) {
            if (!ParseTabValue(value, options, error)) return false;
            continue;
        }
        if (!ApplyOptionValue(*spec, value, options, error)) return false;
    }
    return true;
}

// write may take only part of the data, so p and left move on by what it took: of 1000 bytes with
// 600 taken, 400 go in the next call. A signal before any byte was taken just repeats the call. An
// empty buffer returns true without a write.
bool WriteAll(const hanzen::TOutBuffer& data) {
    const char* p = data.Data();
    std::size_t left = data.Size();
    while (left > 0) {
        const ssize_t n = ::write(STDOUT_FILENO, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

int RunText(int argc, char** argv) {
    hanzen::TOptions options;
    TSimdChoice simd;
    bool help = false;
    std::string error;
    if (!ParseTextArgs(argc, argv, options, simd, help, error)) {
        return UsageError("text", error);
    }
    // Help comes before ApplySimd, so it is shown even when the path asked for is missing on this
    // CPU.
    if (help) {
        PrintTextHelp(stdout);
        return kExitOk;
    }
    if (!ApplySimd(simd, error)) {
        std::fprintf(stderr, "hanzen text: %s\n", error.c_str());
        return kExitUsage;
    }

    hanzen::THanZen converter(nullptr);
    converter.SetOptions(options);

    hanzen::TTextStream stream(converter);
    std::vector<char> block(kBlockSize);
    hanzen::TOutBuffer out;
    for (;;) {
        // A pipe may hand over less than a block; only 0 means the end of the input.
        const ssize_t n = ::read(STDIN_FILENO, block.data(), kBlockSize);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            std::fprintf(stderr, "hanzen text: reading standard input: %s\n", std::strerror(errno));
            return kExitIoError;
        }
        // WriteAll sends the whole buffer, so it is emptied each round to keep the block before
        // from going out twice.
        out.Clear();
        if (n == 0) {
            stream.Finish(out);
        } else {
            stream.Feed(block.data(), static_cast<std::size_t>(n), out);
        }
        if (!WriteAll(out)) {
            std::fprintf(stderr, "hanzen text: writing standard output: %s\n", std::strerror(errno));
            return kExitIoError;
        }
        // Leaving only after the write lets what Finish put into out reach standard output; a
        // break as soon as n is 0 would lose it.
        if (n == 0) break;
    }
    return kExitOk;
}

}  // namespace hanzen::cli
