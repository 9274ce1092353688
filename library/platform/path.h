// Path rules of the platforms that are pure functions of the path's bytes, so
// that each can be tested on any platform.
#pragma once

#include <string>

namespace hanzen::library::platform {

// The directory part of a Windows path in code page 932, the folder in which
// the temporary file is made (the Windows layer appends "\" and the name).
//
// The path is scanned from its first byte with a cut that starts at 0
// (positions count from 1). A lead byte (0x81..0x9F, 0xE0..0xFC) is skipped
// with the byte after it, so a trail byte 0x5C is never a separator. At a ':'
// or '\' at position p the cut becomes p; then, when the byte at p + 1 is a
// '\', the cut becomes p + 1 and that byte is skipped; otherwise a '\' at a
// position above 1 is dropped again (the cut becomes p - 1). The result is the
// first cut bytes:
//
//     C:\data\out.csv   gives  C:\data
//     C:\out.csv        gives  C:\ (the root keeps its backslash)
//     C:out.csv         gives  C:
//     out.csv           gives  nothing
//     \\server\share\x  gives  \\server\share (both leading backslashes kept)
std::string Win32DirectoryPart(const std::string& path);

// The directory part of a Windows path ready for a file name to be appended:
// empty when the path has none (the name then lands in the current folder),
// the part itself when its last character is a ':' or '\' ("C:", "C:\",
// "\"), and otherwise the part and a '\'. A part that ends in a trail byte
// 0x5C ("C:\表" is 43 3A 5C 95 5C) ends in no separator and gets one.
std::string Win32DirectoryPrefix(const std::string& path);

}  // namespace hanzen::library::platform
