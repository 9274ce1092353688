// The tool's overlapped file layer (cli/overlapped_files.h) under the
// conversion driver: the same bytes and report as straight through, a failure
// of the reading or the writing thread reported as the driver reports it
// without the layer, no byte written after the attributes or the sync, a
// lent block never refilled too soon, and a pipe never read ahead. .ci/run
// runs it under ThreadSanitizer too.
#include "cli/overlapped_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "library/driver.h"
#include "library/errors.h"
#include "library/settings.h"
#include "tests/support/bytes.h"
#include "tests/support/scratch_dir.h"

namespace hanzen::cli {
namespace {

using hanzen::library::platform::TFileHandle;
using hanzen::library::platform::TFileInfo;
using hanzen::library::platform::TFileStamp;
using hanzen::library::platform::TFileSystem;
using test_support::Hex;
using test_support::ReadBytes;
using test_support::TempFiles;
using test_support::TScratchDir;
using test_support::WriteBytes;

enum class TOp { Read, Write, Sync, KeepAttributes, Close };

// The system's layer, safe to call from several threads, logging the calls
// that matter here and failing the nth Read or Write on demand.
class TLoggedFiles final : public TFileSystem {
public:
    struct TCall {
        TOp Op;
        TFileHandle File;
    };

    TOp FailOp = TOp::Close;  // none by default: Close never fails here
    int FailCall = 0;         // the nth call of FailOp fails; 0: the write that ends a file of FinalSize bytes
    int FailCode = 0;
    std::size_t FinalSize = 0;
    bool SlowWrites = false;  // lets the queue of writes fill up

    std::vector<TCall> Log() {
        std::lock_guard<std::mutex> lock(FMutex);
        return FLog;
    }
    int Count(TOp op) {
        int n = 0;
        for (const TCall& c : Log()) n += c.Op == op;
        return n;
    }

    int OpenRead(const std::string& path, TFileHandle& file) override { return FReal.OpenRead(path, file); }
    int CreateNew(const std::string& path, int permissions, TFileHandle& file) override {
        return FReal.CreateNew(path, permissions, file);
    }
    int Read(TFileHandle file, void* buffer, std::size_t size, std::size_t& got) override {
        if (int rc = Note(TOp::Read, file)) return rc;
        return FReal.Read(file, buffer, size, got);
    }
    int Write(TFileHandle file, const void* data, std::size_t size) override {
        if (SlowWrites) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (int rc = Note(TOp::Write, file)) return rc;
        // Only the writer thread writes.
        FWritten += size;
        if (FailOp == TOp::Write && FailCall == 0 && FWritten == FinalSize) return FailCode;
        return FReal.Write(file, data, size);
    }
    int Sync(TFileHandle file) override {
        Note(TOp::Sync, file);
        return FReal.Sync(file);
    }
    int Close(TFileHandle file) override {
        Note(TOp::Close, file);
        return FReal.Close(file);
    }
    int Replace(const std::string& from, const std::string& to) override { return FReal.Replace(from, to); }
    int KeepAttributes(const std::string& path, TFileHandle file) override {
        Note(TOp::KeepAttributes, file);
        return FReal.KeepAttributes(path, file);
    }
    int Remove(const std::string& path) override { return FReal.Remove(path); }
    int Query(const std::string& path, TFileInfo& info) override { return FReal.Query(path, info); }
    int Stamp(TFileHandle file, TFileStamp& stamp) override { return FReal.Stamp(file, stamp); }
    int ResolveDestination(const std::string& path, std::string& target) override {
        return FReal.ResolveDestination(path, target);
    }

private:
    int Note(TOp op, TFileHandle file) {
        std::lock_guard<std::mutex> lock(FMutex);
        FLog.push_back({op, file});
        int calls = 0;
        for (const TCall& c : FLog) calls += c.Op == op;
        return op == FailOp && FailCall != 0 && calls == FailCall ? FailCode : 0;
    }

    TFileSystem& FReal = hanzen::library::platform::SystemFileSystem();
    std::mutex FMutex;
    std::vector<TCall> FLog;
    std::size_t FWritten = 0;
};

// Records of half-width kana and ASCII, about size bytes, cut off mid-record.
std::string Records(std::size_t size) {
    std::mt19937 rng(7);
    std::string s;
    while (s.size() < size) {
        s += "\xB6\xDE\xB7,abc" + std::to_string(rng() % 100000) + ",\xCA\xDF\xB0\xC4";
        s += rng() % 8 ? "\r\n" : "\r";
    }
    s.resize(size);
    return s;
}

class OverlappedFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        hanzen::library::ResetSettings();
        ASSERT_FALSE(Scratch.Path().empty());
        Src = Scratch / "in.csv";
        Dst = Scratch / "out.csv";
        Settings = Scratch / "kana.ini";
        WriteBytes(Settings, "[Common]\r\nSeparate=1\r\nColCount=0\r\n[Col 0]\r\nKana=2\r\nAlphabet=2\r\n");
    }
    void TearDown() override { hanzen::library::ResetSettings(); }

    // Converts Src into dst through files on jobs threads; returns the report.
    hanzen::library::TConvertReport Convert(TFileSystem& files, const std::string& dst, int jobs = 1) {
        hanzen::library::TRunOptions run;
        run.Jobs = jobs;
        hanzen::library::TConvertReport report;
        run.Report = &report;
        hanzen::library::ConvertFile(Src, dst, 0, Settings, files, run);
        return report;
    }

    // The EInOutError converting Src into Dst through files throws: its code and path.
    std::pair<int, std::string> Failure(TFileSystem& files, int jobs) {
        try {
            Convert(files, Dst, jobs);
        } catch (const hanzen::library::EInOutError& e) {
            return {e.ErrorCode, e.Path()};
        }
        ADD_FAILURE() << "no EInOutError";
        return {0, ""};
    }

    TScratchDir Scratch{"hanzen_overlap_test"};
    std::string Src, Dst, Settings;
};

TEST_F(OverlappedFilesTest, ConvertsAsStraightThrough) {
    const std::string big = Records(3 * kOverlapBlocks * kOverlapBlockSize + 17);
    const struct {
        const char* Name;
        std::string Source;
    } cases[] = {
        {"empty", ""},
        {"one record", "\xB6\xDE,a\r\n"},
        {"one block exactly", Records(kOverlapBlockSize)},
        {"many blocks", big},
        // The reader runs past the mark; the driver stops at it.
        {"0x1A mid-file", big.substr(0, big.size() / 2) + "\x1A" + big.substr(big.size() / 2)},
    };
    // One converting thread, and four with the reading thread cutting chunks.
    for (const auto& c : cases) for (int jobs : {1, 4}) {
        SCOPED_TRACE(std::string(c.Name) + ", jobs " + std::to_string(jobs));
        WriteBytes(Src, c.Source);
        const hanzen::library::TConvertReport straight =
            Convert(hanzen::library::platform::SystemFileSystem(), Scratch / "straight.csv");
        TOverlappedFiles overlapped(hanzen::library::platform::SystemFileSystem());
        const hanzen::library::TConvertReport report = Convert(overlapped, Dst, jobs);
        EXPECT_TRUE(ReadBytes(Dst) == ReadBytes(Scratch / "straight.csv"));
        EXPECT_EQ(report.EndedAtMark, straight.EndedAtMark);
        EXPECT_EQ(report.MarkOffset, straight.MarkOffset);
        EXPECT_EQ(report.BytesAfterMark, straight.BytesAfterMark);
    }
}

// A failure on either thread is the driver's usual error: the code, the path
// of the file it concerns; the destination keeps its content and no temporary
// file stays. The last write's failure can only show at the sync. One
// converting thread has its blocks lent, four have them copied.
TEST_F(OverlappedFilesTest, FailuresOfEitherThreadAreReported) {
    WriteBytes(Src, Records(3 * kOverlapBlocks * kOverlapBlockSize + 5));
    {
        TOverlappedFiles overlapped(hanzen::library::platform::SystemFileSystem());
        Convert(overlapped, Scratch / "clean.csv");
    }
    const std::size_t finalSize = ReadBytes(Scratch / "clean.csv").size();
    const struct {
        TOp Op;
        int Call;
        int Code;
        bool OfSource;
    } cases[] = {
        {TOp::Read, 1, 1117, true},
        {TOp::Read, 3, 1117, true},
        {TOp::Write, 1, 101, false},
        {TOp::Write, 2, 101, false},
        {TOp::Write, 0, 101, false},  // the last
    };
    for (const auto& c : cases) for (int jobs : {1, 4}) {
        SCOPED_TRACE(std::string(c.Op == TOp::Read ? "read " : "write ") + std::to_string(c.Call) + ", jobs " +
                     std::to_string(jobs));
        WriteBytes(Dst, "old");
        TLoggedFiles faulty;
        faulty.FailOp = c.Op;
        faulty.FailCall = c.Call;
        faulty.FailCode = c.Code;
        faulty.FinalSize = finalSize;
        TOverlappedFiles overlapped(faulty);
        const auto [code, path] = Failure(overlapped, jobs);
        EXPECT_EQ(code, c.Code);
        if (c.OfSource)
            EXPECT_EQ(path, Src);
        else
            EXPECT_EQ(path, Dst);
        EXPECT_TRUE(ReadBytes(Dst) == "old");
        EXPECT_TRUE(TempFiles(Scratch.Path()).empty());
    }
}

// Attributes given and the sync made before the queued writes are done would
// let a later write clear setuid bits or leave bytes unsynced.
TEST_F(OverlappedFilesTest, NothingIsWrittenAfterTheAttributesOrTheSync) {
    WriteBytes(Src, Records(2 * kOverlapBlocks * kOverlapBlockSize));
    WriteBytes(Dst, "old");  // a destination to replace: its attributes are kept
    TLoggedFiles logged;
    logged.SlowWrites = true;
    TOverlappedFiles overlapped(logged);
    Convert(overlapped, Dst);
    const std::vector<TLoggedFiles::TCall> log = logged.Log();
    std::size_t lastWrite = 0, firstSeal = log.size();
    TFileHandle temp = hanzen::library::platform::kNoFile;
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i].Op == TOp::Write) {
            lastWrite = i;
            temp = log[i].File;
        }
    }
    for (std::size_t i = 0; i < log.size(); ++i)
        if ((log[i].Op == TOp::KeepAttributes || log[i].Op == TOp::Sync) && log[i].File == temp) {
            firstSeal = i;
            break;
        }
    ASSERT_LT(firstSeal, log.size());
    EXPECT_LT(lastWrite, firstSeal);
}

// A block ReadView lent stays as it was read until the next call, however
// far the reader thread runs ahead meanwhile; views and copying reads taken
// in turn give the file's bytes in order.
TEST_F(OverlappedFilesTest, ALentBlockIsNotRefilledUntilTheNextRead) {
    const std::string source = Records(3 * kOverlapBlocks * kOverlapBlockSize + 11);
    WriteBytes(Src, source);
    TLoggedFiles logged;
    TOverlappedFiles overlapped(logged);
    TFileHandle file = hanzen::library::platform::kNoFile;
    ASSERT_EQ(overlapped.OpenRead(Src, file), 0);
    std::string got;
    for (int call = 0;; ++call) {
        const std::size_t size = call % 4 == 0 ? 1000 : kOverlapBlockSize;  // pieces of a block, and whole ones
        std::size_t n = 0;
        if (call % 3 == 2) {
            std::string copy(size, '\0');
            ASSERT_EQ(overlapped.Read(file, copy.data(), size, n), 0);
            got.append(copy, 0, n);
        } else {
            const char* view = nullptr;
            ASSERT_EQ(overlapped.ReadView(file, size, view, n), 0);
            ASSERT_NE(view, nullptr);
            // Time for the reader thread to fill every block it may.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ASSERT_TRUE(std::string(view, n) == source.substr(got.size(), n)) << "call " << call;
            got.append(view, n);
        }
        if (n == 0) break;
    }
    EXPECT_TRUE(got == source);
    EXPECT_EQ(overlapped.Close(file), 0);
}

// A pipe that stays open after the 0x1A: read ahead, a reader thread would
// wait in read(2) for good and the conversion never end.
TEST_F(OverlappedFilesTest, APipeIsReadStraightThrough) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string input = "\xB6\xDE,a\r\n\x1A" "after";
    ASSERT_EQ(::write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    Src = "/dev/fd/" + std::to_string(fds[0]);
    TLoggedFiles logged;
    TOverlappedFiles overlapped(logged);
    const hanzen::library::TConvertReport report = Convert(overlapped, Dst);
    EXPECT_TRUE(report.EndedAtMark);
    EXPECT_EQ(Hex(ReadBytes(Dst)), Hex("\x83\x4B,\x82\x81\r\n"));
    EXPECT_EQ(logged.Count(TOp::Read), 1);
    ::close(fds[0]);
    ::close(fds[1]);
}

}  // namespace
}  // namespace hanzen::cli
