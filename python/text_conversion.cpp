#include "python/text_conversion.h"

#include <stdexcept>

#include "hanzen/hanzen.h"
#include "hanzen/text_stream.h"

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

void ConvertUtf8(const hanzen::TStepTable&, const char*, std::size_t, hanzen::TOutBuffer&) {
    throw std::logic_error("str is not converted yet: pass code page 932 bytes");
}

}  // namespace hanzen::python
