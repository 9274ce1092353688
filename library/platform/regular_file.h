// Reading a small file whole, such as a settings file: only a regular file
// counts. A FIFO without a writer would block the open for good and a device
// such as /dev/zero would never end, so both are treated as no file at all.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace hanzen::library::platform {

// The bytes of the regular file at path; nullopt when there is none (nothing
// there, a folder, a FIFO, a device, a path holding a NUL byte) or it cannot
// be read.
std::optional<std::vector<char>> ReadRegularFile(const std::string& path);

}  // namespace hanzen::library::platform
