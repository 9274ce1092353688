// A file conversion that must fail: ConvertFile run expecting an EInOutError.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "library/driver.h"
#include "library/errors.h"
#include "library/platform/file.h"

namespace hanzen::test_support {

// Runs convert expecting an EInOutError whose message is the one of its
// code; returns the code, or -1 (and a test failure) when none was thrown.
inline int InOutErrorCode(const std::function<void()>& convert) {
    try {
        convert();
    } catch (const library::EInOutError& e) {
        EXPECT_EQ(e.Message(), library::InOutErrorMessage(e.ErrorCode));
        return e.ErrorCode;
    }
    ADD_FAILURE() << "no EInOutError";
    return -1;
}

// The code of the EInOutError that converting src into dst throws.
inline int ConvertFailureCode(const std::string& src, const std::string& dst, const std::string& settings = "") {
    return InOutErrorCode([&] { library::ConvertFile(src, dst, 0, settings); });
}

// The same through the given file layer.
inline int ConvertFailureCode(const std::string& src, const std::string& dst, library::platform::TFileSystem& files,
                              const std::string& settings = "") {
    return InOutErrorCode([&] { library::ConvertFile(src, dst, 0, settings, files); });
}

}  // namespace hanzen::test_support
