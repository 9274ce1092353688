#include "library/line_converter.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>

#include "hanzen/simd/dispatch.h"

namespace hanzen::library {

namespace {

constexpr char kCR = '\x0D';
constexpr char kLF = '\x0A';

std::atomic<std::uint64_t> gCopyCheckAfter{TLineConverter::kCopyCheckAfter};
std::atomic<bool> gWholeLines{true};

}  // namespace

TLineRules LineRulesOf(const TRecordFormat& format, bool atStart) {
    TLineRules rules;
    rules.LfEndsLine = format.LfEndsRecord;
    rules.Quoted = format.Quoted;
    rules.Separator = SeparatorByte();
    rules.ByteOrderMark = atStart && format.Encoding == TEncoding::Utf8;
    return rules;
}

void TLineConverter::CheckCopyAfter(std::uint64_t bytes) { gCopyCheckAfter.store(bytes, std::memory_order_relaxed); }
void TLineConverter::UseWholeLines(bool on) { gWholeLines.store(on, std::memory_order_relaxed); }

TLineConverter::TLineConverter(const TRecordFormat& format, TSourcePlace place)
    : FFormat(format),
      FLines(*this, LineRulesOf(format, place.AtStart), place.AfterCR),
      FRecord(format),
      FInHeader(format.Header && place.AtStart),
      FCopyable(!format.Quoted && format.Encoding == TEncoding::Cp932),
      FWholeLines(!format.LfEndsRecord && gWholeLines.load(std::memory_order_relaxed)) {
    // A written CR LF is the source's where it has one; a written LF never is.
    FStops.KeepCrLf = format.LineEnd == TLineEnd::CrLf;
    FStops.LoneLfStops = format.LineEnd == TLineEnd::CrLf && format.LfEndsRecord;
}

void TLineConverter::Feed(const char* data, std::size_t size, hanzen::TOutBuffer& out) {
    FOut = &out;
    if (CopiesWhole(size)) CopyWhole(data, data + size);
    else if (FWholeLines && FRecord.TakesWholeLines()) FeedWholeLines(data, data + size);
    else if (FWholeLines && FRecord.TakesQuotedRecords()) FeedQuotedLines(data, data + size);
    else FLines.Feed(data, size);
    FOut = nullptr;
}

void TLineConverter::Finish(hanzen::TOutBuffer& out) {
    FOut = &out;
    FUnclosedQuoteLine = FLines.OpenQuoteLine();
    FLines.Finish();
    FOut = nullptr;
}

bool TLineConverter::CopiesWhole(std::size_t size) {
    if (!FCopyable) return false;
    const std::uint64_t after = gCopyCheckAfter.load(std::memory_order_relaxed);
    if (FTaken < after) {
        FTaken += size;
        if (FTaken < after) return false;
    }
    return FRecord.CopiesEverything();
}

const char* TLineConverter::FirstLineEnd(const char* p, const char* end) const {
    if (!FFormat.LfEndsRecord) {
        const void* cr = std::memchr(p, kCR, static_cast<std::size_t>(end - p));
        return cr ? static_cast<const char*>(cr) : end;
    }
    while (p < end && *p != kCR && *p != kLF) ++p;
    return p;
}

// The piece as the splitter and the record conversion would write it, when
// every record copies its bytes: the line ends that stop the kernel are
// rewritten as the splitter reads them (line_splitter.h), the rest copied.
void TLineConverter::CopyWhole(const char* p, const char* end) {
    if (FLines.InLine() && !FCopyingLine) {
        // A line the record conversion has begun ends there.
        const char* stop = FirstLineEnd(p, end);
        if (stop == end) {
            FLines.Feed(p, static_cast<std::size_t>(end - p));
            return;
        }
        FLines.Feed(p, static_cast<std::size_t>(stop + 1 - p));
        p = stop + 1;
    }
    bool inLine = FLines.InLine();
    bool afterCR = FLines.AfterCR();
    if (afterCR && p < end) {
        if (*p == kLF) ++p;  // the rest of a CR LF split between pieces
        afterCR = false;
    }
    const hanzen::simd::TLineCopy copy = hanzen::simd::ActiveLineCopy();
    while (p < end) {
        FInHeader = false;  // a header is copied as it is too
        const std::size_t left = static_cast<std::size_t>(end - p);
        char* at = FOut->Reserve(left);
        const std::size_t n = copy(p, left, at, FStops);
        FOut->CommitTo(at + n);
        if (n != 0) {
            // The copy ends in a line unless at a line end it kept: a CR LF,
            // or an LF alone where that ends a line (the copy stops at a
            // lone LF before a CR LF is written instead).
            const bool lineEnd = p[n - 1] == kLF && (FFormat.LfEndsRecord || (n >= 2 && p[n - 2] == kCR));
            inLine = !lineEnd;
        }
        p += n;
        if (p == end) break;
        AppendLineEnd(FFormat.LineEnd, *FOut);
        inLine = false;
        if (*p++ == kCR) {
            if (p == end) afterCR = true;
            else if (*p == kLF) ++p;
        }
    }
    FLines.Resume(inLine, afterCR);
    FCopyingLine = inLine;
}

// The lines up to the piece's last CR (and an LF right after it) as the
// splitter would cut them, through the record walk in one call; a header
// or a line the whole-piece copy began ends first, and the bytes after the
// last line end start a line through the splitter.
void TLineConverter::FeedWholeLines(const char* p, const char* end) {
    // back from the end: the bytes after the last CR are less than a line
    const auto back = std::find(std::make_reverse_iterator(end), std::make_reverse_iterator(p), kCR);
    if (back.base() == p) {
        FLines.Feed(p, static_cast<std::size_t>(end - p));
        return;
    }
    const char* lastCR = back.base() - 1;
    // (a UTF-8 line begun, or a byte-order mark that may still come, too)
    const bool utf8 = FFormat.Encoding == TEncoding::Utf8;
    if (FInHeader || FCopyingLine || (utf8 && (FInRecord || FLines.MarkPending()))) {
        const char* stop = FirstLineEnd(p, end);
        FLines.Feed(p, static_cast<std::size_t>(stop + 1 - p));
        p = stop + 1;
        if (p > lastCR) {
            FLines.Feed(p, static_cast<std::size_t>(end - p));
            return;
        }
    }
    p = FLines.TakeLfAfterCR(p, end);
    FRecord.FeedRecords(p, static_cast<std::size_t>(lastCR + 1 - p), *FOut, FInRecord);
    FInRecord = false;
    p = lastCR + 1;
    const bool afterCR = p == end;
    if (!afterCR && *p == kLF) ++p;
    FLines.Resume(false, afterCR);
    if (p < end) FLines.Feed(p, static_cast<std::size_t>(end - p));
}

// Quoted fields: the records of simple fields in one call of the record
// conversion, each other line (and the line in progress, a header) through
// the splitter, which is told of the lines it did not see.
void TLineConverter::FeedQuotedLines(const char* p, const char* end) {
    if (FInHeader || FInRecord || FLines.MarkPending()) p = FLines.FeedLine(p, end);
    while (p < end) {
        p = FLines.TakeLfAfterCR(p, end);
        if (p == end) return;
        std::uint64_t records = 0;
        const char* stop = FRecord.FeedQuotedRecords(p, end, *FOut, records);
        if (stop > p) {
            FLines.SkipLines(records, stop == end && stop[-1] == kCR);
            p = stop;
            continue;
        }
        p = FLines.FeedLine(p, end);
    }
}

// Copied as it is, ahead of every record.
void TLineConverter::ByteOrderMark() { FOut->Append("\xEF\xBB\xBF", 3); }

void TLineConverter::Piece(const char* data, std::size_t size, bool ends) {
    if (FInHeader || FCopyingLine) {
        FOut->Append(data, size);
        return;
    }
    if (!FInRecord) {
        FRecord.Begin();
        FInRecord = true;
    }
    FRecord.Feed(data, size, *FOut, ends);
}

void TLineConverter::LineEnd(bool empty, const char*) {
    if (empty || FInHeader || FCopyingLine) {
        FInHeader = false;
        FCopyingLine = false;
        AppendLineEnd(FFormat.LineEnd, *FOut);  // an empty line skips the record conversion
        return;
    }
    FRecord.End(*FOut);
    FInRecord = false;
}

}  // namespace hanzen::library
