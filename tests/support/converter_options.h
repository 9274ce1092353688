// Converter options from a compact list of the named fields, for tables of
// converter cases.
#pragma once

#include <cstdint>

#include "hanzen/options.h"

namespace hanzen::test_support {

// The fields a case names; the rest stay 0.
struct Opt {
    int ConvSize = 0, Space = 0, Tab = 0, Kata = 0, ToHira = 0, Hira = 0, Mark = 0, SpLen = 0;
    TOptions Get() const {
        TOptions o;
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

}  // namespace hanzen::test_support
