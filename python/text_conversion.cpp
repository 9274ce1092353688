#include "python/text_conversion.h"

#include "hanzen/hanzen.h"
#include "hanzen/text_stream.h"
#include "library/utf8_text.h"

namespace hanzen::python {

namespace {

// The converter whose tables every Converter uses: a base converter, whose
// options are never set (each text starts with the tables of its own).
const hanzen::THanZen& BaseConverter() {
    static const hanzen::THanZen converter(nullptr);
    return converter;
}

hanzen::TTextStream& ThreadStream(const hanzen::TStepTable& tables) {
    thread_local hanzen::TTextStream stream(BaseConverter());
    stream.Start(tables);
    return stream;
}

}  // namespace

TCompiled Compile(const hanzen::TOptions& options) { return BaseConverter().Compiled(options); }

void ConvertCp932(const hanzen::TStepTable& tables, const char* data, std::size_t size, hanzen::TOutBuffer& out) {
    hanzen::TTextStream& stream = ThreadStream(tables);
    stream.Feed(data, size, out);
    stream.Finish(out);
}

void ConvertUtf8(const hanzen::TStepTable& tables, const char* data, std::size_t size, hanzen::TOutBuffer& out) {
    // The record walk's UTF-8 mode for one text: runs of characters code
    // page 932 has convert as code page 932, every other byte is copied and
    // ends the run (and with it any look-ahead).
    thread_local hanzen::TOutBuffer cp932;
    thread_local hanzen::TOutBuffer converted;
    cp932.Clear();
    auto convertRun = [&] {
        if (cp932.Empty()) return;
        converted.Clear();
        ConvertCp932(tables, cp932.Data(), cp932.Size(), converted);
        hanzen::library::AppendCp932AsUtf8(converted.Data(), converted.Size(), out);
        cp932.Clear();
    };
    auto copy = [&](const char* bytes, std::size_t n) {
        convertRun();
        out.Append(bytes, n);
    };
    hanzen::library::TUtf8Reader reader;
    reader.Feed(data, size, cp932, copy);
    reader.Finish(copy);
    convertRun();
}

}  // namespace hanzen::python
