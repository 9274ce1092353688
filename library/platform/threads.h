// Whether this build may start threads of its own. The Windows DLL's runtime
// (mingw's win32 thread model) has no std::thread, and its exports convert
// on the caller's thread anyway; everywhere else a conversion may run on
// worker threads.
#pragma once

namespace hanzen::library::platform {

#ifdef _WIN32
inline constexpr bool kHasThreads = false;
#else
inline constexpr bool kHasThreads = true;
#endif

}  // namespace hanzen::library::platform
