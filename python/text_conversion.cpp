#include "python/text_conversion.h"

#include "hanzen/hanzen.h"
#include "library/utf8_text.h"

namespace hanzen::python {

namespace {

// The converter whose tables every Converter uses: a base converter, whose
// options are never set (each text starts with the tables of its own).
const hanzen::THanZen& BaseConverter() {
    static const hanzen::THanZen converter(nullptr);
    return converter;
}

}  // namespace

TCompiled Compile(const hanzen::TOptions& options) { return BaseConverter().Compiled(options); }

TTextConverter::TTextConverter() : FStream(BaseConverter()) {}

void TTextConverter::ConvertCp932(const hanzen::TStepTable& tables, const char* data, std::size_t size,
                                  hanzen::TOutBuffer& out) {
    FStream.Start(tables);
    FStream.Feed(data, size, out);
    FStream.Finish(out);
}

void TTextConverter::ConvertUtf8(const hanzen::TStepTable& tables, const char* data, std::size_t size,
                                 hanzen::TOutBuffer& out) {
    // The record walk's UTF-8 mode for one text: runs of characters code
    // page 932 has convert as code page 932, every other byte is copied and
    // ends the run (and with it any look-ahead).
    FCp932.Clear();
    auto convertRun = [&] {
        if (FCp932.Empty()) return;
        FConverted.Clear();
        ConvertCp932(tables, FCp932.Data(), FCp932.Size(), FConverted);
        hanzen::library::AppendCp932AsUtf8(FConverted.Data(), FConverted.Size(), out);
        FCp932.Clear();
    };
    auto copy = [&](const char* bytes, std::size_t n) {
        convertRun();
        out.Append(bytes, n);
    };
    hanzen::library::TUtf8Reader reader;
    reader.Feed(data, size, FCp932, copy);
    reader.Finish(copy);
    convertRun();
}

}  // namespace hanzen::python
