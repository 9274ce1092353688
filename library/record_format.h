// How the records of a source are read and written: the options of a run of
// the record walk, beside the column settings.
//
// The default value is the library's own format (records end at CR or CR LF,
// fields split at every separator byte, code page 932 text, records written
// with CR LF). A settings file may ask for quoted fields and UTF-8 text
// ([Common] Quote and Encoding, see SettingsFormat); the rest are options of
// a run that only a caller sets (the CLI's --lf, --eol and --header).
//
// Quoted fields (Quoted): a field that starts with '"' runs to the next '"'
// that is not doubled; "" inside it is one '"'; the separator, CR and LF
// inside the quotes are field content, so a record ends only at a CR (or,
// with LfEndsRecord, an LF) outside quotes. Bytes between a closing quote and
// the next separator belong to the same field; they convert as a text of
// their own (the closing quote ends the converter's look-ahead), so that each
// part is written back where it stood. The column's options convert
// the field's content, never its quotes; a quoted field is written quoted
// with '"' doubled; an unquoted field that the conversion gives more
// separators, quotes, CRs or LFs than it had is written quoted, so that the
// conversion can never add or move a column. A quote left open makes the
// rest of the input one field, written back without a closing quote and
// without a line end after it (either would read as part of the field).
//
// UTF-8 text (Encoding Utf8): each character that code page 932 encodes (and
// whose encoding decodes back to it) converts exactly as its code page 932
// bytes do, and is written as the UTF-8 of the result; every other byte
// (characters code page 932 lacks, invalid UTF-8) is copied as it is and ends
// any look-ahead of the converter. A byte-order mark at the start of the
// source is copied and belongs to no field.
#pragma once

#include <cstdint>

#include "hanzen/out_buffer.h"

namespace hanzen::library {

enum class TEncoding : std::uint8_t { Cp932, Utf8 };
enum class TLineEnd : std::uint8_t { CrLf, Lf };

struct TRecordFormat {
    bool Quoted = false;                    // RFC 4180 fields with either separator
    TEncoding Encoding = TEncoding::Cp932;  // the text of the source and the destination
    bool LfEndsRecord = false;              // a lone LF also ends a record (as CR and CR LF do)
    TLineEnd LineEnd = TLineEnd::CrLf;      // what ends each written record
    bool Header = false;                    // the first record is copied unchanged

    bool operator==(const TRecordFormat& o) const {
        return Quoted == o.Quoted && Encoding == o.Encoding && LfEndsRecord == o.LfEndsRecord &&
               LineEnd == o.LineEnd && Header == o.Header;
    }
    bool operator!=(const TRecordFormat& o) const { return !(*this == o); }
};

// Appends the line end that ends each written record (two stores, once a
// line: no call of memcpy however the compiler inlines).
inline void AppendLineEnd(TLineEnd lineEnd, hanzen::TOutBuffer& out) {
    if (lineEnd == TLineEnd::Lf) {
        out.Push('\n');
        return;
    }
    char* at = out.Reserve(2);
    at[0] = '\r';
    at[1] = '\n';
    out.CommitTo(at + 2);
}

// The value of [Common] Encoding that asks for UTF-8; any other is code page 932.
inline constexpr std::int32_t kUtf8CodePage = 65001;
inline constexpr std::int32_t kCp932CodePage = 932;

// The format the library-wide settings ask for: Quote and Encoding as last
// loaded (library/settings.h), everything else the default.
TRecordFormat SettingsFormat();

}  // namespace hanzen::library
