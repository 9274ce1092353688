// Texts converted with a set of options: code page 932 bytes, or UTF-8.
//
// The options are compiled once into step tables (Compile), which any
// number of threads then convert with at once, holding no Python lock; each
// thread converts through a TTextConverter of its own (one per batch).
#pragma once

#include <cstddef>
#include <memory>

#include "hanzen/options.h"
#include "hanzen/out_buffer.h"
#include "hanzen/step_table.h"
#include "hanzen/text_stream.h"

namespace hanzen::python {

using TCompiled = std::shared_ptr<const hanzen::TStepTable>;

// The step tables of the options, for the conversions below.
TCompiled Compile(const hanzen::TOptions& options);

class TTextConverter {
public:
    TTextConverter();

    // Appends the conversion of the code page 932 text [data, data + size).
    void ConvertCp932(const hanzen::TStepTable& tables, const char* data, std::size_t size, hanzen::TOutBuffer& out);

    // Appends the conversion of the UTF-8 text [data, data + size): each
    // character code page 932 has converts as it does there; every other
    // byte is copied, and ends any look-ahead.
    void ConvertUtf8(const hanzen::TStepTable& tables, const char* data, std::size_t size, hanzen::TOutBuffer& out);

private:
    hanzen::TTextStream FStream;
    hanzen::TOutBuffer FCp932;      // a run of UTF-8 text as code page 932
    hanzen::TOutBuffer FConverted;  // its conversion
};

}  // namespace hanzen::python
