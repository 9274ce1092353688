#include "python/text_conversion.h"

#include <stdexcept>

#include "hanzen/hanzen.h"

namespace hanzen::python {

namespace {

hanzen::THanZen& ThreadConverter(const hanzen::TOptions& options) {
    thread_local hanzen::THanZen converter(nullptr);
    converter.SetOptions(options);
    return converter;
}

}  // namespace

void ConvertCp932(const hanzen::TOptions& options, const char* data, std::size_t size, hanzen::TOutBuffer& out) {
    ThreadConverter(options).ConvertSpan(data, size, true, out);
}

void ConvertUtf8(const hanzen::TOptions&, const char*, std::size_t, hanzen::TOutBuffer&) {
    throw std::logic_error("str is not converted yet: pass code page 932 bytes");
}

}  // namespace hanzen::python
