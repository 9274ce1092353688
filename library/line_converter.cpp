#include "library/line_converter.h"

#include <cstring>

namespace csvconvert {

namespace {

constexpr char kCR = '\x0D';
constexpr char kLF = '\x0A';

}  // namespace

void TLineConverter::Feed(const char* data, std::size_t size, hanzen::TOutBuffer& out) {
    const char* p = data;
    const char* end = data + size;
    if (FAfterCR && p < end) {
        if (*p == kLF) ++p;  // the rest of a CR LF split between pieces
        FAfterCR = false;
    }
    while (p < end) {
        const char* cr = static_cast<const char*>(std::memchr(p, kCR, static_cast<std::size_t>(end - p)));
        const char* lineEnd = cr ? cr : end;
        if (lineEnd > p) {
            if (!FInLine) {
                FRecord.Begin();
                FInLine = true;
            }
            FRecord.Feed(p, static_cast<std::size_t>(lineEnd - p), out);
        }
        if (!cr) return;  // the line goes on in the next piece
        if (FInLine) {
            FRecord.End(out);
            FInLine = false;
        } else {
            out.Append("\r\n", 2);  // an empty line skips the record conversion
        }
        p = cr + 1;
        if (p == end) {
            FAfterCR = true;
        } else if (*p == kLF) {
            ++p;
        }
    }
}

void TLineConverter::Finish(hanzen::TOutBuffer& out) {
    if (FInLine) {
        FRecord.End(out);
        FInLine = false;
    }
    FAfterCR = false;
}

}  // namespace csvconvert
