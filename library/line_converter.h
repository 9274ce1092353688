// The source's lines, cut and converted as its bytes arrive.
//
// A line runs up to the next CR; the CR and an LF right after it are its line
// end, so a lone CR ends a line and an LF after anything else is an ordinary
// byte. An empty line becomes CR LF alone; every other line goes through the
// record conversion, which ends it with CR LF. A last line without a line end
// is still a line. The bytes may come in pieces of any size (a CR LF split
// between two pieces included), so lines have no length limit.
#pragma once

#include <cstddef>

#include "hanzen/out_buffer.h"
#include "library/record.h"

namespace csvconvert {

class TLineConverter {
public:
    // Converts the next bytes of the source (none after its first 0x1A).
    void Feed(const char* data, std::size_t size, hanzen::TOutBuffer& out);
    // The end of the source: ends a last line that has no line end.
    void Finish(hanzen::TOutBuffer& out);

private:
    TRecordStream FRecord;
    bool FInLine = false;   // bytes of the current line went into FRecord
    bool FAfterCR = false;  // the last piece ended with a CR; an LF may follow
};

}  // namespace csvconvert
