#include "library/utf8_text.h"

#include <cstring>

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

// Copies the run of ASCII bytes at p (8 at a time while 8 are left; the same
// bytes in either text); returns where it ends.
const std::uint8_t* CopyAscii(const std::uint8_t* p, const std::uint8_t* end, char*& w) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        if ((word & kHighBits) != 0) break;
        std::memcpy(w, &word, 8);
        p += 8;
        w += 8;
    }
    while (p < end && *p < 0x80) *w++ = static_cast<char>(*p++);
    return p;
}

}  // namespace

void AppendCp932AsUtf8(const char* data, std::size_t size, hanzen::TOutBuffer& out) {
    const TCp932Unicode& table = TCp932Unicode::Get();
    const auto* p = reinterpret_cast<const std::uint8_t*>(data);
    const auto* end = p + size;
    // Each byte gives at most 3 bytes of UTF-8.
    char* w = out.Reserve(3 * size);
    while (p < end) {
        if (*p < 0x80) {
            p = CopyAscii(p, end, w);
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

bool AppendUtf8AsCp932(const char* data, std::size_t size, hanzen::TOutBuffer& out) {
    const TCp932Unicode& table = TCp932Unicode::Get();
    const auto* p = reinterpret_cast<const std::uint8_t*>(data);
    const auto* end = p + size;
    // A character of one byte gives one byte, a longer one at most two.
    char* w = out.Reserve(size);
    while (p < end) {
        const std::uint8_t b = *p;
        if (b < 0x80) {
            p = CopyAscii(p, end, w);
            continue;
        }
        std::uint32_t point;
        if (b >= 0xC2 && b <= 0xDF) {
            if (end - p < 2 || (p[1] & 0xC0) != 0x80) return false;
            point = (b & 0x1Fu) << 6 | (p[1] & 0x3Fu);
            p += 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            // no overlong form (E0 80..9F) and no surrogate (ED A0..BF)
            if (end - p < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return false;
            if ((b == 0xE0 && p[1] < 0xA0) || (b == 0xED && p[1] > 0x9F)) return false;
            point = (b & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
            p += 3;
        } else {
            return false;  // four bytes (beyond U+FFFF: none in the table) or no lead
        }
        const std::uint16_t code = table.Encode(point);
        if (code == TCp932Unicode::kNone) return false;
        if (code >= 0x100) *w++ = static_cast<char>(code >> 8);
        *w++ = static_cast<char>(code & 0xFF);
    }
    out.CommitTo(w);
    return true;
}

}  // namespace hanzen::library
