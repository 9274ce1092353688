// The folder in which the Windows file layer makes the temporary file: the
// directory part of the destination with a separator where one is missing.
// A pure function of the path's bytes, so it is tested on every platform.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

#include "library/platform/path.h"
#include "tests/support/bytes.h"

namespace hanzen::library::platform {
namespace {

using test_support::Hex;

// 表 is 0x95 0x5C and ソ is 0x83 0x5C: their trail bytes look like '\'.
TEST(Win32PathTest, DirectoryPrefixTakesNoTrailByteForASeparator) {
    const std::pair<std::string, std::string> kCases[] = {
        {"C:\\data\\out.csv", "C:\\data\\"},
        {"C:\\out.csv", "C:\\"},  // the root keeps its one backslash
        {"C:out.csv", "C:"},      // the current folder of drive C
        {"out.csv", ""},          // the current folder
        {"\\out.csv", "\\"},
        {"\\\\server\\share\\out.csv", "\\\\server\\share\\"},
        // a folder named 表: the part ends in the trail byte 0x5C and still
        // needs its separator
        {"C:\\\x95\x5C\\out.csv", "C:\\\x95\x5C\\"},
        {"\x95\x5C\\out.csv", "\x95\x5C\\"},
        {"C:\\a\x83\x5C\x95\x5C\\b\\out.csv", "C:\\a\x83\x5C\x95\x5C\\b\\"},
        // trail bytes 0x5C in the file name split nothing off
        {"\x95\x5C" "out.csv", ""},
        {"C:\\data\\\x83\x5C\x95\x5C", "C:\\data\\"},
        {"C:\x95\x5C", "C:"},
    };
    for (const auto& [path, prefix] : kCases)
        EXPECT_EQ(Hex(Win32DirectoryPrefix(path)), Hex(prefix)) << "path " << Hex(path);
}

}  // namespace
}  // namespace hanzen::library::platform
