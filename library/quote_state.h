// The reading of quoted fields, byte by byte (library/record_format.h gives
// the rules). The one home of the rule: the line splitter follows it to find
// the record ends outside quotes, and so does the parallel path's cutting pass
// through it; the record stream follows it to cut and unquote the fields.
//
// A quote byte is never the second byte of a double-byte character in code
// page 932 (trail bytes are 0x40..0x7E and 0x80..0xFC), nor part of a multi-
// byte UTF-8 sequence, so a byte scan reads it right in either text.
#pragma once

#include <cstdint>

namespace hanzen::library {

inline constexpr char kQuote = '"';

// Where the next byte of a record stands.
enum class TQuotePlace : std::uint8_t {
    FieldStart,  // before the first byte of a field
    Unquoted,    // in a field that did not start with a quote
    Quoted,      // inside the quotes: every byte but '"' is content
    AfterQuote,  // right after a '"' inside the quotes: it closed them, or a '"' follows to make ""
    Closed,      // after the closing quote: content up to the separator
};

// The place after byte c, which came at place and is no record end (a CR or
// LF that ends the record is one only outside the quotes: place != Quoted).
constexpr TQuotePlace NextPlace(TQuotePlace place, char c, char separator) {
    switch (place) {
    case TQuotePlace::Quoted:
        return c == kQuote ? TQuotePlace::AfterQuote : TQuotePlace::Quoted;
    case TQuotePlace::AfterQuote:
        if (c == kQuote) return TQuotePlace::Quoted;
        return c == separator ? TQuotePlace::FieldStart : TQuotePlace::Closed;
    case TQuotePlace::FieldStart:
        if (c == kQuote) return TQuotePlace::Quoted;
        return c == separator ? TQuotePlace::FieldStart : TQuotePlace::Unquoted;
    case TQuotePlace::Unquoted:
    case TQuotePlace::Closed:
        break;
    }
    return c == separator ? TQuotePlace::FieldStart : place;
}

}  // namespace hanzen::library
