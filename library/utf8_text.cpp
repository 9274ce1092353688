#include "library/utf8_text.h"

namespace hanzen::library {

namespace {

bool IsLeadByte(std::uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

void AppendUtf8(std::uint32_t u, hanzen::TOutBuffer& out) {
    char* w = out.Reserve(3);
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
    out.CommitTo(w);
}

constexpr std::uint32_t kReplacement = 0xFFFD;

}  // namespace

void AppendCp932AsUtf8(const char* data, std::size_t size, hanzen::TOutBuffer& out) {
    const TCp932Unicode& table = TCp932Unicode::Get();
    const auto* p = reinterpret_cast<const std::uint8_t*>(data);
    const auto* end = p + size;
    while (p < end) {
        if (*p < 0x80) {
            const std::uint8_t* q = p + 1;
            while (q < end && *q < 0x80) ++q;
            out.Append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(q - p));
            p = q;
            continue;
        }
        std::uint16_t u = TCp932Unicode::kNone;
        if (IsLeadByte(*p) && p + 1 < end) {
            u = table.Decode(static_cast<std::uint16_t>(p[0] << 8 | p[1]));
            if (u != TCp932Unicode::kNone) p += 2;
        }
        if (u == TCp932Unicode::kNone) u = table.Decode(*p++);
        AppendUtf8(u == TCp932Unicode::kNone ? kReplacement : u, out);
    }
}

}  // namespace hanzen::library
