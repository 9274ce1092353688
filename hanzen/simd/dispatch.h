// Which kernels the converter runs: the fastest this CPU has, chosen once at
// the first use, or a path forced by the tool's --simd and by tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hanzen/simd/copy_scan.h"

namespace hanzen::simd {

enum class TPath { Scalar, Sse2, Avx2 };

// "scalar", "sse2", "avx2".
const char* PathName(TPath path);
// Whether this build and CPU can run path.
bool Supported(TPath path);
// The best supported path.
TPath BestPath();

// The path in use.
TPath ActivePath();
// Forces path; false (and nothing changes) when it is not supported. Meant to
// be set before converting starts, not while other threads convert.
bool ForcePath(TPath path);

using TCopyScan = std::size_t (*)(const TCopyClasses&, const std::uint8_t*, std::size_t);
TCopyScan CopyScanOf(TPath path);
TCopyScan ActiveCopyScan();

}  // namespace hanzen::simd
