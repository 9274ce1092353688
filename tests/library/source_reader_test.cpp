// The source reader ends the input at the first 0x1A, wherever the reads cut,
// and tells where it ended.
#include "library/source_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace hanzen::library {
namespace {

// Everything the reader gives, when the underlying reads return at most piece
// bytes each; atMark tells whether it ended at a 0x1A.
std::string ReadAll(const std::string& bytes, std::size_t piece, int& readsAfterEnd, bool& atMark) {
    std::size_t pos = 0;
    int calls = 0;
    bool ended = false;
    TSourceReader reader([&](char* data, std::size_t size) {
        if (ended) ++readsAfterEnd;
        ++calls;
        const std::size_t n = std::min({size, piece, bytes.size() - pos});
        bytes.copy(data, n, pos);
        pos += n;
        return n;
    });
    std::string got;
    char buffer[5];
    while (const std::size_t n = reader.Read(buffer, sizeof buffer)) got.append(buffer, n);
    ended = true;
    EXPECT_EQ(reader.Read(buffer, sizeof buffer), 0u);  // and it stays ended
    EXPECT_EQ(reader.Delivered(), got.size());
    atMark = reader.EndedAtMark();
    return got;
}

TEST(SourceReaderTest, StopsAtTheFirstEndOfInputByte) {
    const struct {
        std::string bytes, input;
    } cases[] = {
        {"", ""},
        {"abc", "abc"},
        {"\x1A", ""},
        {"ab\x1A" "cd\x1A" "ef", "ab"},
        {"abcdefgh\x1A", "abcdefgh"},      // in a later read
        {"abcde\x1A\r\n", "abcde"},        // first byte of a read
    };
    for (const auto& c : cases) {
        for (std::size_t piece : {1u, 3u, 5u}) {
            int readsAfterEnd = 0;
            bool atMark = false;
            EXPECT_EQ(ReadAll(c.bytes, piece, readsAfterEnd, atMark), c.input) << c.bytes << " in pieces of " << piece;
            EXPECT_EQ(atMark, c.bytes.find('\x1A') != std::string::npos) << c.bytes;
            EXPECT_EQ(readsAfterEnd, 0) << "the source is read past the end of the input";
        }
    }
}

}  // namespace
}  // namespace hanzen::library
