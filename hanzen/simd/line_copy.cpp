/*
 * Tests one byte at a time against its neighbours in the source, and breaks before writing the
 * byte that stops the copy.
 */
#include "hanzen/simd/line_copy.h"

namespace hanzen::simd {

std::size_t LineCopyScalar(const char* data, std::size_t size, char* out, TLineEndStops stops) {
    std::size_t i = 0;
    for (; i < size; ++i) {
        const char c = data[i];
        if (c == '\r' && (!stops.KeepCrLf || i + 1 == size || data[i + 1] != '\n')) break;
        if (c == '\n' && stops.LoneLfStops && (i == 0 || data[i - 1] != '\r')) break;
        out[i] = c;
    }
    return i;
}

}  // namespace hanzen::simd
