#include "library/platform/path.h"

namespace hanzen::library::platform {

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

std::string Win32DirectoryPrefix(const std::string& path) {
    std::string part = Win32DirectoryPart(path);
    if (part.empty()) return part;
    // The last character, walked from the start as Win32DirectoryPart walks:
    // a byte 0x5C that belongs to a double-byte character is no separator.
    std::size_t last = 0;
    for (std::size_t i = 0; i < part.size(); i += IsLeadByte(static_cast<unsigned char>(part[i])) ? 2 : 1)
        last = i;
    const bool endsWithSeparator = last == part.size() - 1 && (part[last] == ':' || part[last] == '\\');
    if (!endsWithSeparator) part += '\\';
    return part;
}

}  // namespace hanzen::library::platform
