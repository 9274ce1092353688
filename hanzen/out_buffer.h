// An output byte buffer that grows without clearing what it adds.
//
// The conversion writes up to 4 bytes ahead of each result's end, so a growing
// std::string would fill every new byte with zeros first. This buffer keeps
// its storage between uses (Clear keeps the capacity) and leaves new storage
// unfilled until written.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

namespace hanzen {

class TOutBuffer {
public:
    const char* Data() const { return FData.get(); }
    std::size_t Size() const { return FSize; }
    bool Empty() const { return FSize == 0; }
    std::size_t Capacity() const { return FCapacity; }
    void Clear() { FSize = 0; }
    std::string Str() const { return std::string(Data(), FSize); }

    // Room for at least n more bytes; returns where they go.
    char* Reserve(std::size_t n) {
        if (FCapacity - FSize < n) Grow(n);
        return FData.get() + FSize;
    }
    // Takes the bytes written from Reserve's pointer up to end.
    void CommitTo(const char* end) { FSize = static_cast<std::size_t>(end - FData.get()); }

    void Append(const char* data, std::size_t n) {
        if (n == 0) return;
        std::memcpy(Reserve(n), data, n);
        FSize += n;
    }
    void Append(const std::string& s) { Append(s.data(), s.size()); }
    void Push(char c) { *Reserve(1) = c; ++FSize; }

private:
    void Grow(std::size_t n) {
        std::size_t capacity = FCapacity < 256 ? 256 : FCapacity * 2;
        while (capacity - FSize < n) capacity *= 2;
        std::unique_ptr<char[]> data(new char[capacity]);
        if (FSize != 0) std::memcpy(data.get(), FData.get(), FSize);
        FData = std::move(data);
        FCapacity = capacity;
    }

    std::unique_ptr<char[]> FData;
    std::size_t FSize = 0;
    std::size_t FCapacity = 0;
};

// The string form of a writer into a buffer: write fills scratch (cleared
// first, so its storage is reused) and what it wrote goes on the end of out.
template <typename Write>
void AppendThrough(TOutBuffer& scratch, std::string& out, Write write) {
    scratch.Clear();
    write(scratch);
    out.append(scratch.Data(), scratch.Size());
}

}  // namespace hanzen
