#include "library/source_reader.h"

#include <cstring>
#include <utility>

#include "library/errors.h"

namespace hanzen::library {

namespace {
constexpr char kEndOfInput = '\x1A';
}

TSourceReader::TSourceReader(platform::TFileSystem& files, platform::TFileHandle file, const std::string& path)
    : FRead([&files, file, &path](char* data, std::size_t size) {
          std::size_t got = 0;
          if (int rc = files.Read(file, data, size, got)) throw EInOutError(rc, path, TFileRole::Source);
          return got;
      }) {}

TSourceReader::TSourceReader(TReadFunction read) : FRead(std::move(read)) {}

std::size_t TSourceReader::Read(char* data, std::size_t size) {
    if (FEnded || size == 0) return 0;
    const std::size_t got = FRead(data, size);
    if (got == 0) {
        FEnded = true;
        return 0;
    }
    if (const void* stop = std::memchr(data, kEndOfInput, got)) {
        FEnded = true;
        FEndedAtMark = true;
        const auto before = static_cast<std::size_t>(static_cast<const char*>(stop) - data);
        FDelivered += before;
        return before;
    }
    FDelivered += got;
    return got;
}

}  // namespace hanzen::library
