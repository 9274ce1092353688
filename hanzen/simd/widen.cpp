/*
 * Walks the text one character at a time, testing each byte as a separator, then against the
 * windows, then against the copied bytes, and ends the run before the first byte that none of them
 * takes.
 */
#include "hanzen/simd/widen.h"

#include "hanzen/byte_model.h"

namespace hanzen::simd {

TKernelRun WidenScalar(const TWidenClasses& classes, const std::uint8_t* data, std::size_t size,
                       const TFieldStops& stops, char* out) {
    TKernelRun run;
    std::size_t i = 0;
    char* at = out;
    // the last byte only when no byte of the record follows it
    const std::size_t end = stops.Final ? size : size - (size > 0);
    // An empty text gives end 0, not a wrapped size, and so an empty run.
    while (i < end) {
        const std::uint8_t b = data[i];
        if (b == stops.Separator) {
            // The separator that ends the run is left unread; with Crossings 0 that is the first
            // one.
            if (run.Separators == stops.Crossings) break;
            ++run.Separators;
            *at++ = static_cast<char>(b);
            ++i;
            continue;
        }
        unsigned offset = 0;
        const TWidenClasses::TWindow* window = classes.WindowOf(b, offset);
        if (window == nullptr) {
            if (!classes.IsCopied(b)) break;
            *at++ = static_cast<char>(b);
            ++i;
            continue;
        }
        const std::uint8_t flags = window->Flags[offset];
        // A window byte that is no member ends the run even if Copied holds it.
        if (!(flags & TWidenClasses::kMember)) break;
        std::uint8_t joined = 0;
        bool takesMark = false;
        // Bounded by size, not end: of two bytes without Final, a joining kana at 0 still takes
        // the mark at 1, and Read is 2.
        if (window == &classes.Window && classes.TakesMarks && i + 1 < size) {
            const std::uint8_t next = data[i + 1];
            if (next == kVoicedMark && (flags & TWidenClasses::kJoinsVoiced)) {
                joined = classes.Voiced[offset];
                takesMark = true;
            } else if (next == kSemiVoicedMark && (flags & TWidenClasses::kJoinsSemiVoiced)) {
                joined = classes.SemiVoiced[offset];
                takesMark = true;
            }
        }
        *at++ = static_cast<char>(window->First[offset]);
        if (flags & TWidenClasses::kTwoBytes) *at++ = static_cast<char>(window->Second[offset] + joined);
        i += takesMark ? 2 : 1;
    }
    run.Read = i;
    run.Written = static_cast<std::size_t>(at - out);
    return run;
}

}  // namespace hanzen::simd
