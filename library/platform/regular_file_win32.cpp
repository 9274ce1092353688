#include <windows.h>

#include <cstdio>

#include "library/platform/regular_file.h"

namespace hanzen::library::platform {

std::optional<std::vector<char>> ReadRegularFile(const std::string& path) {
    // c_str would name a shorter path than one holding a NUL byte
    if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
    // Not msvcrt's stat: it takes a last byte 0x5C for a trailing separator
    // and finds nothing, even when that byte is the trail byte of a code page
    // 932 character (表, ソ). The ANSI function reads the name as characters.
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return std::nullopt;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return std::nullopt;
    std::optional<std::vector<char>> bytes(std::in_place);
    char chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes->insert(bytes->end(), chunk, chunk + n);
    if (std::ferror(file) != 0) bytes.reset();
    std::fclose(file);
    return bytes;
}

}  // namespace hanzen::library::platform
