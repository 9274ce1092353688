#include "library/line_converter.h"

namespace hanzen::library {

void TLineConverter::Feed(const char* data, std::size_t size, hanzen::TOutBuffer& out) {
    FOut = &out;
    FLines.Feed(data, size);
    FOut = nullptr;
}

void TLineConverter::Finish(hanzen::TOutBuffer& out) {
    FOut = &out;
    FLines.Finish();
    FOut = nullptr;
}

void TLineConverter::Piece(const char* data, std::size_t size) {
    if (!FInRecord) {
        FRecord.Begin();
        FInRecord = true;
    }
    FRecord.Feed(data, size, *FOut);
}

void TLineConverter::LineEnd(bool empty) {
    if (empty) {
        FOut->Append("\r\n", 2);  // an empty line skips the record conversion
        return;
    }
    FRecord.End(*FOut);
    FInRecord = false;
}

}  // namespace hanzen::library
