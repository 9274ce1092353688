// The one lock of the library-wide state.
//
// The column settings (library/settings.h) belong to the whole process and
// every conversion reads them, so a conversion must not overlap a load, an
// installation of settings or another conversion. Each entry point that
// loads or installs settings and converts with them holds a TLibraryLock for
// the whole of that work, from the settings to the replaced destination:
// CSVConvert, the tool's conversions with inline options, a language binding.
// A call converts a whole file, so waiting for the lock costs nothing beside
// it.
//
//     {
//         hanzen::library::platform::TLibraryLock lock;
//         hanzen::library::LoadSettings(settings);   // or install settings
//         hanzen::library::ConvertFile(...);
//     }
//
// The lock is not recursive: the library's own functions (ConvertFile,
// LoadSettings) never take it, their callers do, once. It is a std::mutex on
// POSIX and an SRW lock in the Windows DLL (its runtime has no std::mutex),
// which needs no start-up and so is ready before any constructor has run.
#pragma once

namespace hanzen::library::platform {

class TLibraryLock {
public:
    // Waits until no other thread holds the lock, then holds it.
    TLibraryLock();
    // Lets it go, unless Release did already.
    ~TLibraryLock();

    // Lets it go before the end of the scope: the Windows DLL must, before it
    // raises a structured exception, because the host's unwind runs none of
    // its destructors.
    void Release() noexcept;

    TLibraryLock(const TLibraryLock&) = delete;
    TLibraryLock& operator=(const TLibraryLock&) = delete;

private:
    bool FHeld;
};

}  // namespace hanzen::library::platform
