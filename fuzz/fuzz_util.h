// Helpers shared by the fuzz targets: a check that stops the run, and a hex
// dump for its message.
//
// A failed check prints what failed and aborts, which libFuzzer reports as a
// crash (saving the input) and which fails the replay test of a corpus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace hanzen_fuzz {

// At most the first 64 bytes as hex, for a failure message.
inline std::string Hex(const std::string& bytes) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    const std::size_t shown = bytes.size() < 64 ? bytes.size() : 64;
    for (std::size_t i = 0; i < shown; ++i) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        if (i != 0) out += ' ';
        out += kDigits[b >> 4];
        out += kDigits[b & 0x0F];
    }
    if (shown < bytes.size()) out += " ... (" + std::to_string(bytes.size()) + " bytes)";
    return out;
}

[[noreturn]] inline void Fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", what, file, line);
    std::fflush(stderr);
    std::abort();
}

}  // namespace hanzen_fuzz

#define FUZZ_CHECK(cond)                                                  \
    do {                                                                  \
        if (!(cond)) ::hanzen_fuzz::Fail(#cond, __FILE__, __LINE__);      \
    } while (0)

// The same, printing two byte strings (expected and got) first.
#define FUZZ_CHECK_EQ(expected, got)                                                    \
    do {                                                                                \
        const std::string& fuzz_expected_ = (expected);                                 \
        const std::string& fuzz_got_ = (got);                                           \
        if (fuzz_expected_ != fuzz_got_) {                                              \
            std::fprintf(stderr, "expected: %s\n     got: %s\n",                        \
                         ::hanzen_fuzz::Hex(fuzz_expected_).c_str(),                    \
                         ::hanzen_fuzz::Hex(fuzz_got_).c_str());                        \
            ::hanzen_fuzz::Fail(#expected " == " #got, __FILE__, __LINE__);             \
        }                                                                               \
    } while (0)
