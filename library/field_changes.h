// Counts the fields whose converted bytes differ from their source bytes.
// Both sides arrive in pieces of any size (a field may span many reads, and
// the converter may hold a few bytes back), so only the side that is ahead is
// kept, and nothing more once the field is known to have changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace hanzen::library {

class TFieldChanges {
public:
    void Source(const char* data, std::size_t size) { Take(data, size, true); }
    void Output(const char* data, std::size_t size) { Take(data, size, false); }
    // The field is complete on both sides.
    void FieldEnd() {
        if (FChanged || !FAhead.empty()) ++FCount;
        FChanged = false;
        FAhead.clear();
    }
    std::uint64_t Count() const { return FCount; }

private:
    void Take(const char* data, std::size_t size, bool source) {
        if (FChanged || size == 0) return;
        if (FAhead.empty() || FAheadIsSource == source) {
            FAhead.append(data, size);
            FAheadIsSource = source;
            return;
        }
        const std::size_t n = size < FAhead.size() ? size : FAhead.size();
        if (std::memcmp(FAhead.data(), data, n) != 0) {
            FChanged = true;
            FAhead.clear();
            return;
        }
        FAhead.erase(0, n);
        if (n < size) {
            FAhead.assign(data + n, size - n);
            FAheadIsSource = source;
        }
    }

    std::string FAhead;  // bytes of one side the other has not matched yet
    bool FAheadIsSource = false;
    bool FChanged = false;
    std::uint64_t FCount = 0;
};

}  // namespace hanzen::library
