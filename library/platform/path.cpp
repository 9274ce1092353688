#include "library/platform/path.h"

namespace csvconvert::platform {

namespace {

bool IsLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

}  // namespace

std::string Win32DirectoryPart(const std::string& path) {
    const std::size_t n = path.size();
    std::size_t cut = 0;
    // i is the 0-based index of the byte at position i + 1.
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char b = static_cast<unsigned char>(path[i]);
        if (IsLeadByte(b)) {
            ++i;  // the trail byte goes with it
            continue;
        }
        if (b != ':' && b != '\\') continue;
        const std::size_t p = i + 1;
        cut = p;
        if (i + 1 < n && path[i + 1] == '\\') {
            cut = p + 1;  // "C:\" and "\\" keep their second byte
            ++i;
        } else if (b == '\\' && p > 1) {
            cut = p - 1;
        }
    }
    return path.substr(0, cut);
}

}  // namespace csvconvert::platform
