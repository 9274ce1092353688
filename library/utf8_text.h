// UTF-8 text read as code page 932 characters, and code page 932 written as
// UTF-8: the two ends of the record walk's UTF-8 mode.
#pragma once

#include <cstddef>
#include <cstdint>

#include "hanzen/out_buffer.h"
#include "library/cp932_unicode.h"

namespace hanzen::library {

// Appends the UTF-8 of the code page 932 text [data, data + size) to out. A
// byte that starts no character of the table (which converted valid text never
// holds) is written as U+FFFD, so the output is valid UTF-8 whatever the input.
void AppendCp932AsUtf8(const char* data, std::size_t size, hanzen::TOutBuffer& out);

// Appends the code page 932 bytes of the UTF-8 text [data, data + size) up to
// the first byte that starts no character code page 932 encodes (and decodes
// back to it): a character the code page lacks, invalid or unfinished UTF-8.
// Returns how many bytes of the text that is (size: all of them); the bytes
// appended are what TUtf8Reader gives for them. For text that comes whole.
std::size_t AppendUtf8AsCp932(const char* data, std::size_t size, hanzen::TOutBuffer& out);

// Reads UTF-8 text in pieces of any size. Each character that code page 932
// encodes (and decodes back to it) goes to cp932 as its code page 932 bytes;
// every other byte (a character code page 932 lacks, a byte of invalid UTF-8)
// is handed to the foreign function as it is, in order with the rest.
//   foreign(const char* data, std::size_t size): flushes cp932 first.
// The code page 932 bytes of a piece are collected in cp932 and are the
// caller's to take after each Feed and foreign call.
class TUtf8Reader {
public:
    TUtf8Reader() : FTable(TCp932Unicode::Get()) {}

    template <class TForeign>
    void Feed(const char* data, std::size_t size, hanzen::TOutBuffer& cp932, TForeign&& foreign);
    // The end of the text: a sequence left unfinished is foreign bytes.
    template <class TForeign>
    void Finish(TForeign&& foreign) {
        if (FHeld != 0) foreign(reinterpret_cast<const char*>(FSeq), FHeld);
        FHeld = 0;
        FNeed = 0;
    }

private:
    static int SequenceLength(std::uint8_t lead) {
        if (lead >= 0xC2 && lead <= 0xDF) return 2;
        if (lead >= 0xE0 && lead <= 0xEF) return 3;
        if (lead >= 0xF0 && lead <= 0xF4) return 4;
        return 0;
    }
    // The second byte's range that keeps a sequence short, no surrogate and
    // within U+10FFFF.
    static bool SecondByteFits(std::uint8_t lead, std::uint8_t b) {
        if (lead == 0xE0) return b >= 0xA0 && b <= 0xBF;
        if (lead == 0xED) return b >= 0x80 && b <= 0x9F;
        if (lead == 0xF0) return b >= 0x90 && b <= 0xBF;
        if (lead == 0xF4) return b >= 0x80 && b <= 0x8F;
        return (b & 0xC0) == 0x80;
    }

    // Appends the code page 932 bytes of code; false for kNone.
    static bool Put(std::uint16_t code, hanzen::TOutBuffer& cp932) {
        if (code == TCp932Unicode::kNone) return false;
        char* w = cp932.Reserve(2);
        if (code >= 0x100) *w++ = static_cast<char>(code >> 8);
        *w++ = static_cast<char>(code & 0xFF);
        cp932.CommitTo(w);
        return true;
    }

    const TCp932Unicode& FTable;
    std::uint8_t FSeq[4] = {};  // the sequence read so far
    unsigned FHeld = 0;         // its bytes
    unsigned FNeed = 0;         // bytes still to come
    std::uint32_t FPoint = 0;   // its code point so far
};

template <class TForeign>
void TUtf8Reader::Feed(const char* data, std::size_t size, hanzen::TOutBuffer& cp932, TForeign&& foreign) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(data);
    const auto* end = p + size;
    while (p < end) {
        if (FNeed == 0) {
            if (*p < 0x80) {
                const std::uint8_t* q = p + 1;
                while (q < end && *q < 0x80) ++q;
                cp932.Append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(q - p));
                p = q;
                continue;
            }
            const int length = SequenceLength(*p);
            if (length != 0 && end - p >= length && SecondByteFits(p[0], p[1]) &&
                (length < 3 || (p[2] & 0xC0) == 0x80) && (length < 4 || (p[3] & 0xC0) == 0x80)) {
                // A whole valid sequence in this piece.
                std::uint32_t point = p[0] & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
                for (int k = 1; k < length; ++k) point = (point << 6) | (p[k] & 0x3F);
                if (!Put(FTable.Encode(point), cp932)) foreign(reinterpret_cast<const char*>(p), length);
                p += length;
                continue;
            }
            if (length == 0) {
                foreign(reinterpret_cast<const char*>(p), 1);
                ++p;
                continue;
            }
            FSeq[0] = *p;
            FHeld = 1;
            FNeed = static_cast<unsigned>(length - 1);
            FPoint = *p & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
            ++p;
            continue;
        }
        const bool fits = FHeld == 1 ? SecondByteFits(FSeq[0], *p) : (*p & 0xC0) == 0x80;
        if (!fits) {
            // The sequence so far is invalid; this byte starts afresh.
            foreign(reinterpret_cast<const char*>(FSeq), FHeld);
            FHeld = 0;
            FNeed = 0;
            continue;
        }
        FSeq[FHeld++] = *p;
        FPoint = (FPoint << 6) | (*p & 0x3F);
        ++p;
        if (--FNeed != 0) continue;
        if (!Put(FTable.Encode(FPoint), cp932)) foreign(reinterpret_cast<const char*>(FSeq), FHeld);
        FHeld = 0;
    }
}

}  // namespace hanzen::library
