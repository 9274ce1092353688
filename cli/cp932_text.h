// Code page 932 text on a UTF-8 terminal, and back: the tool's examples are
// written in UTF-8 and its data is code page 932.
#pragma once

#include <cstddef>
#include <string>

namespace hanzen::cli {

// Code page 932 text in UTF-8; a byte iconv cannot take shows as '?'.
std::string Cp932ToUtf8(const std::string& text);

// UTF-8 text in code page 932; a character without a code page 932 form
// shows as '?'.
std::string Utf8ToCp932(const std::string& text);

// A field as the preview shows it: UTF-8, with control bytes and bytes that
// are no character written as escapes (\t, \n, \r, \\, \xHH), and the number
// of terminal columns it takes. A code page 932 character takes as many
// columns as it has bytes (half-width one, full-width two), which is what
// terminals give their UTF-8 forms.
struct TDisplayText {
    std::string Utf8;
    std::size_t Width = 0;
};
TDisplayText ForDisplay(const std::string& cp932);
// The same for UTF-8 text (the UTF-8 mode's fields): bytes that are no UTF-8
// are escaped.
TDisplayText ForDisplayUtf8(const std::string& utf8);

}  // namespace hanzen::cli
