/*
 * Hands out the input in pieces and ends it at a read of 0 bytes or at the first 0x1A. Read and
 * ReadView differ in where the bytes lie, but both pass them through Deliver, which finds the end
 * and counts. Once FEnded is set, neither touches the source again.
 */
#include "library/source_reader.h"

#include <cstring>
#include <utility>

#include "library/errors.h"

namespace hanzen::library {

namespace {
constexpr char kEndOfInput = '\x1A';
}

// Both the lambda and FPath refer to the caller's string, so path and files must outlive the
// reader.
TSourceReader::TSourceReader(platform::TFileSystem& files, platform::TFileHandle file, const std::string& path)
    : FRead([&files, file, &path](char* data, std::size_t size) {
          std::size_t got = 0;
          if (int rc = files.Read(file, data, size, got)) throw EInOutError(rc, path, TFileRole::Source);
          return got;
      }),
      FFiles(&files),
      FFile(file),
      FPath(&path) {}

TSourceReader::TSourceReader(TReadFunction read) : FRead(std::move(read)) {}

std::size_t TSourceReader::Read(char* data, std::size_t size) {
    if (FEnded || size == 0) return 0;
    return Deliver(data, FRead(data, size));
}

std::size_t TSourceReader::ReadView(std::size_t size, const char*& data) {
    data = nullptr;
    if (FEnded || size == 0) return 0;
    std::size_t got = 0;
    if (FFiles != nullptr) {
        if (int rc = FFiles->ReadView(FFile, size, data, got)) throw EInOutError(rc, *FPath, TFileRole::Source);
        // This lasts for the reader's life; got is then replaced by the FRead below.
        if (data == nullptr) FFiles = nullptr;  // lends nothing: read into the buffer from now on
    }
    if (data == nullptr) {
        if (FBufferSize < size) {
            FBuffer.reset(new char[size]);
            FBufferSize = size;
        }
        got = FRead(FBuffer.get(), size);
        data = FBuffer.get();
    }
    return Deliver(data, got);
}

std::size_t TSourceReader::Deliver(const char* data, std::size_t got) {
    if (got == 0) {
        FEnded = true;
        return 0;
    }
    // With 0x1A at offset 4 of 10 bytes, 4 are delivered; at offset 0 the caller gets 0, the end.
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
