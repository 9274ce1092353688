// Text in code page 932 from its UTF-8 spelling, through the C library's
// iconv: a codec of its own, so that a test's expected bytes come from the
// text a person reads rather than from the tables or constants under test.
#pragma once

#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <string>

namespace hanzen::test_support {

// utf8 in code page 932; a test failure (and what was converted so far) when
// a character has no code or the system has no such converter.
inline std::string EncodeCp932(const std::string& utf8) {
    const iconv_t cd = ::iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "iconv has no UTF-8 to CP932 converter";
        return std::string();
    }
    std::string out(utf8.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* to = out.data();
    std::size_t outLeft = out.size();
    if (::iconv(cd, &in, &inLeft, &to, &outLeft) == static_cast<std::size_t>(-1))
        ADD_FAILURE() << "iconv to CP932 stopped at byte " << (utf8.size() - inLeft) << " of \"" << utf8
                      << "\" (errno " << errno << ")";
    ::iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

}  // namespace hanzen::test_support
