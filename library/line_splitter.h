// The source's line rules, over bytes that arrive in pieces.
//
// A line runs up to the next CR; the CR and an LF right after it are its line
// end, so a lone CR ends a line and an LF after anything else is an ordinary
// byte. A last line without a line end is still a line; an empty source has
// no line. The bytes may come in pieces of any size (a CR LF split between two
// pieces included), so lines have no length limit. The first 0x1A, which ends
// the input, is cut off by the source reader (library/source_reader.h).
//
// Two rules of a record format (library/record_format.h) change this: with
// LfEndsRecord a lone LF ends a line too; with Quoted a CR or LF inside the
// quotes of a field is content, not a line end (library/quote_state.h), and
// the splitter counts the source's lines to say where a quote was opened.
// With ByteOrderMark (UTF-8 text from the source's start) a UTF-8 byte-order
// mark as the first bytes belongs to no line: the sink hears of it alone.
//
// A splitter may start in the middle of a source, right after a CR (the
// parallel path cuts the source after a CR and starts each chunk so): an LF
// as its first byte is then the rest of that line end.
//
// The sink hears of each line as pieces and an end:
//   void Piece(const char* data, std::size_t size, bool ends);  // size > 0;
//                                                    // ends: the line ends right after it
//   void LineEnd(bool empty, const char* next);      // empty: no piece came;
//                                                    // next: the byte after the line end's CR or LF
//   void ByteOrderMark();                            // the source starts with one
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "library/byte_find.h"
#include "library/quote_state.h"

namespace hanzen::library {

// What ends a line.
struct TLineRules {
    bool LfEndsLine = false;  // a lone LF ends a line, as a CR does
    bool Quoted = false;      // nothing inside quotes ends a line
    char Separator = ',';     // where fields start, for the quotes
    bool ByteOrderMark = false;  // a UTF-8 byte-order mark may start the bytes
};

template <class TSink>
class TLineSplitter {
public:
    // afterCR: the bytes before the first piece ended with a CR.
    explicit TLineSplitter(TSink& sink, const TLineRules& rules = {}, bool afterCR = false)
        : FSink(sink), FRules(rules), FAfterCR(afterCR), FLastWasCR(afterCR), FMarkPending(rules.ByteOrderMark) {}

    void Feed(const char* data, std::size_t size) {
        const char* p = data;
        const char* end = data + size;
        // The mark may come in pieces; the bytes matched so far are held
        // until it is known whether they are one.
        while (FMarkPending && p < end) {
            if (*p != kByteOrderMark[FMarkSeen]) {
                ReleaseHeldMark();
                break;
            }
            ++p;
            if (++FMarkSeen == sizeof kByteOrderMark - 1) {
                FMarkPending = false;
                FSink.ByteOrderMark();
            }
        }
        FeedLines(p, end);
    }

    // Whether the bytes so far ended with a CR (an LF may follow).
    bool AfterCR() const { return FAfterCR; }
    // Whether a line has begun that has not ended.
    bool InLine() const { return FInLine; }
    // Whether the bytes so far may still be the start of a byte-order mark.
    bool MarkPending() const { return FMarkPending; }
    // The sink took bytes past the splitter (the line converter's copy of
    // whole pieces): whether they left a line open and ended with a CR.
    // Neither quoted nor with a byte-order mark still to come.
    void Resume(bool inLine, bool afterCR) {
        FInLine = inLine;
        FAfterCR = FLastWasCR = afterCR;
    }
    // The bytes from p on without the LF that ends a CR LF split between
    // pieces, when p starts with it.
    const char* TakeLfAfterCR(const char* p, const char* end) {
        if (FAfterCR && p < end) {
            if (*p == kLF) ++p;
            FAfterCR = false;
            FLastWasCR = false;
        }
        return p;
    }
    // Feeds the bytes up to the end of the line in progress, or else of the
    // next line (its line end, with an LF right after its CR, included), or
    // all of them when it does not end among them; returns where it stopped.
    // No byte-order mark may still come.
    const char* FeedLine(const char* p, const char* end) {
        p = TakeLfAfterCR(p, end);
        return p < end ? FeedOneLine(p, end) : p;
    }
    // The sink took lines whole past the splitter, each ended by a CR (and
    // an LF right after it), none with a quote left open, the last ending
    // with a CR when afterCR; quoted, no byte-order mark still to come.
    void SkipLines(std::uint64_t lines, bool afterCR) {
        FLines += lines;
        FInLine = false;
        FPlace = TQuotePlace::FieldStart;
        FAfterCR = FLastWasCR = afterCR;
    }
    // With Quoted: the line (from 1) on which the quote that is still open
    // was opened, 0 when no quote is open.
    std::uint64_t OpenQuoteLine() const { return FPlace == TQuotePlace::Quoted ? FQuoteLine : 0; }

    // The end of the input: ends a last line that has no line end.
    void Finish() {
        if (FMarkPending) ReleaseHeldMark();
        if (FInLine) FSink.LineEnd(false, nullptr);
        FInLine = false;
        FAfterCR = false;
    }

private:
    static constexpr char kCR = '\x0D';
    static constexpr char kLF = '\x0A';
    static constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

    // The start of a mark that was none: ordinary bytes after all.
    void ReleaseHeldMark() {
        FMarkPending = false;
        FeedLines(kByteOrderMark, kByteOrderMark + FMarkSeen);
    }

    void FeedLines(const char* p, const char* end) {
        p = TakeLfAfterCR(p, end);
        while (p < end) p = FeedOneLine(p, end);
    }

    // The line from p (p < end): its pieces, and its end with an LF right
    // after its CR; returns where it stopped.
    const char* FeedOneLine(const char* p, const char* end) {
        const char* stop = FindLineEnd(p, end);
        if (stop > p) {
            FSink.Piece(p, static_cast<std::size_t>(stop - p), stop != end);
            FInLine = true;
        }
        if (stop == end) return end;  // the line goes on in the next piece
        const bool cr = *stop == kCR;
        p = stop + 1;
        FSink.LineEnd(!FInLine, p);
        FInLine = false;
        FPlace = TQuotePlace::FieldStart;
        if (!cr) return p;
        if (p == end) {
            FAfterCR = true;
        } else if (*p == kLF) {
            ++p;
            FLastWasCR = false;
        }
        return p;
    }

    // The first byte in [p, end) that ends the line, or end.
    const char* FindLineEnd(const char* p, const char* end) {
        if (FRules.Quoted) return FindQuotedLineEnd(p, end);
        if (!FRules.LfEndsLine) {
            const void* cr = std::memchr(p, kCR, static_cast<std::size_t>(end - p));
            return cr ? static_cast<const char*>(cr) : end;
        }
        while (p < end && *p != kCR && *p != kLF) ++p;
        return p;
    }

    // The same, following the quotes, and counting lines as an editor does
    // (a CR, an LF, or a CR LF is one line end) to know where a quote opened.
    // Only quotes, separators, CR and LF move the quote state, so the bytes
    // between them are skipped with a search for the next one.
    const char* FindQuotedLineEnd(const char* p, const char* end) {
        const char* const base = p;
        const TByteFind outside(kQuote, FRules.Separator, kCR, kLF);
        const TByteFind inside(kQuote, kCR, kLF, kQuote);
        while (p < end) {
            if (FPlace == TQuotePlace::Quoted) {
                // Inside the quotes only the next quote matters; the line
                // ends there are counted.
                const char* stop = inside.Find(base, p, end);
                if (stop > p) FLastWasCR = false;
                if (stop == end) return end;
                const char c = *stop;
                p = stop + 1;
                if (c == kQuote) {
                    FLastWasCR = false;
                    FPlace = TQuotePlace::AfterQuote;
                    if (end - p >= 2 && p[0] == FRules.Separator && p[1] == kQuote) {
                        // "," : the field ends and the next opens its quotes
                        FPlace = TQuotePlace::Quoted;
                        FQuoteLine = FLines + 1;
                        p += 2;
                    }
                    continue;
                }
                if (c == kCR || !FLastWasCR) ++FLines;
                FLastWasCR = c == kCR;
                continue;
            }
            char c = *p;
            if (c != kQuote && c != FRules.Separator && c != kCR && c != kLF) {
                // ordinary bytes: content up to the next one that is not
                const char* stop = outside.Find(base, p + 1, end);
                FLastWasCR = false;
                FPlace = NextPlace(FPlace, c, FRules.Separator);
                p = stop;
                if (p == end) return end;
                c = *p;
            }
            const bool lineBreak = c == kCR || c == kLF;
            if (lineBreak && (c == kCR || FRules.LfEndsLine)) {
                if (c == kCR || !FLastWasCR) ++FLines;
                FLastWasCR = c == kCR;
                return p;
            }
            if (lineBreak && (c == kCR || !FLastWasCR)) ++FLines;
            FLastWasCR = c == kCR;
            const TQuotePlace next = NextPlace(FPlace, c, FRules.Separator);
            if (next == TQuotePlace::Quoted && FPlace == TQuotePlace::FieldStart) FQuoteLine = FLines + 1;
            FPlace = next;
            ++p;
        }
        return end;
    }

    TSink& FSink;
    TLineRules FRules;
    bool FInLine = false;   // a piece of the current line has come
    bool FAfterCR = false;  // the last piece ended with a CR; an LF may follow
    // With Quoted only:
    TQuotePlace FPlace = TQuotePlace::FieldStart;
    bool FLastWasCR = false;     // for counting a CR LF as one line end
    std::uint64_t FLines = 0;    // line ends so far
    std::uint64_t FQuoteLine = 0;
    // With ByteOrderMark only:
    bool FMarkPending;
    std::size_t FMarkSeen = 0;
};

}  // namespace hanzen::library
