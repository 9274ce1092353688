#include "cli/stop_signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace hanzen::cli {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// What the handler reads: a path in fixed storage and whether it is set,
// published with the flag last, so the handler never sees half a path.
char tempPath[4096];
std::atomic<bool> tracked{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read in a signal handler");

extern "C" void OnStopSignal(int signal) {
    if (tracked.load(std::memory_order_acquire)) ::unlink(tempPath);
    // SA_RESETHAND put back the default action, and the signal is blocked
    // while this runs: raised again, it ends the process once this returns,
    // as it would have without the handler.
    ::raise(signal);
}

sigset_t StopSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kStopSignals) sigaddset(&set, s);
    return set;
}

}  // namespace

void RemoveTempFileOnStopSignals() {
    for (int s : kStopSignals) {
        struct sigaction old;
        if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = OnStopSignal;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        ::sigaction(s, &action, nullptr);
    }
}

TStopSignalsHeld::TStopSignalsHeld() {
    const sigset_t set = StopSignalSet();
    ::pthread_sigmask(SIG_BLOCK, &set, &FOld);
}

TStopSignalsHeld::~TStopSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &FOld, nullptr); }

void TrackTempFile(const std::string& path) {
    tracked.store(false, std::memory_order_release);
    if (path.size() >= sizeof tempPath) return;  // too long to keep: left, as before
    std::memcpy(tempPath, path.c_str(), path.size() + 1);
    tracked.store(true, std::memory_order_release);
}

void UntrackTempFile() { tracked.store(false, std::memory_order_release); }

}  // namespace hanzen::cli
