#include "hanzen/simd/copy_scan.h"

namespace hanzen::simd {

namespace {

TCopyClasses::TNibbleRows RowsOf(const TByteSet& set) {
    TCopyClasses::TNibbleRows rows;
    for (int b = 0; b < 256; ++b) {
        if (set.Has(static_cast<std::uint8_t>(b))) rows.Rows[b >> 7][b & 15] |= static_cast<std::uint8_t>(1u << (b >> 4 & 7));
    }
    return rows;
}

}  // namespace

TCopyClasses::TCopyClasses(const TByteSet& lead, const TByteSet& copy)
    : FLead(lead), FCopy(copy), FLeadRows(RowsOf(lead)), FCopyRows(RowsOf(copy)) {}

TKernelRun CopyScanScalar(const TCopyClasses& classes, const std::uint8_t* data, std::size_t size,
                          const TFieldStops& stops) {
    TKernelRun run;
    std::size_t j = 0;
    while (j + 1 < size) {
        const std::uint8_t b = data[j];
        if (b == stops.Separator) {
            if (run.Separators == stops.Crossings) break;
            ++run.Separators;
            ++j;
            continue;
        }
        if (!classes.Copy().Has(b)) break;
        if (classes.Lead().Has(b)) {
            if (data[j + 1] == stops.Separator) break;  // the lead ends its field alone
            j += 2;
        } else {
            ++j;
        }
    }
    run.Read = j;
    return run;
}

}  // namespace hanzen::simd
