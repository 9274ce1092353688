// Helpers for byte-exact converter tests.
#pragma once

#include <cstdio>
#include <string>

#include "hanzen/options.h"
#include "tests/support/bytes.h"

namespace hanzen_test {

using test_support::Hex;

// Options from a compact list of the named fields; the rest stay 0.
struct Opt {
    int ConvSize = 0, Space = 0, Tab = 0, Kata = 0, ToHira = 0, Hira = 0, Mark = 0, SpLen = 0;
    hanzen::TOptions Get() const {
        hanzen::TOptions o;
        o.ConvSize = static_cast<std::uint8_t>(ConvSize);
        o.Space = static_cast<std::uint8_t>(Space);
        o.Tab = static_cast<std::uint8_t>(Tab);
        o.Kata = static_cast<std::uint8_t>(Kata);
        o.ToHira = static_cast<std::uint8_t>(ToHira);
        o.Hira = static_cast<std::uint8_t>(Hira);
        o.Mark = static_cast<std::uint8_t>(Mark);
        o.SpLen = SpLen;
        return o;
    }
};

}  // namespace hanzen_test
