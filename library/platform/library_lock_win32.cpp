#include "library/platform/library_lock.h"

#include <windows.h>

namespace hanzen::library::platform {

namespace {

// Statically initialised: nothing to set up when the DLL is loaded, and
// nothing to free when it is unloaded.
SRWLOCK libraryLock = SRWLOCK_INIT;

}  // namespace

TLibraryLock::TLibraryLock() : FHeld(true) { ::AcquireSRWLockExclusive(&libraryLock); }

TLibraryLock::~TLibraryLock() { Release(); }

void TLibraryLock::Release() noexcept {
    if (!FHeld) return;
    FHeld = false;
    ::ReleaseSRWLockExclusive(&libraryLock);
}

}  // namespace hanzen::library::platform
