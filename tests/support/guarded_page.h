// A page a test may read and write with pages on both sides that fault on
// any access (where the system can map them), so that a kernel touching a
// byte outside the range it was given crashes the test.
#pragma once

#include <cstddef>
#include <vector>

#if defined(__unix__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace hanzen::test_support {

class TGuardedPage {
public:
    TGuardedPage() {
#if defined(__unix__)
        FPage = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        void* map = mmap(nullptr, 3 * FPage, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map != MAP_FAILED) {
            FBase = static_cast<char*>(map) + FPage;
            if (mprotect(FBase, FPage, PROT_READ | PROT_WRITE) != 0) FBase = nullptr;
        }
#endif
        if (FBase == nullptr) {
            FFallback.resize(FPage);
            FBase = FFallback.data();
        }
    }
    ~TGuardedPage() {
#if defined(__unix__)
        if (FFallback.empty()) munmap(FBase - FPage, 3 * FPage);
#endif
    }
    TGuardedPage(const TGuardedPage&) = delete;
    TGuardedPage& operator=(const TGuardedPage&) = delete;

    std::size_t Size() const { return FPage; }
    // n bytes that end (or start) where the page does.
    char* Last(std::size_t n) { return FBase + FPage - n; }
    char* First() { return FBase; }

private:
    std::size_t FPage = 4096;
    char* FBase = nullptr;
    std::vector<char> FFallback;
};

}  // namespace hanzen::test_support
