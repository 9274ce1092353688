// The source's bytes as the conversion reads them: up to the end of the file
// or up to its first 0x1A byte, whichever comes first (nothing after that byte
// belongs to the input, however many bytes follow).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "library/platform/file.h"

namespace hanzen::library {

// Reads up to size bytes into data and returns how many (0 at the end).
using TReadFunction = std::function<std::size_t(char* data, std::size_t size)>;

class TSourceReader {
public:
    // Reads the open file through files; a failed read throws EInOutError
    // with the failure's code and path.
    TSourceReader(platform::TFileSystem& files, platform::TFileHandle file, const std::string& path);
    // Reads whatever read gives (it reports its own failures).
    explicit TSourceReader(TReadFunction read);

    // Reads up to size bytes of the input into data; returns how many, 0 once
    // the input has ended (and on every call after that).
    std::size_t Read(char* data, std::size_t size);
    // The same without a copy where the file layer lends the bytes it read
    // (TFileSystem::ReadView): points data at up to size bytes of the input,
    // valid until the next call, and returns how many. Otherwise they are
    // read into a buffer of the reader's own. A reader is read with Read or
    // with ReadView, not both.
    std::size_t ReadView(std::size_t size, const char*& data);

    // Whether the input ended at a 0x1A byte (rather than at the end of the
    // file), and the bytes of input read before it: once it ended at a 0x1A,
    // that byte's offset in the file.
    bool EndedAtMark() const { return FEndedAtMark; }
    std::uint64_t Delivered() const { return FDelivered; }

private:
    // Takes got bytes just read at data, up to the end of the input.
    std::size_t Deliver(const char* data, std::size_t got);

    TReadFunction FRead;
    // The file read, when the layer may lend its bytes.
    platform::TFileSystem* FFiles = nullptr;
    platform::TFileHandle FFile = platform::kNoFile;
    const std::string* FPath = nullptr;
    std::unique_ptr<char[]> FBuffer;  // ReadView's, when nothing is lent
    std::size_t FBufferSize = 0;
    bool FEnded = false;
    bool FEndedAtMark = false;
    std::uint64_t FDelivered = 0;
};

}  // namespace hanzen::library
