// One text converted with a set of options: code page 932 bytes, or UTF-8.
//
// Each thread converts with a converter of its own, kept from call to call
// with the lookup tables of the option sets it used last, so any number of
// threads may convert at once (and hold no Python lock while they do).
#pragma once

#include <cstddef>

#include "hanzen/options.h"
#include "hanzen/out_buffer.h"

namespace hanzen::python {

// Appends the conversion of the code page 932 text [data, data + size).
void ConvertCp932(const hanzen::TOptions& options, const char* data, std::size_t size, hanzen::TOutBuffer& out);

// Appends the conversion of the UTF-8 text [data, data + size): each
// character code page 932 has converts as it does there; every other byte
// is copied.
void ConvertUtf8(const hanzen::TOptions& options, const char* data, std::size_t size, hanzen::TOutBuffer& out);

}  // namespace hanzen::python
