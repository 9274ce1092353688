/*
 * Spreads the mapping table into two arrays indexed by code and by character, so each later lookup
 * is one array read.
 */
#include "library/cp932_unicode.h"

namespace hanzen::library {

const TCp932Unicode& TCp932Unicode::Get() {
    static const TCp932Unicode lookups;
    return lookups;
}

TCp932Unicode::TCp932Unicode() {
    // Entries that no table row sets keep kNone, the sign of a missing mapping.
    for (std::uint16_t& d : FDecode) d = kNone;
    for (std::uint16_t& e : FEncode) e = kNone;
    for (std::size_t i = 0; i < kCp932MappingCount; ++i) {
        const TCp932Mapping& m = kCp932Mappings[i];
        FDecode[m.Code] = m.Unicode;
        if (m.RoundTrip) FEncode[m.Unicode] = m.Code;
    }
}

}  // namespace hanzen::library
