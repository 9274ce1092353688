// A scratch folder for a test, and what a test asks of a folder afterwards:
// the names in it and the temporary files the driver left.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "library/driver.h"

namespace hanzen::test_support {

// A fresh folder under the system's temporary folder, named after the test
// program, removed with all it holds when the object goes (also when a test
// took away its write bit).
class TScratchDir {
public:
    explicit TScratchDir(const std::string& name = "hanzen_test") {
        std::string pattern = (std::filesystem::temp_directory_path() / (name + ".XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "cannot make a scratch folder " << pattern;
            return;
        }
        FPath = pattern;
    }
    ~TScratchDir() {
        if (FPath.empty()) return;
        std::error_code ignored;
        std::filesystem::permissions(FPath, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
        std::filesystem::remove_all(FPath, ignored);
    }
    TScratchDir(const TScratchDir&) = delete;
    TScratchDir& operator=(const TScratchDir&) = delete;

    // The folder, without a final '/'; empty when it could not be made.
    const std::string& Path() const { return FPath; }
    std::string operator/(const std::string& name) const { return FPath + "/" + name; }

private:
    std::string FPath;
};

// The names in a folder, sorted.
inline std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The driver's temporary files left in a folder.
inline std::vector<std::string> TempFiles(const std::string& dir) {
    std::vector<std::string> temps;
    for (const std::string& name : Names(dir))
        if (name.rfind(library::kTempFilePrefix, 0) == 0) temps.push_back(name);
    return temps;
}

}  // namespace hanzen::test_support
