// Byte helpers shared by the tests: files read and written as they are, and
// bytes shown in hex (the glyphs would hide what a test compares).
#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace hanzen::test_support {

// "0x83 0x4B" for the bytes 0x83 0x4B; "(empty)" for none.
inline std::string Hex(const std::string& s) {
    std::string out;
    char buf[8];
    for (unsigned char c : s) {
        std::snprintf(buf, sizeof buf, "%s0x%02X", out.empty() ? "" : " ", c);
        out += buf;
    }
    return out.empty() ? "(empty)" : out;
}

inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

}  // namespace hanzen::test_support
