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

// Copies the run of ASCII bytes at p (the same bytes in either text) to w, 8
// at a time while 8 are left: the 8 are written whole, so w needs 8 bytes of
// room however short the run. Returns where the run ends and the bytes
// written end (by value: a reference to w would keep it out of a register).
struct TAsciiRun {
    const std::uint8_t* P;
    char* W;
};
TAsciiRun CopyAscii(const std::uint8_t* p, const std::uint8_t* end, char* w) {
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
            return {p + run, w + run};
        }
        p += 8;
        w += 8;
    }
    while (p < end && *p < 0x80) *w++ = static_cast<char>(*p++);
    return {p, w};
}

// The UTF-8 of each code page 932 character, as the bytes to write: the
// table's decoding, U+FFFD for a byte that starts none. Double-byte codes are
// kept in a row of 256 trails for each lead byte (62 KiB, where every code
// would take 256 KiB), a byte that leads none pointing to an empty row, so a
// pair is found with two loads and no test.
class TUtf8OfCp932 {
public:
    struct TBytes {
        char Bytes[3];
        std::uint8_t Size;  // 0: no such double-byte character
    };
    static_assert(sizeof(TBytes) == 4, "written with one 4-byte store");

    static const TUtf8OfCp932& Get() {
        static const TUtf8OfCp932 table;
        return table;
    }

    const TBytes& Single(std::uint8_t b) const { return FSingles[b]; }
    // The double-byte character of lead and trail, or one of Size 0.
    const TBytes& Pair(std::uint8_t lead, std::uint8_t trail) const {
        return FPairs[static_cast<unsigned>(FRowOf[lead]) << 8 | trail];
    }

private:
    static constexpr unsigned kLeads = 0x1F + 0x1D;  // 0x81..0x9F, 0xE0..0xFC
    static constexpr unsigned kNoRow = kLeads;       // the empty row

    TUtf8OfCp932() {
        const TCp932Unicode& table = TCp932Unicode::Get();
        auto bytesOf = [](std::uint32_t u) {
            TBytes b{};
            b.Size = static_cast<std::uint8_t>(PutUtf8(u, b.Bytes) - b.Bytes);
            return b;
        };
        unsigned rows = 0;
        for (unsigned b = 0; b < 256; ++b) {
            const std::uint16_t u = table.Decode(static_cast<std::uint16_t>(b));
            FSingles[b] = bytesOf(u == TCp932Unicode::kNone ? kReplacement : u);
            FRowOf[b] = static_cast<std::uint8_t>(IsLeadByte(static_cast<std::uint8_t>(b)) ? rows++ : kNoRow);
            if (FRowOf[b] == kNoRow) continue;
            for (unsigned trail = 0; trail < 256; ++trail) {
                const std::uint16_t v = table.Decode(static_cast<std::uint16_t>(b << 8 | trail));
                if (v != TCp932Unicode::kNone) FPairs[FRowOf[b] << 8 | trail] = bytesOf(v);
            }
        }
    }

    TBytes FSingles[256];
    std::uint8_t FRowOf[256];
    TBytes FPairs[(kLeads + 1) * 256] = {};
};

// The code page 932 of each character of three UTF-8 bytes, by its code
// point, as the bytes of one little-endian 2-byte store: the lead (or the
// single byte) first, then the trail or 0 (no trail is 0, so the size is
// whether the second byte is set). A character the code page lacks, and a
// point below U+0800 (whose three bytes are an overlong form), have
// kNoBytes (FF FF starts no code): the run stops there with one test.
class TCp932OfThreeBytes {
public:
    static constexpr std::uint16_t kNoBytes = 0xFFFF;

    static const TCp932OfThreeBytes& Get() {
        static const TCp932OfThreeBytes table;
        return table;
    }
    const std::uint16_t* Bytes() const { return FBytes; }

private:
    TCp932OfThreeBytes() {
        const TCp932Unicode& table = TCp932Unicode::Get();
        for (std::uint32_t u = 0; u < 0x10000; ++u) {
            const std::uint16_t code = u < 0x800 ? TCp932Unicode::kNone : table.Encode(u);
            if (code == TCp932Unicode::kNone) {
                FBytes[u] = kNoBytes;
            } else if (code >= 0x100) {
                FBytes[u] = static_cast<std::uint16_t>(code >> 8 | (code & 0xFF) << 8);
            } else {
                FBytes[u] = code;
            }
        }
    }

    std::uint16_t FBytes[0x10000];
};

}  // namespace

void AppendCp932AsUtf8(const char* data, std::size_t size, hanzen::TOutBuffer& out) {
    const TUtf8OfCp932& table = TUtf8OfCp932::Get();
    const auto* p = reinterpret_cast<const std::uint8_t*>(data);
    const auto* end = p + size;
    // Each byte gives at most 3 bytes of UTF-8 (and CopyAscii needs 8 more,
    // a character's 4-byte store 1).
    char* w = out.Reserve(3 * size + 8);
    while (p < end) {
        // a run of double-byte characters (a byte that leads none finds an
        // empty row)
        for (; end - p >= 2; p += 2) {
            const TUtf8OfCp932::TBytes& pair = table.Pair(p[0], p[1]);
            if (pair.Size == 0) break;
            std::memcpy(w, &pair, 4);  // the size byte is written over by what follows
            w += pair.Size;
        }
        if (p == end) break;
        if (*p < 0x80) {
            const TAsciiRun run = CopyAscii(p, end, w);
            p = run.P;
            w = run.W;
            continue;
        }
        const TUtf8OfCp932::TBytes& single = table.Single(*p++);
        std::memcpy(w, &single, 4);
        w += single.Size;
    }
    out.CommitTo(w);
}

std::size_t AppendUtf8AsCp932(const char* data, std::size_t size, hanzen::TOutBuffer& out) {
    const TCp932Unicode& table = TCp932Unicode::Get();
    const std::uint16_t* const threeBytes = TCp932OfThreeBytes::Get().Bytes();
    const auto* p = reinterpret_cast<const std::uint8_t*>(data);
    const auto* end = p + size;
    // A character of one byte gives one byte, a longer one at most two (and
    // CopyAscii needs 8 more).
    char* w = out.Reserve(size + 8);
    // the text up to p taken, and what it gave
    auto Stop = [&](const std::uint8_t* at, char* written) {
        out.CommitTo(written);
        return static_cast<std::size_t>(at - reinterpret_cast<const std::uint8_t*>(data));
    };
    while (p < end) {
        const std::uint8_t b = *p;
        if (b < 0x80) {
            const TAsciiRun run = CopyAscii(p, end, w);
            p = run.P;
            w = run.W;
            continue;
        }
        if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) {
            // A run of three-byte characters (most of Japanese text), each
            // tested and decoded from one load while 4 bytes are left.
            const std::uint8_t* const start = p;
            while (end - p >= 4) {
                std::uint32_t v;
                std::memcpy(&v, p, 4);
                if ((v & 0xC0C0F0u) != 0x8080E0u) break;  // 1110xxxx 10xxxxxx 10xxxxxx
                const std::uint32_t point = (v & 0x0Fu) << 12 | (v >> 2 & 0xFC0u) | (v >> 16 & 0x3Fu);
                const std::uint16_t bytes = threeBytes[point];
                if (bytes == TCp932OfThreeBytes::kNoBytes) return Stop(p, w);
                std::memcpy(w, &bytes, 2);
                w += 1 + (bytes > 0xFF);
                p += 3;
            }
            if (p != start) continue;
        }
        std::uint32_t point;
        int length;
        if ((b & 0xF0) == 0xE0) {  // three bytes: most of Japanese text
            if (end - p < 3) return Stop(p, w);
            // continuation bytes (10xxxxxx) become their six bits, any other byte more
            const unsigned c1 = p[1] ^ 0x80u, c2 = p[2] ^ 0x80u;
            if (((c1 | c2) & 0xC0u) != 0) return Stop(p, w);
            point = (b & 0x0Fu) << 12 | c1 << 6 | c2;
            // no overlong form (E0 80..9F); a surrogate (ED A0..BF) is no
            // character of the table
            if (point < 0x800) return Stop(p, w);
            length = 3;
        } else if (b >= 0xC2 && b <= 0xDF) {
            if (end - p < 2 || (p[1] & 0xC0) != 0x80) return Stop(p, w);
            point = (b & 0x1Fu) << 6 | (p[1] & 0x3Fu);
            length = 2;
        } else {
            return Stop(p, w);  // four bytes (beyond U+FFFF: none in the table) or no lead
        }
        const std::uint16_t code = table.Encode(point);
        if (code == TCp932Unicode::kNone) return Stop(p, w);
        p += length;
        // one byte or two, written as two (the room allows): the lead first
        const bool pair = code >= 0x100;
        if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) {
            const std::uint16_t bytes = pair ? __builtin_bswap16(code) : code;
            std::memcpy(w, &bytes, 2);
        } else {
            w[0] = static_cast<char>(pair ? code >> 8 : code);
            w[1] = static_cast<char>(code & 0xFF);
        }
        w += 1 + pair;
    }
    out.CommitTo(w);
    return size;
}

}  // namespace hanzen::library
