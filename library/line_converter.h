// The source's lines converted as its bytes arrive (the line rules are in
// line_splitter.h): an empty line becomes a line end alone, every other line
// goes through the record conversion, which ends it with the format's line end.
//
// With the format's Header the first line of the source is copied unchanged
// (followed by the format's line end); in UTF-8 a byte-order mark at the
// source's start is copied and belongs to no field.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hanzen/out_buffer.h"
#include "library/line_splitter.h"
#include "library/record.h"
#include "library/record_format.h"

namespace hanzen::library {

// Where in the source a line converter takes it up.
struct TSourcePlace {
    bool AtStart = true;   // at the source's first byte (a header, a byte-order mark)
    bool AfterCR = false;  // right after a CR (see line_splitter.h)
};

// The line rules a record format and the settings' separator give, for bytes
// that start at the source's start when atStart (a byte-order mark).
TLineRules LineRulesOf(const TRecordFormat& format, bool atStart = true);

class TLineConverter {
public:
    explicit TLineConverter(const TRecordFormat& format = {}, TSourcePlace place = {});
    TLineConverter(const TLineConverter&) = delete;
    TLineConverter& operator=(const TLineConverter&) = delete;

    // Converts the next bytes of the source (as the source reader gives them).
    void Feed(const char* data, std::size_t size, hanzen::TOutBuffer& out);
    // The end of the source: ends a last line that has no line end.
    void Finish(hanzen::TOutBuffer& out);

    // With quoted fields: the line (from 1) where a quote opened that never
    // closed before the end, 0 when none did. Known after Finish.
    std::uint64_t UnclosedQuoteLine() const { return FUnclosedQuoteLine; }

    // Counts the fields the conversion changed (TRecordStream::CountChangedFields);
    // a header line is none.
    void CountChangedFields() { FRecord.CountChangedFields(); }
    std::uint64_t ChangedFields() const { return FRecord.ChangedFields(); }

    // The splitter's sink.
    void Piece(const char* data, std::size_t size);
    void LineEnd(bool empty, const char* next);
    void ByteOrderMark();

private:

    TRecordFormat FFormat;
    TLineSplitter<TLineConverter> FLines;
    TRecordStream FRecord;
    bool FInRecord = false;
    bool FInHeader;  // the first line, copied as it is
    std::uint64_t FUnclosedQuoteLine = 0;
    hanzen::TOutBuffer* FOut = nullptr;  // during Feed and Finish
};

}  // namespace hanzen::library
