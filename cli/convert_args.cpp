/*
 * Turns the arguments of a conversion into a TConvertArgs and derives from it what the run needs.
 * ParseConvertArgs walks argv once, gathers paths apart from options, and checks combinations only
 * after the loop, so the order on the command line does not matter. Jobs then pairs sources with
 * destinations, relying on the parser having filled Sources, Destination and OutputDir
 * consistently. Resolve lays the run's own options over the format from the settings, and
 * DefaultThreads stands in when no thread count was given.
 */
#include "cli/convert_args.h"

#include <sched.h>

#include <algorithm>
#include <map>

#include "cli/arguments.h"
#include "cli/tool_files.h"

namespace hanzen::cli {

namespace {

// Seven digits long, as is the length limit in ParseDiffLimit; a larger maximum has to raise both.
constexpr std::size_t kMaxDiffLimit = 1000000;

// Digits only, so signs and blanks are refused, and at most seven of them, so std::stoul cannot
// throw. limit is written before the range check: "0" and "9999999" return false but have already
// changed it.
bool ParseDiffLimit(const std::string& text, std::size_t& limit) {
    if (text.empty() || text.size() > 7 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    limit = std::stoul(text);
    return limit >= 1 && limit <= kMaxDiffLimit;
}

}  // namespace

// A path ending in '/' gives an empty name, which ParseConvertArgs refuses for --output-dir.
std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int DefaultThreads() {
    cpu_set_t cpus;
    // Counts the cores the calling thread may run on, not those of the machine; a failed call
    // counts as one. With 16 cores allowed the clamp below gives 4.
    const int cores = ::sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
    return std::clamp(cores, 1, kMaxDefaultThreads);
}

// Without a folder only the first source counts, since the parser stores just one then. After
// --diff there may be several sources and no destination, but RunConvertArgs goes to the preview
// before it asks for jobs.
std::vector<std::pair<std::string, std::string>> TConvertArgs::Jobs() const {
    std::vector<std::pair<std::string, std::string>> jobs;
    if (OutputDir.empty()) {
        if (!Sources.empty()) jobs.emplace_back(Sources[0], Destination);
        return jobs;
    }
    // "converted" and "converted/" both lead to "converted/jan.csv". OutputDir is not empty here,
    // as back() requires.
    const std::string prefix = OutputDir.back() == '/' ? OutputDir : OutputDir + "/";
    for (const std::string& source : Sources) jobs.emplace_back(source, prefix + BaseName(source));
    return jobs;
}

hanzen::library::TRecordFormat TFormatArgs::Resolve(const hanzen::library::TRecordFormat& settingsFormat) const {
    hanzen::library::TRecordFormat format = settingsFormat;
    format.LfEndsRecord = Lf;
    // --eol wins over --lf: "--lf --eol=crlf" reads lone LFs as record ends but writes CR LF. --lf
    // alone writes LF, and neither gives CR LF.
    format.LineEnd = Eol ? *Eol : Lf ? hanzen::library::TLineEnd::Lf : hanzen::library::TLineEnd::CrLf;
    format.Header = Header;
    return format;
}

namespace {

// --eol: the value's meaning, or false.
bool ParseLineEnd(const std::string& value, hanzen::library::TLineEnd& lineEnd) {
    // Compared exactly, so "LF" is refused, unlike the values of --encoding, which may be in
    // either case.
    if (value == "crlf") lineEnd = hanzen::library::TLineEnd::CrLf;
    else if (value == "lf") lineEnd = hanzen::library::TLineEnd::Lf;
    else return false;
    return true;
}

}  // namespace

bool ParseConvertArgs(int argc, char** argv, TConvertArgs& args, std::string& error) {
    std::vector<std::string> paths;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // "-" and an empty argument are shorter than 2 bytes and so count as paths; after "--"
        // everything does, even "-x".
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            paths.push_back(arg);
            continue;
        }
        std::string value;
        if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--same-file-check") {
            args.SameFileCheck = true;
        } else if (arg == "--lf") {
            args.Format.Lf = true;
        } else if (arg == "--header") {
            args.Format.Header = true;
        } else if (const TMatch m = TakeValue("--eol", argc, argv, i, value); m != TMatch::No) {
            hanzen::library::TLineEnd lineEnd{};
            if (m == TMatch::MissingValue || !ParseLineEnd(value, lineEnd)) {
                error = "invalid value '" + value + "' for --eol (expected crlf or lf)";
                return false;
            }
            args.Format.Eol = lineEnd;
        } else if (arg == "--force") {
            args.Force = true;
        } else if (arg == "--diff") {
            // The count is taken only after '=', so that in "--diff in.csv" the next argument
            // stays a path.
            args.Diff = true;
        } else if (arg.compare(0, 7, "--diff=") == 0) {
            args.Diff = true;
            if (!ParseDiffLimit(arg.substr(7), args.DiffLimit)) {
                error = "invalid value '" + arg.substr(7) + "' for --diff (expected how many records to show, 1 or more)";
                return false;
            }
        } else if (const TMatch m = TakeValue("--jobs", argc, argv, i, value); m != TMatch::No) {
            // The length and digit checks come first so that std::stoi only sees one or two digits
            // and cannot throw. Refusing 0 keeps Threads == 0 free to mean that --jobs was not
            // given.
            if (m == TMatch::MissingValue || value.empty() || value.size() > 2 ||
                value.find_first_not_of("0123456789") != std::string::npos || std::stoi(value) < 1 ||
                std::stoi(value) > kMaxThreads) {
                error = "invalid value '" + value + "' for --jobs (expected a number of threads, 1.." +
                        std::to_string(kMaxThreads) + ")";
                return false;
            }
            args.Threads = std::stoi(value);
        } else if (const TMatch m = TakeValue("--simd", argc, argv, i, value); m != TMatch::No) {
            if (m == TMatch::MissingValue) {
                error = "option '--simd' needs a value (auto, avx2, sse2 or scalar)";
                return false;
            }
            if (!ParseSimdValue(value, args.Simd, error)) return false;
        } else if (const TMatch m = TakeValue("--output-dir", argc, argv, i, value); m != TMatch::No) {
            if (m == TMatch::MissingValue || value.empty()) {
                error = "option '--output-dir' needs a folder";
                return false;
            }
            args.OutputDir = value;
        } else if (!TakeSharedOption(argc, argv, i, args, error)) {
            // This branch has to stay last: TakeSharedOption reports whatever it does not know as
            // an error, so an option tested after it would never be reached.
            return false;
        }
    }
    // Help needs no SRC, so it returns before the checks below; a wrong option met in the loop has
    // already failed, even beside --help.
    if (args.Help) return true;
    if (paths.empty()) {
        error = "missing SRC";
        return false;
    }
    if (args.Inline.Preset != nullptr && args.HasSettings) {
        error = "--preset and --settings do not combine: a preset gives every column its settings "
                "(change them with --separator, --all and --col)";
        return false;
    }
    if (args.Diff) {
        if (!args.OutputDir.empty()) {
            error = "--diff writes nothing, so --output-dir has no use";
            return false;
        }
        // Every path is a source here, the second one included, and Destination stays empty.
        args.Sources = paths;
        return true;
    }
    if (args.OutputDir.empty()) {
        if (paths.size() > 2) {
            error = "too many arguments ('" + paths[2] + "' after SRC and DST)";
            return false;
        }
        args.Sources = {paths[0]};
        // A single path is its own destination: a file is converted in place, and "-" goes from
        // standard input to standard output.
        args.Destination = paths.size() == 2 ? paths[1] : paths[0];
        return true;
    }
    std::map<std::string, std::string> taken;  // name in the folder -> source
    for (const std::string& source : paths) {
        if (source == kStandardStream) {
            error = "standard input ('-') has no name to write under --output-dir";
            return false;
        }
        const std::string name = BaseName(source);
        if (name.empty() || name == "." || name == "..") {
            error = "'" + source + "' names no file to write under --output-dir";
            return false;
        }
        // emplace keeps the entry already there, so on a clash at->second is the earlier source:
        // "a/x.csv" and "b/x.csv" are refused, and so is the same path given twice.
        const auto [at, fresh] = taken.emplace(name, source);
        if (!fresh) {
            error = "'" + at->second + "' and '" + source + "' would both be written to '" + name + "' in '" +
                    args.OutputDir + "'";
            return false;
        }
    }
    args.Sources = paths;
    return true;
}

}  // namespace hanzen::cli
