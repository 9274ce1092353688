// CopyRun's fixed-size moves cover every length exactly: no byte short, none
// written past the run (the cursor's room may end right after it), none read
// past the source.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "hanzen/out_cursor.h"

TEST(CopyRun, CopiesEveryLengthExactly) {
    for (std::size_t n = 0; n <= 140; ++n) {
        // the source alone in its own allocation, so that a read past it is an error under ASan
        std::unique_ptr<char[]> source(new char[n == 0 ? 1 : n]);
        for (std::size_t k = 0; k < n; ++k) source[k] = static_cast<char>('A' + k % 26);
        std::string to(n + 8, '#');
        hanzen::CopyRun(&to[4], source.get(), n);
        EXPECT_EQ(to, "####" + std::string(source.get(), n) + "####") << "length " << n;
    }
}
