#include "library/utf8_text.h"

namespace hanzen::library {

namespace {

bool IsLeadByte(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Writes the UTF-8 of u (at most 3 bytes) at w; returns its end.
char* PutUtf8(std::uint32_t u, char* w) {
    if (u < 0x80) {
        *w++ = static_cast<char>(u);
    } else if (u < 0x800) {
        *w++ = static_cast<char>(0xC0 | (u >> 6));
        *w++ = static_cast<char>(0x80 | (u & 0x3F));
    } else {  // the table holds no character beyond U+FFFF
        *w++ = static_cast<char>(0xE0 | (u >> 12));
        *w++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        *w++ = static_cast<char>(0x80 | (u & 0x3F));
    }
    return w;
}

constexpr std::uint32_t kReplacement = 0xFFFD;

}  // namespace

void AppendCp932AsUtf8(const char* data, std::size_t size, hanzen::TOutBuffer& out) {
    const TCp932Unicode& table = TCp932Unicode::Get();
    const auto* p = reinterpret_cast<const std::uint8_t*>(data);
    const auto* end = p + size;
    // Each byte gives at most 3 bytes of UTF-8.
    char* w = out.Reserve(3 * size);
    while (p < end) {
        if (*p < 0x80) {
            *w++ = static_cast<char>(*p++);
            continue;
        }
        std::uint16_t u = TCp932Unicode::kNone;
        if (IsLeadByte(*p) && p + 1 < end) {
            u = table.Decode(static_cast<std::uint16_t>(p[0] << 8 | p[1]));
            if (u != TCp932Unicode::kNone) p += 2;
        }
        if (u == TCp932Unicode::kNone) u = table.Decode(*p++);
        w = PutUtf8(u == TCp932Unicode::kNone ? kReplacement : u, w);
    }
    out.CommitTo(w);
}

}  // namespace hanzen::library
