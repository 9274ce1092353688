// A source that another process changes while it is converted: truncated,
// appended to, rewritten. What was read then is neither the old file nor the
// new one, so the call fails and the destination keeps what it had.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "library/driver.h"
#include "library/errors.h"
#include "library/settings.h"
#include "tests/support/bytes.h"
#include "tests/support/faulty_files.h"
#include "tests/support/sample_files.h"
#include "tests/support/scratch_dir.h"

namespace hanzen::robustness {
namespace {

using test_support::kSettings;
using test_support::MakeSource;
using test_support::ReadBytes;
using test_support::TempFiles;
using test_support::TScratchDir;
using test_support::WriteBytes;
namespace fs = std::filesystem;

using hanzen::library::ConvertFile;

// The system file layer, with something done to the source after its first
// read.
class TChangingFiles : public test_support::TFaultyFiles {
public:
    std::function<void()> AfterFirstRead;

    int Read(TFileHandle file, void* buffer, std::size_t size, std::size_t& got) override {
        const int rc = test_support::TFaultyFiles::Read(file, buffer, size, got);
        if (AfterFirstRead && ++FReads == 1) AfterFirstRead();
        return rc;
    }

private:
    int FReads = 0;
};

class ChangingSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        hanzen::library::ResetSettings();
        Src = Dir / "in.csv";
        Dst = Dir / "out.csv";
        Settings = Dir / "columns.ini";
        // Several of the driver's reads long.
        Source = MakeSource(2300 * 1024, 3);
        WriteBytes(Src, Source);
        WriteBytes(Settings, kSettings);
    }
    void TearDown() override { hanzen::library::ResetSettings(); }

    // The message of the error the conversion fails with; empty when it
    // succeeds.
    std::string Failure(const std::string& src, const std::string& dst, TChangingFiles& files) {
        try {
            ConvertFile(src, dst, 0, Settings, files);
        } catch (const hanzen::library::ESourceChanged& e) {
            EXPECT_EQ(e.Path(), src);
            return e.Message();
        } catch (const std::exception& e) {
            return std::string("another error: ") + e.what();
        }
        return "";
    }

    TScratchDir Dir{"changing_source_test"};
    std::string Src, Dst, Settings, Source;
};

// Regression: truncated mid-run, a partial result replaced the destination
// and the call succeeded.
TEST_F(ChangingSourceTest, TruncatedWhileReadFailsAndKeepsTheDestination) {
    WriteBytes(Dst, "old\r\n");
    TChangingFiles files;
    files.AfterFirstRead = [&] { ASSERT_EQ(::truncate(Src.c_str(), 1000), 0); };
    EXPECT_EQ(Failure(Src, Dst, files), hanzen::library::kSourceChangedMessage);
    EXPECT_EQ(ReadBytes(Dst), "old\r\n");
    EXPECT_TRUE(TempFiles(Dir.Path()).empty());
    EXPECT_EQ(files.OpenFiles(), 0);
}

// Regression: appended to while converted in place, the records appended
// were lost and the call succeeded. Now the file keeps every byte written to
// it.
TEST_F(ChangingSourceTest, AppendedWhileConvertedInPlaceLosesNothing) {
    const std::string appended = "appended,line\r\n";
    TChangingFiles files;
    files.AfterFirstRead = [&] {
        std::FILE* f = std::fopen(Src.c_str(), "ab");
        ASSERT_NE(f, nullptr);
        std::fputs(appended.c_str(), f);
        std::fclose(f);
    };
    EXPECT_EQ(Failure(Src, Src, files), hanzen::library::kSourceChangedMessage);
    EXPECT_TRUE(ReadBytes(Src) == Source + appended);
    EXPECT_TRUE(TempFiles(Dir.Path()).empty());
}

// A rewrite that keeps the size shows in the modification time.
TEST_F(ChangingSourceTest, RewrittenInPlaceWithTheSameSizeFails) {
    TChangingFiles files;
    files.AfterFirstRead = [&] {
        std::FILE* f = std::fopen(Src.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::fputs("X", f);
        std::fclose(f);
        // Coarse time stamps would hide the write: set one that differs.
        struct timespec times[2] = {{0, UTIME_OMIT}, {1, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, Src.c_str(), times, 0), 0);
    };
    EXPECT_EQ(Failure(Src, Dst, files), hanzen::library::kSourceChangedMessage);
    EXPECT_FALSE(fs::exists(Dst));
}

}  // namespace
}  // namespace hanzen::robustness
