/*
 * Turns sets of lead and copied bytes into the lookup forms vector kernels load, and walks a text
 * by those sets one character at a time. The constructor derives nibble rows and range compares
 * from the same two sets, so both forms must give the same answer for a byte. The scalar walk asks
 * the sets directly and returns the length taken and the separators crossed.
 */
#include "hanzen/simd/copy_scan.h"

#include <algorithm>

namespace hanzen::simd {

namespace {

template <typename TSet>
TCopyClasses::TNibbleRows RowsOf(const TSet& has) {
    TCopyClasses::TNibbleRows rows;
    for (int b = 0; b < 256; ++b) {
        if (has(static_cast<std::uint8_t>(b))) rows.Add(static_cast<std::uint8_t>(b));
    }
    return rows;
}

// For the range 0x81 to 0x9F, Bias is 0x01 and Limit is -97: 0x9F gives -98 and is in, 0xA0 gives
// -97 and is out.
TCopyClasses::TRangeCompares RangesOf(const TByteSet& set) {
    TCopyClasses::TRangeCompares ranges;
    auto add = [&ranges](int lo, int hi) {
        std::fill_n(ranges.Bias[ranges.Count], 16, static_cast<std::uint8_t>(lo + 0x80));
        std::fill_n(ranges.Limit[ranges.Count], 16, static_cast<std::int8_t>(hi - lo - 0x7F));
        ++ranges.Count;
    };
    for (std::size_t r = 0; r < set.Count; ++r) {
        // Unsplit, the limit would be 128, which wraps to -128 as a signed byte and matches
        // nothing.
        if (set.Hi[r] - set.Lo[r] == 0xFF) {
            add(0x00, 0x7F);
            add(0x80, 0xFF);
        } else {
            add(set.Lo[r], set.Hi[r]);
        }
    }
    return ranges;
}

}  // namespace

TCopyClasses::TCopyClasses(const TByteSet& lead, const TByteSet& copy, const std::vector<TPartialLead>& partial)
    : FLead(lead),
      FCopy(copy),
      FLeadRows(RowsOf([&lead](std::uint8_t b) { return lead.Has(b); })),
      FCopyRows(RowsOf([&copy](std::uint8_t b) { return copy.Has(b); })),
      FLeadRanges(RangesOf(lead)),
      FCopyRanges(RangesOf(copy)) {
    for (const TPartialLead& p : partial) {
        if (FPartialCount == kMaxPartialLeads) break;
        if (!lead.Has(p.Lead) || copy.Has(p.Lead) || FPartialOf[p.Lead] != 0) continue;
        FPartial[FPartialCount] = p;
        FTrailRows[FPartialCount] = RowsOf([&p](std::uint8_t t) { return p.Trails[t]; });
        // The count rises only after both arrays are filled at the old index, so a skipped entry
        // leaves no gap.
        FPartialOf[p.Lead] = static_cast<std::uint8_t>(++FPartialCount);
    }
}

TKernelRun CopyScanScalar(const TCopyClasses& classes, const std::uint8_t* data, std::size_t size,
                          const TFieldStops& stops) {
    TKernelRun run;
    std::size_t j = 0;
    // the text's last byte starts no character unless the text ends the record
    const std::size_t starts = stops.Final ? size : size - (size > 0);
    while (j < starts) {
        const std::uint8_t b = data[j];
        // Tested before the classes, so a separator that is also in Copy or Lead still counts as
        // one.
        if (b == stops.Separator) {
            if (run.Separators == stops.Crossings) break;
            ++run.Separators;
            ++j;
            continue;
        }
        // Reached only when Final is set; it keeps the reads of data[j + 1] below inside the text.
        if (j + 1 == size) {
            // the last byte, alone: copied unless it would take a trail
            if (!classes.Copy().Has(b) || classes.Lead().Has(b)) break;
            ++j;
        } else if (!classes.Copy().Has(b)) {
            // a partial lead's pair, or the end of the run
            const std::uint8_t trail = data[j + 1];
            if (trail == stops.Separator || !classes.CopiesPartialPair(b, trail)) break;
            j += 2;
        } else if (classes.Lead().Has(b)) {
            if (data[j + 1] == stops.Separator) break;  // the lead ends its field alone
            // May step past starts but not past size: an unfinished text of one copied pair gives
            // 2.
            j += 2;
        } else {
            ++j;
        }
    }
    run.Read = j;
    return run;
}

}  // namespace hanzen::simd
