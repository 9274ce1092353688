// The source's lines converted as its bytes arrive (the line rules are in
// line_splitter.h): an empty line becomes a line end alone, every other line
// goes through the record conversion, which ends it with the format's line end.
//
// With the format's Header the first line of the source is copied unchanged
// (followed by the format's line end); in UTF-8 a byte-order mark at the
// source's start is copied and belongs to no field.
//
// When the records come out as they go in (TRecordStream::CopiesEverything:
// no column changes a byte), the output is the source but at the line ends
// the format rewrites: a piece is then copied whole by the line copy kernel
// (hanzen/simd/line_copy.h), which stops only at those line ends. A line
// the record conversion has begun ends there, and one the copy has begun is
// copied to its end, as the settings at a line's start convert it all.
//
// Otherwise, when records end at CR (not at a lone LF too), the piece's
// whole lines go to the record conversion in one call rather than a line
// at a time through the splitter (TRecordStream::FeedRecords and, with
// quoted fields, FeedQuotedRecords): the bytes it writes are the same, the
// splitter still cutting a header, a line begun in an earlier piece, the
// piece's last line and every line the one call does not take.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hanzen/out_buffer.h"
#include "hanzen/simd/line_copy.h"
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

    // Bytes a converter takes (counting the piece at hand) before it checks
    // whether its records copy everything: the check completes each
    // column's tables, which costs about as much as converting this many
    // bytes. Tests set 0 to copy short sources whole.
    static constexpr std::uint64_t kCopyCheckAfter = 1 << 18;
    static void CheckCopyAfter(std::uint64_t bytes);
    // Whether the plain format's whole lines go to the record walk in one
    // call (the default), or every line through the splitter alone; tests
    // compare the two.
    static void UseWholeLines(bool on);

    // The splitter's sink.
    void Piece(const char* data, std::size_t size, bool ends);
    void LineEnd(bool empty, const char* next);
    void ByteOrderMark();

private:
    bool CopiesWhole(std::size_t size);
    void FeedWholeLines(const char* p, const char* end);
    void FeedQuotedLines(const char* p, const char* end);
    void CopyWhole(const char* p, const char* end);
    // The first byte in [p, end) that ends a line, or end.
    const char* FirstLineEnd(const char* p, const char* end) const;

    TRecordFormat FFormat;
    TLineSplitter<TLineConverter> FLines;
    TRecordStream FRecord;
    bool FInRecord = false;
    bool FInHeader;  // the first line, copied as it is
    std::uint64_t FUnclosedQuoteLine = 0;
    // The whole-piece copy: whether the format allows it (plain code page
    // 932), the line ends it stops at, the bytes taken so far (up to the
    // check), and whether the line in progress is one it began.
    bool FCopyable;
    // The piece's whole lines go to the record walk in one call (unquoted
    // records ended at CR), not a line at a time through the splitter.
    bool FWholeLines;
    hanzen::simd::TLineEndStops FStops;
    std::uint64_t FTaken = 0;
    bool FCopyingLine = false;
    hanzen::TOutBuffer* FOut = nullptr;  // during Feed and Finish
};

}  // namespace hanzen::library
