/*
 * Reads the value of --simd into a TSimdChoice and then puts that choice in force. Parsing checks
 * only the spelling: a path this CPU lacks passes ParseSimdValue and is refused by ApplySimd, when
 * ForcePath returns false.
 */
#include "cli/simd_option.h"

namespace hanzen::cli {

const char* const kSimdHelp =
    "  --simd=auto|avx2|sse2|scalar\n"
    "      which vector kernels convert (default auto: the fastest this CPU has);\n"
    "      the output is the same on every path\n"
    "      e.g. --simd=scalar\n";

bool ParseSimdValue(const std::string& value, TSimdChoice& choice, std::string& error) {
    using hanzen::simd::TPath;
    if (value == "auto") {
        choice = TSimdChoice{};
        return true;
    }
    // The names come from PathName, as in ApplySimd's message. When none matches, choice keeps
    // what it held.
    for (TPath path : {TPath::Scalar, TPath::Sse2, TPath::Avx2}) {
        if (value == hanzen::simd::PathName(path)) {
            choice.Auto = false;
            choice.Path = path;
            return true;
        }
    }
    error = "invalid value '" + value + "' for --simd (expected auto, avx2, sse2 or scalar)";
    return false;
}

bool ApplySimd(const TSimdChoice& choice, std::string& error) {
    const hanzen::simd::TPath path = choice.Auto ? hanzen::simd::BestPath() : choice.Path;
    if (hanzen::simd::ForcePath(path)) return true;
    error = std::string("--simd=") + hanzen::simd::PathName(path) +
            ": this build or CPU has no such kernels (try --simd=auto)";
    return false;
}

}  // namespace hanzen::cli
