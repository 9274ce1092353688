// The field conversion without step tables: one ConvertPair per step, the
// reference the tables and the vector paths are compared with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "hanzen/hanzen.h"

namespace hanzen::test_support {

inline std::string StepWalk(const THanZen& hz, const std::string& text) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto c = static_cast<std::uint8_t>(text[pos]);
        const int next = pos + 1 < text.size() ? static_cast<std::uint8_t>(text[pos + 1]) : THanZen::kEndOfText;
        int used = 1;
        out += hz.ConvertPair(c, next, used);
        pos += static_cast<std::size_t>(used);
    }
    return out;
}

}  // namespace hanzen::test_support
