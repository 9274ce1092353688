// Faults at every file operation of a conversion, one call at a time: the
// source spans several reads and the output several writes, so that a
// failure of the second or the last read or write is walked as well as the
// first. Whatever fails, the destination keeps its bytes (or stays absent),
// no temporary file is left, every file is closed, the error names the
// failure's code and path, and the next conversion works.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "library/driver.h"
#include "library/errors.h"
#include "library/settings.h"
#include "library/utf8_text.h"
#include "tests/support/bytes.h"
#include "tests/support/faulty_files.h"
#include "tests/support/sample_files.h"
#include "tests/support/scratch_dir.h"

namespace hanzen::robustness {
namespace {

using library::ConvertFile;
using library::EInOutError;
using library::platform::SystemErrorCode;
using test_support::FileOpName;
using test_support::kSettings;
using test_support::MakeSource;
using test_support::Names;
using test_support::ReadBytes;
using test_support::TempFiles;
using test_support::TFaultyFiles;
using test_support::TScratchDir;
using test_support::WriteBytes;
using test_support::TFileOp;
namespace fs = std::filesystem;

// Errnos of real failures, each mapping onto a different code.
constexpr int kErrnos[] = {EIO, ENOSPC, EACCES, EMFILE, EXDEV, EBUSY, ENETDOWN, ENAMETOOLONG};

// The operations that run on the way through a conversion that succeeds.
constexpr TFileOp kPathOps[] = {TFileOp::OpenRead, TFileOp::Resolve, TFileOp::Query, TFileOp::Stamp,
                                TFileOp::CreateNew, TFileOp::Read,   TFileOp::Write, TFileOp::KeepAttributes,
                                TFileOp::Sync,      TFileOp::Close,  TFileOp::Replace};

// The path an error must name for a failure at path: the destination the user
// gave for one on the temporary file that takes its place.
std::string UserPath(const std::string& failed, const std::string& dst) {
    const std::string name = fs::path(failed).filename().string();
    return name.rfind(library::kTempFilePrefix, 0) == 0 ? dst : failed;
}

struct TOutcome {
    bool Threw = false;
    int Code = -1;
    std::string Path;
    std::string Message;
};

class FaultInjectionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // About 2.3 MiB: three reads of the driver's 1 MiB blocks and the read
        // that finds the end; the output, larger still, takes several writes.
        FSource = new std::string(MakeSource(2300 * 1024, 7));
    }
    static void TearDownTestSuite() {
        delete FSource;
        FSource = nullptr;
    }

    void SetUp() override {
        library::ResetSettings();
        Src = Dir / "in.csv";
        Dst = Dir / "out.csv";
        Settings = Dir / "columns.ini";
        WriteBytes(Src, *FSource);
        WriteBytes(Settings, kSettings);
        // The reference output, and how often each operation runs for it.
        ASSERT_EQ(ConvertFile(Src, Dst, 0, Settings, Counted), 1);
        Reference = ReadBytes(Dst);
        fs::remove(Dst);
        ASSERT_GE(Counted.Calls(TFileOp::Read), 3);
        ASSERT_GE(Counted.Calls(TFileOp::Write), 3);
        ASSERT_EQ(Counted.Calls(TFileOp::Close), 2);
    }
    void TearDown() override { library::ResetSettings(); }

    TOutcome Run(TFaultyFiles& files) {
        TOutcome o;
        try {
            ConvertFile(Src, Dst, 0, Settings, files);
        } catch (const EInOutError& e) {
            o.Threw = true;
            o.Code = e.ErrorCode;
            o.Path = e.Path();
            o.Message = e.Message();
        }
        return o;
    }

    // Leaves the destination as the case wants it: "old" bytes or none.
    void PrepareDestination(bool existing) {
        if (existing)
            WriteBytes(Dst, kOld);
        else
            fs::remove(Dst);
    }

    // After a failure: the destination as it was, nothing else left behind.
    void ExpectUntouched(bool existing, const TFaultyFiles& files, const std::string& name) {
        if (existing) {
            EXPECT_EQ(ReadBytes(Dst), kOld) << name;
        } else {
            EXPECT_FALSE(fs::exists(Dst)) << name;
        }
        EXPECT_EQ(files.OpenFiles(), 0) << name << ": a file was left open";
        EXPECT_TRUE(TempFiles(Dir.Path()).empty()) << name << ": temporary file left";
        std::vector<std::string> expected = {"columns.ini", "in.csv"};
        if (existing) expected.push_back("out.csv");
        EXPECT_EQ(Names(Dir.Path()), expected) << name;
    }

    static inline std::string* FSource = nullptr;
    static constexpr const char* kOld = "old content\r\n";
    TScratchDir Dir{"fault_injection_test"};
    std::string Src, Dst, Settings, Reference;
    TFaultyFiles Counted;
};

TEST_F(FaultInjectionTest, EveryFailurePointKeepsTheDestination) {
    int points = 0;
    for (TFileOp op : kPathOps) {
        // The old destination's attributes are kept only when there is one
        // (the reference run had none).
        const bool onlyExisting = op == TFileOp::KeepAttributes;
        const int calls = onlyExisting ? 1 : Counted.Calls(op);
        for (int call = 1; call <= calls; ++call) {
            for (bool existing : {true, false}) {
                if (onlyExisting && !existing) continue;
                const int err = kErrnos[points++ % (sizeof kErrnos / sizeof kErrnos[0])];
                const std::string name = std::string(FileOpName(op)) + " #" + std::to_string(call) + " errno " +
                                         std::to_string(err) + (existing ? ", destination there" : ", no destination");
                PrepareDestination(existing);
                TFaultyFiles files;
                files.Faults = {{op, call, SystemErrorCode(err)}};
                const TOutcome o = Run(files);
                ASSERT_TRUE(o.Threw) << name << ": no EInOutError";
                EXPECT_EQ(o.Code, SystemErrorCode(err)) << name;
                EXPECT_EQ(o.Message, library::InOutErrorMessage(o.Code)) << name;
                ASSERT_EQ(files.FailedPaths.size(), 1u) << name;
                EXPECT_EQ(o.Path, UserPath(files.FailedPaths[0], Dst)) << name;
                ExpectUntouched(existing, files, name);

                // The next call, without faults, converts.
                TFaultyFiles clean;
                ASSERT_EQ(ConvertFile(Src, Dst, 0, Settings, clean), 1) << "after " << name;
                EXPECT_TRUE(ReadBytes(Dst) == Reference) << "after " << name;
                EXPECT_TRUE(TempFiles(Dir.Path()).empty()) << "after " << name;
            }
        }
    }
    EXPECT_GE(points, 2 * 12);
}

// The same for every read and write when the settings ask for quoted fields
// and UTF-8 text: the record formats' walk fails as cleanly.
TEST_F(FaultInjectionTest, ReadAndWriteFailuresInTheRecordFormats) {
    std::string ini = kSettings;
    ini.insert(std::strlen("[Common]\n"), "Quote=1\nEncoding=65001\n");
    WriteBytes(Settings, ini);
    hanzen::TOutBuffer utf8;
    library::AppendCp932AsUtf8(FSource->data(), FSource->size(), utf8);
    WriteBytes(Src, "\xEF\xBB\xBF\"a,\r\nb\"," + utf8.Str());
    TFaultyFiles counted;
    ASSERT_EQ(ConvertFile(Src, Dst, 0, Settings, counted), 1);
    const std::string reference = ReadBytes(Dst);
    // Column 1 widens ASCII: the quoted field's content in UTF-8, the mark kept.
    ASSERT_EQ(reference.compare(0, 4, "\xEF\xBB\xBF\""), 0);
    ASSERT_NE(reference.find("\r\n\xEF\xBD\x82\","), std::string::npos) << "not read as quoted UTF-8";
    int points = 0;
    for (TFileOp op : {TFileOp::Read, TFileOp::Write}) {
        for (int call = 1; call <= counted.Calls(op); ++call, ++points) {
            const std::string name = std::string(FileOpName(op)) + " #" + std::to_string(call);
            PrepareDestination(true);
            TFaultyFiles files;
            files.Faults = {{op, call, SystemErrorCode(EIO)}};
            const TOutcome o = Run(files);
            ASSERT_TRUE(o.Threw) << name << ": no EInOutError";
            EXPECT_EQ(o.Code, SystemErrorCode(EIO)) << name;
            ExpectUntouched(true, files, name);
            TFaultyFiles clean;
            ASSERT_EQ(ConvertFile(Src, Dst, 0, Settings, clean), 1) << "after " << name;
            EXPECT_TRUE(ReadBytes(Dst) == reference) << "after " << name;
        }
    }
    EXPECT_GE(points, 6);
}

// A failed close reports in place of what failed before it, the temporary
// file's (the later) close winning; either way the clean-up is the same.
TEST_F(FaultInjectionTest, FailedClosesTakeThePlaceOfTheFirstFailure) {
    struct TPoint {
        TFileOp Op;
        int Call;  // 0: nothing fails before the closes
    };
    std::vector<TPoint> points = {{TFileOp::OpenRead, 0}};
    for (TFileOp op :
         {TFileOp::OpenRead, TFileOp::Resolve, TFileOp::Query, TFileOp::Stamp, TFileOp::CreateNew, TFileOp::Read,
          TFileOp::Write, TFileOp::Sync})
        for (int call = 1; call <= Counted.Calls(op); ++call) points.push_back({op, call});
    constexpr int kSourceClose = 1, kTempClose = 2;
    const int kFirstErrno = ENOSPC, kSourceErrno = EIO, kTempErrno = EBUSY;
    for (const TPoint& p : points) {
        for (int closes : {kSourceClose, kTempClose, kSourceClose | kTempClose}) {
            std::string name = p.Call ? std::string(FileOpName(p.Op)) + " #" + std::to_string(p.Call) : "nothing";
            name += closes == kSourceClose ? " then the source's close"
                    : closes == kTempClose ? " then the temporary file's close"
                                           : " then both closes";
            PrepareDestination(true);
            TFaultyFiles files;
            if (p.Call) files.Faults.push_back({p.Op, p.Call, SystemErrorCode(kFirstErrno)});
            // The source is closed first (call 1), then the temporary file.
            if (closes & kSourceClose) files.Faults.push_back({TFileOp::Close, 1, SystemErrorCode(kSourceErrno)});
            if (closes & kTempClose) files.Faults.push_back({TFileOp::Close, 2, SystemErrorCode(kTempErrno)});
            const TOutcome o = Run(files);

            // Which closes run: none when the source did not open, only the
            // source's when the temporary file was never made.
            const bool sourceOpened = !(p.Call && p.Op == TFileOp::OpenRead);
            const bool beforeTemp = p.Op == TFileOp::Resolve || p.Op == TFileOp::Query ||
                                    p.Op == TFileOp::CreateNew || (p.Op == TFileOp::Stamp && p.Call == 1);
            const bool tempMade = sourceOpened && !(p.Call && beforeTemp);
            int expected = SystemErrorCode(kFirstErrno);
            if (sourceOpened && (closes & kSourceClose)) expected = SystemErrorCode(kSourceErrno);
            if (tempMade && (closes & kTempClose)) expected = SystemErrorCode(kTempErrno);
            ASSERT_TRUE(o.Threw) << name;
            EXPECT_EQ(o.Code, expected) << name;
            ASSERT_FALSE(files.FailedPaths.empty()) << name;
            EXPECT_EQ(o.Path, UserPath(files.FailedPaths.back(), Dst)) << name;
            EXPECT_EQ(files.Calls(TFileOp::Close), sourceOpened + tempMade) << name << ": closes";
            ExpectUntouched(true, files, name);
        }
    }
}

// Regression: a failed look-up of the destination (other than "not found")
// was taken for "no destination", so a read-only destination was replaced
// without the refusal that protects it.
TEST_F(FaultInjectionTest, FailedLookUpOfTheDestinationDoesNotBypassItsProtection) {
    WriteBytes(Dst, kOld);
    ASSERT_EQ(::chmod(Dst.c_str(), 0444), 0);
    TFaultyFiles files;
    files.Faults = {{TFileOp::Query, 1, SystemErrorCode(EIO)}};
    const TOutcome o = Run(files);
    EXPECT_TRUE(o.Threw);
    EXPECT_EQ(o.Code, SystemErrorCode(EIO));
    EXPECT_EQ(o.Path, Dst);
    EXPECT_EQ(files.Calls(TFileOp::CreateNew), 0) << "work began before the destination was known";
    EXPECT_EQ(ReadBytes(Dst), kOld);
    EXPECT_EQ(fs::status(Dst).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::group_read |
                                                                   fs::perms::others_read);
    ExpectUntouched(true, files, "look-up failed");

    // "Not found" is no failure: there is no destination to protect.
    fs::remove(Dst);
    TFaultyFiles missing;
    missing.Faults = {{TFileOp::Query, 1, SystemErrorCode(ENOENT)}};
    ASSERT_EQ(ConvertFile(Src, Dst, 0, Settings, missing), 1);
    EXPECT_TRUE(ReadBytes(Dst) == Reference);
}

// Removing the temporary file after a failure can fail too: the failure that
// ended the conversion is still the one reported, and the destination is
// kept. (The temporary file then stays; nothing else could remove it.)
TEST_F(FaultInjectionTest, FailedRemoveOfTheTempFileStillReportsTheFailure) {
    for (TFileOp op : {TFileOp::Write, TFileOp::Sync, TFileOp::Replace}) {
        PrepareDestination(true);
        TFaultyFiles files;
        files.Faults = {{op, 1, SystemErrorCode(ENOSPC)}, {TFileOp::Remove, 1, SystemErrorCode(EIO)}};
        const TOutcome o = Run(files);
        ASSERT_TRUE(o.Threw) << FileOpName(op);
        EXPECT_EQ(o.Code, 101) << FileOpName(op);
        EXPECT_EQ(files.Calls(TFileOp::Remove), 1) << FileOpName(op);
        EXPECT_EQ(ReadBytes(Dst), kOld) << FileOpName(op);
        EXPECT_EQ(TempFiles(Dir.Path()).size(), 1u) << FileOpName(op);
        for (const std::string& temp : TempFiles(Dir.Path())) fs::remove(Dir / temp);
    }
}

}  // namespace
}  // namespace hanzen::robustness
