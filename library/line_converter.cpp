#include "library/line_converter.h"

namespace hanzen::library {

namespace {
constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr std::size_t kByteOrderMarkSize = 3;
}  // namespace

TLineRules LineRulesOf(const TRecordFormat& format) {
    TLineRules rules;
    rules.LfEndsLine = format.LfEndsRecord;
    rules.Quoted = format.Quoted;
    rules.Separator = SeparatorByte();
    return rules;
}

TLineConverter::TLineConverter(const TRecordFormat& format, TSourcePlace place)
    : FFormat(format),
      FLines(*this, LineRulesOf(format), place.AfterCR),
      FRecord(format),
      FInHeader(format.Header && place.AtStart),
      FBomPending(format.Encoding == TEncoding::Utf8 && place.AtStart) {}

void TLineConverter::Feed(const char* data, std::size_t size, hanzen::TOutBuffer& out) {
    FOut = &out;
    // The byte-order mark may come in pieces; the bytes matched so far are
    // held until it is known whether they are one.
    while (FBomPending && size > 0) {
        if (*data != kByteOrderMark[FBomSeen]) {
            FBomPending = false;
            FeedLines(kByteOrderMark, FBomSeen);
            break;
        }
        ++data;
        --size;
        if (++FBomSeen == kByteOrderMarkSize) {
            FBomPending = false;
            out.Append(kByteOrderMark, kByteOrderMarkSize);
        }
    }
    FeedLines(data, size);
    FOut = nullptr;
}

void TLineConverter::FeedLines(const char* data, std::size_t size) {
    if (size != 0) FLines.Feed(data, size);
}

void TLineConverter::Finish(hanzen::TOutBuffer& out) {
    FOut = &out;
    if (FBomPending) {
        FBomPending = false;
        FeedLines(kByteOrderMark, FBomSeen);
    }
    FUnclosedQuoteLine = FLines.OpenQuoteLine();
    FLines.Finish();
    FOut = nullptr;
}

void TLineConverter::Piece(const char* data, std::size_t size) {
    if (FInHeader) {
        FOut->Append(data, size);
        return;
    }
    if (!FInRecord) {
        FRecord.Begin();
        FInRecord = true;
    }
    FRecord.Feed(data, size, *FOut);
}

void TLineConverter::LineEnd(bool empty, const char*) {
    if (empty || FInHeader) {
        FInHeader = false;
        AppendLineEnd(FFormat.LineEnd, *FOut);  // an empty line skips the record conversion
        return;
    }
    FRecord.End(*FOut);
    FInRecord = false;
}

}  // namespace hanzen::library
