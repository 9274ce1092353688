#include "hanzen/simd/copy_scan.h"

namespace hanzen::simd {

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
        if (!classes.Copy.Has(b)) break;
        if (classes.Lead.Has(b)) {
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
