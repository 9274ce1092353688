// Code page 932 and Unicode, character by character, as the UTF-8 mode of the
// record walk needs them. The mappings are generated from Python's cp932
// codec into cp932_unicode_table.cpp (scripts/gen_cp932_unicode.py).
//
// A code is a single byte b (as b) or a double-byte character (lead * 256 +
// trail). Decode knows every code of the table; Encode only the characters
// whose code decodes back to them, so that a character whose code page 932
// form would come back as another character (U+301C, written 0x8160, which
// reads as U+FF5E) counts as one code page 932 lacks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hanzen::library {

struct TCp932Mapping {
    std::uint16_t Code;
    std::uint16_t Unicode;
    std::uint8_t RoundTrip;  // 1: the character encodes back to this code
};

extern const TCp932Mapping kCp932Mappings[];
extern const std::size_t kCp932MappingCount;

class TCp932Unicode {
public:
    static constexpr std::uint16_t kNone = 0xFFFF;

    // The lookups, built from the table on first use (thread-safe).
    static const TCp932Unicode& Get();

    // The character of code, or kNone.
    std::uint16_t Decode(std::uint16_t code) const { return FDecode[code]; }
    // The code of character u that decodes back to u, or kNone.
    std::uint16_t Encode(std::uint32_t u) const { return u < 0x10000 ? FEncode[u] : kNone; }

private:
    TCp932Unicode();

    std::uint16_t FDecode[0x10000];
    std::uint16_t FEncode[0x10000];
};

}  // namespace hanzen::library
