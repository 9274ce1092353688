// The file conversion driver, through real files in a scratch folder. A
// wrapper around the system file layer cuts reads into small pieces, plants
// entries just before the temporary file is created and makes any single file
// operation fail, so that every way out of ConvertFile is walked.
#include "library/driver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "library/errors.h"
#include "library/settings.h"
#include "tests/support/bytes.h"

namespace hanzen::library {

using test_support::Hex;
using test_support::ReadBytes;
using test_support::WriteBytes;
namespace {

namespace fs = std::filesystem;
using platform::TFileHandle;
using platform::TFileInfo;
using platform::TFileSystem;

enum class TOp { OpenRead, CreateNew, Read, Write, Sync, Close, Replace };

const char* OpName(TOp op) {
    static const char* const kNames[] = {"OpenRead", "CreateNew", "Read", "Write", "Sync", "Close", "Replace"};
    return kNames[static_cast<int>(op)];
}

// The system file layer with faults on demand. Every operation is passed on
// to the real one; a fault replaces the result of the nth call of its
// operation (a failed close still closes, so nothing leaks).
class TFaultyFiles : public TFileSystem {
public:
    struct TFault {
        int Call;  // 1 for the first call
        int Code;  // 0: throw std::bad_alloc instead
    };

    std::vector<std::pair<TOp, TFault>> Faults;
    std::size_t MaxRead = SIZE_MAX;                       // bytes handed out per read
    std::function<void(const std::string&)> BeforeCreate;  // runs before each CreateNew
    std::vector<std::string> Created;                      // paths CreateNew was asked for
    int Open = 0;                                          // files open now

    int OpenRead(const std::string& path, TFileHandle& file) override {
        if (int rc = Fault(TOp::OpenRead)) return rc;
        int rc = FReal.OpenRead(path, file);
        if (rc == 0) ++Open;
        return rc;
    }
    int CreateNew(const std::string& path, int permissions, TFileHandle& file) override {
        Created.push_back(path);
        if (BeforeCreate) BeforeCreate(path);
        if (int rc = Fault(TOp::CreateNew)) return rc;
        int rc = FReal.CreateNew(path, permissions, file);
        if (rc == 0) ++Open;
        return rc;
    }
    int Read(TFileHandle file, void* buffer, std::size_t size, std::size_t& got) override {
        if (int rc = Fault(TOp::Read)) return rc;
        return FReal.Read(file, buffer, std::min(size, MaxRead), got);
    }
    int Write(TFileHandle file, const void* data, std::size_t size) override {
        if (int rc = Fault(TOp::Write)) return rc;
        return FReal.Write(file, data, size);
    }
    int Sync(TFileHandle file) override {
        if (int rc = Fault(TOp::Sync)) return rc;
        return FReal.Sync(file);
    }
    int Close(TFileHandle file) override {
        --Open;
        int rc = FReal.Close(file);
        if (int injected = Fault(TOp::Close)) return injected;
        return rc;
    }
    int Replace(const std::string& from, const std::string& to) override {
        if (int rc = Fault(TOp::Replace)) return rc;
        return FReal.Replace(from, to);
    }
    int Remove(const std::string& path) override { return FReal.Remove(path); }
    int Query(const std::string& path, TFileInfo& info) override { return FReal.Query(path, info); }

private:
    int Fault(TOp op) {
        const int call = ++FCalls[op];
        for (const auto& [faultOp, fault] : Faults) {
            if (faultOp != op || fault.Call != call) continue;
            if (fault.Code == 0) throw std::bad_alloc();
            return fault.Code;
        }
        return 0;
    }

    TFileSystem& FReal = platform::SystemFileSystem();
    std::map<TOp, int> FCalls;
};

// ｶﾞ, ガ, and the full-width ａ ｂ.
const std::string kHalfGa = "\xB6\xDE";
const std::string kFullGa = "\x83\x4B";
const std::string kFullAB = "\x82\x81\x82\x82";

class DriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSettings();
        std::string pattern = (fs::temp_directory_path() / "driver_test.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        FDir = pattern + "/";
        Src = FDir + "in.csv";
        Dst = FDir + "out.csv";
    }
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(FDir, fs::perms::all, ignored);
        fs::remove_all(FDir, ignored);
        ResetSettings();
    }

    // Settings: comma separated, column 1 ASCII to full width, every other
    // column half-width kana to full width.
    std::string CommaSettings() {
        const std::string path = FDir + "columns.ini";
        WriteBytes(path,
                   "[Common]\nSeparate=1\nColCount=1\n"
                   "[Col 0]\nKana=2\n"
                   "[Col 1]\nAlphabet=2\n");
        return path;
    }

    // The names in the scratch folder, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(FDir)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    bool TempLeft() const {
        for (const std::string& name : Names())
            if (name.rfind(kTempFilePrefix, 0) == 0) return true;
        return false;
    }

    // Runs ConvertFile expecting an EInOutError; returns its code (or -1).
    int FailureCode(const std::string& src, const std::string& dst, TFileSystem& files,
                    const std::string& settings = std::string()) {
        try {
            ConvertFile(src, dst, 0, settings, files);
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.Message(), InOutErrorMessage(e.ErrorCode));
            return e.ErrorCode;
        }
        ADD_FAILURE() << "no EInOutError";
        return -1;
    }

    std::string FDir;
    std::string Src;
    std::string Dst;
};

TEST_F(DriverTest, LineEndsAndEndOfInput) {
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    };
    // No settings file: TAB separated and nothing converted, so each line
    // comes back as it was with CR LF after it.
    const Case kCases[] = {
        {"empty source", "", ""},
        {"no final line end", "a,b", "a,b\r\n"},
        {"CR LF", "a\r\nb\r\n", "a\r\nb\r\n"},
        {"lone CR", "a\rb\r", "a\r\nb\r\n"},
        {"lone LF is a byte of the line", "a\nb\n", "a\nb\n\r\n"},
        {"LF CR", "a\n\rb", "a\n\r\nb\r\n"},
        {"empty line between", "a\r\n\r\nb", "a\r\n\r\nb\r\n"},
        {"only line ends", "\r\r\n\n", "\r\n\r\n\n\r\n"},
        {"0x1A ends the input", "ab\x1A" "cd\r\nef", "ab\r\n"},
        {"0x1A first", "\x1A" "abc", ""},
        {"0x1A between CR and LF", "a\r\x1A\nb", "a\r\n"},
        {"0x1A after a line end", "a\r\n\x1A\r\n", "a\r\n"},
        {"double-byte character", "\x82\xA0\t" + kHalfGa + "\r\n", "\x82\xA0\t" + kHalfGa + "\r\n"},
    };
    // Reads of one, two and three bytes put every piece boundary between
    // every two bytes: inside CR LF, before 0x1A, inside a character.
    for (std::size_t maxRead : {std::size_t{1}, std::size_t{2}, std::size_t{3}, SIZE_MAX}) {
        for (const Case& c : kCases) {
            WriteBytes(Src, c.in);
            TFaultyFiles files;
            files.MaxRead = maxRead;
            ASSERT_EQ(ConvertFile(Src, Dst, 0, "", files), 1) << c.name;
            EXPECT_EQ(Hex(ReadBytes(Dst)), Hex(c.out)) << c.name << ", reads of " << maxRead;
        }
    }
}

TEST_F(DriverTest, FieldsTakeTheirColumnSettings) {
    const std::string settings = CommaSettings();
    WriteBytes(Src, "ab," + kHalfGa + ",ab\r\n" + kHalfGa + "\r\n\r\n,,");
    // a piece boundary between ｶ and ﾞ must not split the pair
    TFaultyFiles files;
    files.MaxRead = 4;
    ASSERT_EQ(ConvertFile(Src, Dst, 0, settings, files), 1);
    EXPECT_EQ(Hex(ReadBytes(Dst)), Hex(kFullAB + "," + kFullGa + ",ab\r\n" +  // columns 1, 2, 3
                                       kHalfGa + "\r\n" +                     // column 1 leaves kana
                                       "\r\n" + ",,\r\n"));
}

TEST_F(DriverTest, SettingsAreKeptWhenTheSettingsFileIsMissing) {
    const std::string settings = CommaSettings();
    WriteBytes(Src, "ab,ab");
    const std::string converted = kFullAB + ",ab\r\n";
    ASSERT_EQ(ConvertFile(Src, Dst, 0, settings), 1);
    EXPECT_EQ(Hex(ReadBytes(Dst)), Hex(converted));
    for (const std::string& missing : {FDir + "missing.ini", std::string(), FDir}) {
        ASSERT_EQ(ConvertFile(Src, Dst, 0, missing), 1) << missing;
        EXPECT_EQ(Hex(ReadBytes(Dst)), Hex(converted)) << "settings path '" << missing << "'";
    }
}

TEST_F(DriverTest, SameFileCheckRefusesAndTouchesNothing) {
    const std::string settings = CommaSettings();
    WriteBytes(FDir + "Data.csv", "ab,ab");
    WriteBytes(FDir + "DATA.csv", "old");
    const std::pair<std::string, std::string> kPairs[] = {
        {FDir + "Data.csv", FDir + "Data.csv"},
        {FDir + "Data.csv", FDir + "DATA.csv"},  // two files here, one name to the check
    };
    for (const auto& [src, dst] : kPairs) {
        TFaultyFiles files;
        EXPECT_EQ(ConvertFile(src, dst, 1, settings, files), 0) << dst;
        EXPECT_TRUE(files.Created.empty());
        EXPECT_EQ(Separate, 0) << "settings were loaded";
        EXPECT_EQ(ReadBytes(FDir + "Data.csv"), "ab,ab");
        EXPECT_EQ(ReadBytes(FDir + "DATA.csv"), "old");
        EXPECT_FALSE(TempLeft());
    }
    // Only the low 16 bits count in the C export; here any non-zero flag
    // refuses, and the flag at 0 converts the same file in place.
    EXPECT_EQ(ConvertFile(FDir + "Data.csv", FDir + "Data.csv", -1, settings), 0);
    EXPECT_EQ(ConvertFile(FDir + "Data.csv", FDir + "Data.csv", 0, settings), 1);
    EXPECT_EQ(Hex(ReadBytes(FDir + "Data.csv")), Hex(kFullAB + ",ab\r\n"));
    EXPECT_FALSE(TempLeft());
}

TEST_F(DriverTest, SamePathFoldsAsciiLettersOnly) {
    struct Case {
        std::string a, b;
        bool same;
    };
    const Case kCases[] = {
        {"c:\\data\\a.csv", "C:\\DATA\\A.CSV", true},
        {"a.csv", "a.csv ", false},
        {"\xE0.csv", "\xC0.csv", false},  // only a..z fold
        {"\x83\x61", "\x83\x41", true},   // a trail byte folds too (ヂ and ア)
        {"[", "{", false},
        {"", "", true},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(SamePathIgnoringAsciiCase(c.a, c.b), c.same) << Hex(c.a) << " / " << Hex(c.b);
}

TEST_F(DriverTest, MissingSourceCreatesNothing) {
    WriteBytes(Dst, "old");
    TFaultyFiles files;
    EXPECT_EQ(FailureCode(FDir + "missing.csv", Dst, files), 2);
    EXPECT_EQ(FailureCode("", Dst, files), 2);
    EXPECT_TRUE(files.Created.empty());
    EXPECT_EQ(ReadBytes(Dst), "old");
    EXPECT_EQ(Names(), (std::vector<std::string>{"out.csv"}));
}

TEST_F(DriverTest, SourceThatIsAFolderIsRefused) {
    TFaultyFiles files;
    EXPECT_EQ(FailureCode(FDir, Dst, files), 5);
    EXPECT_EQ(files.Open, 0);
}

TEST_F(DriverTest, DestinationFolderThatCannotBeUsed) {
    WriteBytes(Src, "a");
    WriteBytes(FDir + "plain", "x");
    struct Case {
        std::string dst;
        int code;
    };
    const Case kCases[] = {
        {FDir + "plain/out.csv", 3},    // a folder part that is a file: ENOTDIR
        {FDir + "missing/out.csv", 2},  // a folder that does not exist
    };
    for (const Case& c : kCases) {
        TFaultyFiles files;
        EXPECT_EQ(FailureCode(Src, c.dst, files), c.code) << c.dst;
        EXPECT_EQ(files.Open, 0) << "the source was not closed";
    }
    // An empty destination: converted in the current folder, then there is no
    // name to replace.
    const fs::path before = fs::current_path();
    fs::current_path(FDir);
    TFaultyFiles files;
    EXPECT_EQ(FailureCode("in.csv", "", files), 2);
    fs::current_path(before);
    EXPECT_EQ(Names(), (std::vector<std::string>{"in.csv", "plain"}));
}

TEST_F(DriverTest, ReadOnlyDestinationKeepsItsContent) {
    WriteBytes(Src, "new");
    WriteBytes(Dst, "old");
    // No write bit for the owner: refused even for root, whom the system
    // would let replace it.
    ::chmod(Dst.c_str(), 0444);
    TFaultyFiles files;
    EXPECT_EQ(FailureCode(Src, Dst, files), 5);
    EXPECT_EQ(ReadBytes(Dst), "old");
    EXPECT_EQ(files.Open, 0);
    EXPECT_FALSE(TempLeft());
    // A folder in the destination's place is no file to replace.
    fs::create_directory(FDir + "sub");
    EXPECT_EQ(FailureCode(Src, FDir + "sub", files), 5);
    EXPECT_TRUE(fs::is_directory(FDir + "sub"));
}

TEST_F(DriverTest, NewFileTakesTheDestinationsPermissions) {
    WriteBytes(Src, "a");
    WriteBytes(Dst, "old");
    ::chmod(Dst.c_str(), 0640);
    ASSERT_EQ(ConvertFile(Src, Dst, 0, ""), 1);
    struct stat st;
    ASSERT_EQ(::stat(Dst.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // With no destination before, the default for a new file.
    const mode_t old = ::umask(027);
    const std::string fresh = FDir + "fresh.csv";
    ASSERT_EQ(ConvertFile(Src, fresh, 0, ""), 1);
    ::umask(old);
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Names(), (std::vector<std::string>{"fresh.csv", "in.csv", "out.csv"}));
}

TEST_F(DriverTest, TempFileIsMadeBesideTheDestination) {
    WriteBytes(Src, "a");
    TFaultyFiles files;
    ASSERT_EQ(ConvertFile(Src, Dst, 0, "", files), 1);
    ASSERT_EQ(files.Created.size(), 1u);
    EXPECT_EQ(files.Created[0].rfind(FDir + kTempFilePrefix, 0), 0u) << files.Created[0];
    EXPECT_EQ(Names(), (std::vector<std::string>{"in.csv", "out.csv"}));

    // A destination without a folder part: the temporary file goes to the
    // current folder.
    const fs::path before = fs::current_path();
    fs::current_path(FDir);
    TFaultyFiles local;
    const int result = ConvertFile("in.csv", "here.csv", 0, "", local);
    fs::current_path(before);
    ASSERT_EQ(result, 1);
    ASSERT_EQ(local.Created.size(), 1u);
    EXPECT_EQ(local.Created[0].rfind(kTempFilePrefix, 0), 0u) << local.Created[0];
    EXPECT_EQ(ReadBytes(FDir + "here.csv"), "a\r\n");
    EXPECT_FALSE(TempLeft());
}

TEST_F(DriverTest, EntryAtTheTempNameIsNeitherFollowedNorEmptied) {
    WriteBytes(Src, "new");
    WriteBytes(FDir + "victim", "victim");
    for (const bool link : {true, false}) {
        TFaultyFiles files;
        std::string planted;
        files.BeforeCreate = [&](const std::string& path) {
            if (!planted.empty()) return;
            planted = path;
            if (link)
                ASSERT_EQ(::symlink((FDir + "victim").c_str(), path.c_str()), 0);
            else
                WriteBytes(path, "someone's file");
        };
        ASSERT_EQ(ConvertFile(Src, Dst, 0, "", files), 1);
        EXPECT_EQ(files.Created.size(), 2u) << "another name was not tried";
        EXPECT_EQ(ReadBytes(FDir + "victim"), "victim");
        EXPECT_EQ(ReadBytes(Dst), "new\r\n");
        EXPECT_EQ(fs::is_symlink(planted), link);
        if (!link) {
            EXPECT_EQ(ReadBytes(planted), "someone's file");
        }
        fs::remove(planted);
    }
    EXPECT_FALSE(TempLeft());
}

TEST_F(DriverTest, EachFailureKeepsTheDestinationAndRemovesTheTempFile) {
    struct Case {
        std::vector<std::pair<TOp, TFaultyFiles::TFault>> faults;
        int code;  // the code expected; 0: std::bad_alloc
    };
    // The source gives three reads of 5 bytes, then the end (the fourth).
    const Case kCases[] = {
        {{{TOp::OpenRead, {1, 4}}}, 4},
        {{{TOp::CreateNew, {1, 101}}}, 101},
        {{{TOp::Read, {1, 5}}}, 5},
        {{{TOp::Read, {3, 100}}}, 100},
        {{{TOp::Read, {2, 0}}}, 0},  // not an I/O error: the same clean-up
        {{{TOp::Write, {1, 101}}}, 101},
        {{{TOp::Sync, {1, 5}}}, 5},
        {{{TOp::Close, {1, 21}}}, 21},  // the source
        {{{TOp::Close, {2, 22}}}, 22},  // the temporary file
        {{{TOp::Replace, {1, 18}}}, 18},
        // a failed close is reported in place of what failed before it, and
        // the temporary file's close (the later one) wins
        {{{TOp::Read, {2, 5}}, {TOp::Close, {1, 21}}}, 21},
        {{{TOp::Write, {1, 101}}, {TOp::Close, {2, 22}}}, 22},
        {{{TOp::Close, {1, 21}}, {TOp::Close, {2, 22}}}, 22},
    };
    WriteBytes(Src, "abc\r\ndef\r\nghi\r\n");
    for (const Case& c : kCases) {
        std::string name;
        for (const auto& [op, fault] : c.faults) name += std::string(OpName(op)) + "#" + std::to_string(fault.Call) + " ";
        WriteBytes(Dst, "old");
        TFaultyFiles files;
        files.MaxRead = 5;
        files.Faults = c.faults;
        if (c.code == 0) {
            EXPECT_THROW(ConvertFile(Src, Dst, 0, "", files), std::bad_alloc) << name;
        } else {
            EXPECT_EQ(FailureCode(Src, Dst, files), c.code) << name;
        }
        EXPECT_EQ(ReadBytes(Dst), "old") << name;
        EXPECT_EQ(files.Open, 0) << name << ": a file was left open";
        EXPECT_FALSE(TempLeft()) << name;
        EXPECT_EQ(Names(), (std::vector<std::string>{"in.csv", "out.csv"})) << name;
    }
}

}  // namespace
}  // namespace hanzen::library
