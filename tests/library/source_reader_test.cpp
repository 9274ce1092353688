// The source reader ends the input at the first 0x1A, wherever the reads cut
// and whether it copies the bytes or is lent them, and tells where it ended.
#include "library/source_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/faulty_files.h"

namespace hanzen::library {
namespace {

// How the test reads: Read into its own buffer, ReadView with the reader's
// buffer, ReadView of bytes a file layer lends.
enum class TWay { Read, ViewOfCopy, ViewLent };

// A file layer that lends the bytes of a string, at most piece at a time.
class TLendingFiles final : public test_support::TFaultyFiles {
public:
    TLendingFiles(const std::string& bytes, std::size_t piece, const bool& ended, int& readsAfterEnd)
        : FBytes(bytes), FPiece(piece), FEnded(ended), FReadsAfterEnd(readsAfterEnd) {}
    int ReadView(TFileHandle, std::size_t size, const char*& data, std::size_t& got) override {
        if (FEnded) ++FReadsAfterEnd;
        got = std::min({size, FPiece, FBytes.size() - FPos});
        data = FBytes.data() + FPos;
        FPos += got;
        return 0;
    }

private:
    const std::string& FBytes;
    const std::size_t FPiece;
    const bool& FEnded;
    int& FReadsAfterEnd;
    std::size_t FPos = 0;
};

// Everything the reader gives, when the underlying reads return at most piece
// bytes each; atMark tells whether it ended at a 0x1A.
std::string ReadAll(const std::string& bytes, std::size_t piece, TWay way, int& readsAfterEnd, bool& atMark) {
    std::size_t pos = 0;
    bool ended = false;
    TLendingFiles lending(bytes, piece, ended, readsAfterEnd);
    const std::string path = "in.csv";
    TSourceReader copying([&](char* data, std::size_t size) {
        if (ended) ++readsAfterEnd;
        const std::size_t n = std::min({size, piece, bytes.size() - pos});
        bytes.copy(data, n, pos);
        pos += n;
        return n;
    });
    TSourceReader lent(lending, 3, path);
    TSourceReader& reader = way == TWay::ViewLent ? lent : copying;
    const auto next = [&](std::string& got) {
        char buffer[5];
        const char* view = nullptr;
        const std::size_t n = way == TWay::Read ? reader.Read(buffer, sizeof buffer) : reader.ReadView(5, view);
        got.append(way == TWay::Read ? buffer : view, n);
        return n;
    };
    std::string got;
    while (next(got)) {
    }
    ended = true;
    EXPECT_EQ(next(got), 0u);  // and it stays ended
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
        for (TWay way : {TWay::Read, TWay::ViewOfCopy, TWay::ViewLent}) for (std::size_t piece : {1u, 3u, 5u}) {
            SCOPED_TRACE("way " + std::to_string(static_cast<int>(way)) + ", pieces of " + std::to_string(piece));
            int readsAfterEnd = 0;
            bool atMark = false;
            EXPECT_EQ(ReadAll(c.bytes, piece, way, readsAfterEnd, atMark), c.input) << c.bytes;
            EXPECT_EQ(atMark, c.bytes.find('\x1A') != std::string::npos) << c.bytes;
            EXPECT_EQ(readsAfterEnd, 0) << "the source is read past the end of the input";
        }
    }
}

}  // namespace
}  // namespace hanzen::library
