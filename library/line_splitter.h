// The source's line rules, over bytes that arrive in pieces.
//
// A line runs up to the next CR; the CR and an LF right after it are its line
// end, so a lone CR ends a line and an LF after anything else is an ordinary
// byte. A last line without a line end is still a line; an empty source has
// no line. The bytes may come in pieces of any size (a CR LF split between two
// pieces included), so lines have no length limit. The first 0x1A, which ends
// the input, is cut off by the source reader (library/source_reader.h).
//
// A splitter may start in the middle of a source, right after a CR (the
// parallel path cuts the source after a CR and starts each chunk so): an LF
// as its first byte is then the rest of that line end.
//
// The sink hears of each line as pieces and an end:
//   void Piece(const char* data, std::size_t size);  // size > 0
//   void LineEnd(bool empty);                         // empty: no piece came
#pragma once

#include <cstddef>
#include <cstring>

namespace hanzen::library {

template <class TSink>
class TLineSplitter {
public:
    // afterCR: the bytes before the first piece ended with a CR.
    explicit TLineSplitter(TSink& sink, bool afterCR = false) : FSink(sink), FAfterCR(afterCR) {}

    void Feed(const char* data, std::size_t size) {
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
                FSink.Piece(p, static_cast<std::size_t>(lineEnd - p));
                FInLine = true;
            }
            if (!cr) return;  // the line goes on in the next piece
            FSink.LineEnd(!FInLine);
            FInLine = false;
            p = cr + 1;
            if (p == end) {
                FAfterCR = true;
            } else if (*p == kLF) {
                ++p;
            }
        }
    }

    // Whether the bytes so far ended with a CR (an LF may follow).
    bool AfterCR() const { return FAfterCR; }

    // The end of the input: ends a last line that has no line end.
    void Finish() {
        if (FInLine) FSink.LineEnd(false);
        FInLine = false;
        FAfterCR = false;
    }

private:
    static constexpr char kCR = '\x0D';
    static constexpr char kLF = '\x0A';

    TSink& FSink;
    bool FInLine = false;   // a piece of the current line has come
    bool FAfterCR = false;  // the last piece ended with a CR; an LF may follow
};

}  // namespace hanzen::library
