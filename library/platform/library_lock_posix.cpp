#include "library/platform/library_lock.h"

#include <mutex>

namespace hanzen::library::platform {

namespace {

// constexpr-constructed, so it works from the first call on, also from the
// constructors of other static objects.
std::mutex libraryMutex;

}  // namespace

TLibraryLock::TLibraryLock() : FHeld(true) { libraryMutex.lock(); }

TLibraryLock::~TLibraryLock() { Release(); }

void TLibraryLock::Release() noexcept {
    if (!FHeld) return;
    FHeld = false;
    libraryMutex.unlock();
}

}  // namespace hanzen::library::platform
