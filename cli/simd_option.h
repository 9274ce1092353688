// --simd=auto|avx2|sse2|scalar: which vector kernels the converter runs. The
// output is the same on every path; the option is there to compare speeds
// and to rule the kernels out when looking into a problem.
#pragma once

#include <string>

#include "hanzen/simd/dispatch.h"

namespace hanzen::cli {

struct TSimdChoice {
    bool Auto = true;
    hanzen::simd::TPath Path = hanzen::simd::TPath::Scalar;
};

// The help lines of the option.
extern const char* const kSimdHelp;

// Parses the option's value; false with error set for an unknown one.
bool ParseSimdValue(const std::string& value, TSimdChoice& choice, std::string& error);

// Puts the choice in force; false with error set when this build or CPU
// lacks the path asked for.
bool ApplySimd(const TSimdChoice& choice, std::string& error);

}  // namespace hanzen::cli
