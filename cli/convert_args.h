// The command line of hanzen convert, parsed apart from running it so that
// the parse can be tested in-process.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/arguments.h"
#include "library/record_format.h"
#include "cli/simd_option.h"

namespace hanzen::cli {

// The options of a run that say how records are read and written
// (library/record_format.h), beside --quoted and --encoding, which are
// settings ([Common] Quote and Encoding): --write never stores these.
struct TFormatArgs {
    bool Lf = false;                                     // --lf: a lone LF ends a record too
    std::optional<hanzen::library::TLineEnd> Eol;        // --eol; unset: LF with --lf, else CR LF
    bool Header = false;                                 // --header: the first record is copied

    // The format of a run whose settings ask for settingsFormat (quotes, text).
    hanzen::library::TRecordFormat Resolve(const hanzen::library::TRecordFormat& settingsFormat) const;
};

struct TConvertArgs : TSharedArgs {
    std::vector<std::string> Sources;
    std::string Destination;  // one source without --output-dir: DST, or the source
    std::string OutputDir;    // empty: none given
    bool SameFileCheck = false;
    bool Force = false;  // convert in place even when bytes follow a 0x1A
    int Threads = 0;  // threads per conversion (--jobs); 0: DefaultThreads()
    bool Diff = false;
    std::size_t DiffLimit = 10;  // records the preview shows
    TFormatArgs Format;
    TSimdChoice Simd;

    // The (source, destination) pairs to convert, in order.
    std::vector<std::pair<std::string, std::string>> Jobs() const;
};

// Fills args from argv (argv[0] is "convert"); false with error set when the
// command line is wrong. Options and paths may come in any order; "--" ends
// the options, and "-" alone is a path (standard input or output).
bool ParseConvertArgs(int argc, char** argv, TConvertArgs& args, std::string& error);

// Threads a conversion uses when --jobs is not given: the cores this process
// may run on, at most kMaxDefaultThreads (beyond that the gain is small and
// each thread holds about 2 MB of chunks).
constexpr int kMaxDefaultThreads = 4;
constexpr int kMaxThreads = 64;
int DefaultThreads();

// The name a source gets in --output-dir: what follows its last '/'.
std::string BaseName(const std::string& path);

}  // namespace hanzen::cli
