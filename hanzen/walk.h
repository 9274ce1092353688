// The pair walk shared by the string operations.
//
// Bytes enter a pending buffer of at most two; whenever it holds two (First,
// Second) and IsZenPair says they form one double-byte character, onPair
// handles both; otherwise onSingle handles First and returns whether Second
// was used up with it (only a mark after a half-width base ever is). A byte
// left over at the end goes to onLast. Double-byte characters are thus found
// from left to right: a trail byte is never taken for a lead byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "hanzen/hanzen.h"

namespace hanzen::detail {

template <class OnPair, class OnSingle, class OnLast>
void PairWalk(const THanZen& hz, const std::string& s, OnPair onPair, OnSingle onSingle, OnLast onLast) {
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i + 1 < n) {
        const auto first = static_cast<std::uint8_t>(s[i]);
        const auto second = static_cast<std::uint8_t>(s[i + 1]);
        if (hz.IsZenPair(first, second)) {
            onPair(first, second);
            i += 2;
        } else {
            i += onSingle(first, second) ? 2 : 1;
        }
    }
    if (i < n) onLast(static_cast<std::uint8_t>(s[i]));
}

inline void AppendCode(std::string& out, std::uint16_t code) {
    out.push_back(static_cast<char>(code >> 8));
    out.push_back(static_cast<char>(code & 0xFF));
}

}  // namespace hanzen::detail
