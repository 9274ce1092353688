// The source's lines converted as its bytes arrive (the line rules are in
// line_splitter.h): an empty line becomes CR LF alone, every other line goes
// through the record conversion, which ends it with CR LF.
#pragma once

#include <cstddef>

#include "hanzen/out_buffer.h"
#include "library/line_splitter.h"
#include "library/record.h"

namespace hanzen::library {

class TLineConverter {
public:
    // afterCR: the source is taken up right after a CR (see line_splitter.h).
    explicit TLineConverter(bool afterCR = false) : FLines(*this, afterCR) {}
    TLineConverter(const TLineConverter&) = delete;
    TLineConverter& operator=(const TLineConverter&) = delete;

    // Converts the next bytes of the source (as the source reader gives them).
    void Feed(const char* data, std::size_t size, hanzen::TOutBuffer& out);
    // The end of the source: ends a last line that has no line end.
    void Finish(hanzen::TOutBuffer& out);

    // The splitter's sink.
    void Piece(const char* data, std::size_t size);
    void LineEnd(bool empty);

private:
    TLineSplitter<TLineConverter> FLines;
    TRecordStream FRecord;
    bool FInRecord = false;
    hanzen::TOutBuffer* FOut = nullptr;  // during Feed and Finish
};

}  // namespace hanzen::library
