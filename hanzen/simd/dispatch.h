// Which kernels the converter runs: the fastest this CPU has, chosen once at
// the first use, or a path forced by the tool's --simd and by tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hanzen/simd/copy_scan.h"
#include "hanzen/simd/line_copy.h"
#include "hanzen/simd/narrow.h"
#include "hanzen/simd/widen.h"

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

using TCopyScan = TKernelRun (*)(const TCopyClasses&, const std::uint8_t*, std::size_t, const TFieldStops&);
TCopyScan CopyScanOf(TPath path);
TCopyScan ActiveCopyScan();

// The SSE2 path widens with the reference (SSE2 has no byte shuffle).
using TWiden = TKernelRun (*)(const TWidenClasses&, const std::uint8_t*, std::size_t, const TFieldStops&, char*);
TWiden WidenOf(TPath path);
TWiden ActiveWiden();

// The SSE2 path narrows with the reference: an SSE2 kernel, testing the
// partial leads' trails one at a time as the SSE2 copy scan does, took more
// instructions than it (postal records: 32.8 against 32.3 a byte).
using TNarrow = TKernelRun (*)(const TNarrowClasses&, const std::uint8_t*, std::size_t, const TFieldStops&, char*);
TNarrow NarrowOf(TPath path);

using TLineCopy = std::size_t (*)(const char*, std::size_t, char*, TLineEndStops);
TLineCopy LineCopyOf(TPath path);
TLineCopy ActiveLineCopy();

}  // namespace hanzen::simd
