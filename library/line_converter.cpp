#include "library/line_converter.h"

namespace hanzen::library {

TLineRules LineRulesOf(const TRecordFormat& format, bool atStart) {
    TLineRules rules;
    rules.LfEndsLine = format.LfEndsRecord;
    rules.Quoted = format.Quoted;
    rules.Separator = SeparatorByte();
    rules.ByteOrderMark = atStart && format.Encoding == TEncoding::Utf8;
    return rules;
}

TLineConverter::TLineConverter(const TRecordFormat& format, TSourcePlace place)
    : FFormat(format),
      FLines(*this, LineRulesOf(format, place.AtStart), place.AfterCR),
      FRecord(format),
      FInHeader(format.Header && place.AtStart) {}

void TLineConverter::Feed(const char* data, std::size_t size, hanzen::TOutBuffer& out) {
    FOut = &out;
    FLines.Feed(data, size);
    FOut = nullptr;
}

void TLineConverter::Finish(hanzen::TOutBuffer& out) {
    FOut = &out;
    FUnclosedQuoteLine = FLines.OpenQuoteLine();
    FLines.Finish();
    FOut = nullptr;
}

// Copied as it is, ahead of every record.
void TLineConverter::ByteOrderMark() { FOut->Append("\xEF\xBB\xBF", 3); }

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
