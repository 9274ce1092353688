#include "hanzen/simd/copy_scan.h"

namespace hanzen::simd {

std::size_t CopyScanScalar(const TCopyClasses& classes, const std::uint8_t* data, std::size_t size) {
    std::size_t j = 0;
    while (j + 1 < size) {
        const std::uint8_t b = data[j];
        if (!classes.Copy.Has(b)) break;
        j += classes.Lead.Has(b) ? 2 : 1;
    }
    return j;
}

}  // namespace hanzen::simd
