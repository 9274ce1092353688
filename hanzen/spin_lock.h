// A lock for the converter's few short critical sections (a table lookup, a
// row published), built on an atomic flag alone: the 32-bit Windows build's
// runtime has no std::mutex. Each section holds it for a handful of loads
// and stores, so a waiter spins instead of sleeping.
#pragma once

#include <atomic>

namespace hanzen {

class TSpinLock {
public:
    void Lock() {
        for (;;) {
            if (!FHeld.exchange(true, std::memory_order_acquire)) return;
            while (FHeld.load(std::memory_order_relaxed)) {
            }
        }
    }
    void Unlock() { FHeld.store(false, std::memory_order_release); }

    // Holds the lock for one scope.
    class TGuard {
    public:
        explicit TGuard(TSpinLock& lock) : FLock(lock) { FLock.Lock(); }
        ~TGuard() { FLock.Unlock(); }
        TGuard(const TGuard&) = delete;
        TGuard& operator=(const TGuard&) = delete;

    private:
        TSpinLock& FLock;
    };

private:
    std::atomic<bool> FHeld{false};
};

}  // namespace hanzen
