#include "library/utf8_text.h"

#include <cstring>

namespace hanzen::library {

namespace {

// 0x81..0x9F and 0xE0..0xFC: with bit 5 flipped, the one range 0xA1..0xDC.
bool IsLeadByte(std::uint8_t b) { return static_cast<std::uint8_t>((b ^ 0x20) - 0xA1) < 0x3C; }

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

// Copies the run of ASCII bytes at p (the same bytes in either text), 8 at a
// time while 8 are left: the 8 are written whole, so w needs 8 bytes of room
// however short the run. Returns where the run ends.
const std::uint8_t* CopyAscii(const std::uint8_t* p, const std::uint8_t* end, char*& w) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        std::memcpy(w, &word, 8);
        std::uint64_t high = word & kHighBits;
        if (high != 0) {
            // the bytes before the first that is not ASCII (the lowest
            // address is the first byte in either byte order of the word)
            unsigned run = 0;
            if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) {
                run = static_cast<unsigned>(__builtin_ctzll(high)) / 8;
            } else {
                while (p[run] < 0x80) ++run;
            }
            p += run;
            w += run;
            return p;
        }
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
    // Each byte gives at most 3 bytes of UTF-8 (and CopyAscii needs 8 more).
    char* w = out.Reserve(3 * size + 8);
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
    // A character of one byte gives one byte, a longer one at most two (and
    // CopyAscii needs 8 more).
    char* w = out.Reserve(size + 8);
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
            if (end - p < 3) return false;
            // continuation bytes (10xxxxxx) become their six bits, any other byte more
            const unsigned c1 = p[1] ^ 0x80u, c2 = p[2] ^ 0x80u;
            if (((c1 | c2) & 0xC0u) != 0) return false;
            point = (b & 0x0Fu) << 12 | c1 << 6 | c2;
            // no overlong form (E0 80..9F); a surrogate (ED A0..BF) is no
            // character of the table
            if (point < 0x800) return false;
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
