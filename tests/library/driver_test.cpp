// The file conversion driver, through real files in a scratch folder. The
// fault-injecting file layer cuts reads into small pieces, plants entries just
// before the temporary file is created and makes any single file operation
// fail, so that every way out of ConvertFile is walked.
#include "library/driver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "library/errors.h"
#include "library/settings.h"
#include "tests/support/bytes.h"
#include "tests/support/convert_failure.h"
#include "tests/support/faulty_files.h"
#include "tests/support/scratch_dir.h"

namespace hanzen::library {
namespace {

namespace fs = std::filesystem;
using platform::TFileSystem;
using test_support::ConvertFailureCode;
using test_support::FileOpName;
using test_support::Hex;
using test_support::ReadBytes;
using test_support::TFaultyFiles;
using test_support::TFileOp;
using test_support::TScratchDir;
using test_support::WriteBytes;

// ｶﾞ, ガ, and the full-width ａ ｂ.
const std::string kHalfGa = "\xB6\xDE";
const std::string kFullGa = "\x83\x4B";
const std::string kFullAB = "\x82\x81\x82\x82";

class DriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSettings();
        ASSERT_FALSE(Scratch.Path().empty());
        FDir = Scratch.Path() + "/";
        Src = FDir + "in.csv";
        Dst = FDir + "out.csv";
    }
    void TearDown() override { ResetSettings(); }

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
    std::vector<std::string> Names() const { return test_support::Names(FDir); }
    bool TempLeft() const { return !test_support::TempFiles(FDir).empty(); }

    TScratchDir Scratch{"driver_test"};
    std::string FDir;  // the scratch folder, ending in '/'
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
        {"az", "AZ", true},  // both ends of a..z
        {"`", "@", false},   // the byte before 'a'
        {"a.csv", "a.csv ", false},
        {"\xE0.csv", "\xC0.csv", false},  // only a..z fold
        {"\x83\x61", "\x83\x41", true},   // a trail byte folds too (ヂ and ア)
        {"[", "{", false},  // and the byte after 'z'
        {"", "", true},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(SamePathIgnoringAsciiCase(c.a, c.b), c.same) << Hex(c.a) << " / " << Hex(c.b);
}

TEST_F(DriverTest, MissingSourceCreatesNothing) {
    WriteBytes(Dst, "old");
    TFaultyFiles files;
    EXPECT_EQ(ConvertFailureCode(FDir + "missing.csv", Dst, files), 2);
    EXPECT_EQ(ConvertFailureCode("", Dst, files), 2);
    EXPECT_TRUE(files.Created.empty());
    EXPECT_EQ(ReadBytes(Dst), "old");
    EXPECT_EQ(Names(), (std::vector<std::string>{"out.csv"}));
}

TEST_F(DriverTest, SourceThatIsAFolderIsRefused) {
    TFaultyFiles files;
    EXPECT_EQ(ConvertFailureCode(FDir, Dst, files), 5);
    EXPECT_EQ(files.OpenFiles(), 0);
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
        EXPECT_EQ(ConvertFailureCode(Src, c.dst, files), c.code) << c.dst;
        EXPECT_EQ(files.OpenFiles(), 0) << "the source was not closed";
    }
    // An empty destination: converted in the current folder, then there is no
    // name to replace.
    const fs::path before = fs::current_path();
    fs::current_path(FDir);
    TFaultyFiles files;
    EXPECT_EQ(ConvertFailureCode("in.csv", "", files), 2);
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
    EXPECT_EQ(ConvertFailureCode(Src, Dst, files), 5);
    EXPECT_EQ(ReadBytes(Dst), "old");
    EXPECT_EQ(files.OpenFiles(), 0);
    EXPECT_FALSE(TempLeft());
    // A folder in the destination's place is no file to replace.
    fs::create_directory(FDir + "sub");
    EXPECT_EQ(ConvertFailureCode(Src, FDir + "sub", files), 5);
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
        std::vector<TFaultyFiles::TFault> faults;
        int code;  // the code expected; kOutOfMemory: std::bad_alloc
    };
    // The source gives three reads of 5 bytes, then the end (the fourth).
    const Case kCases[] = {
        {{{TFileOp::OpenRead, 1, 4}}, 4},
        {{{TFileOp::CreateNew, 1, 101}}, 101},
        {{{TFileOp::Read, 1, 5}}, 5},
        {{{TFileOp::Read, 3, 100}}, 100},
        // not an I/O error: the same clean-up
        {{{TFileOp::Read, 2, TFaultyFiles::kOutOfMemory}}, TFaultyFiles::kOutOfMemory},
        {{{TFileOp::Write, 1, 101}}, 101},
        {{{TFileOp::Sync, 1, 5}}, 5},
        {{{TFileOp::Close, 1, 21}}, 21},  // the source
        {{{TFileOp::Close, 2, 22}}, 22},  // the temporary file
        {{{TFileOp::Replace, 1, 18}}, 18},
        // a failed close is reported in place of what failed before it, and
        // the temporary file's close (the later one) wins
        {{{TFileOp::Read, 2, 5}, {TFileOp::Close, 1, 21}}, 21},
        {{{TFileOp::Write, 1, 101}, {TFileOp::Close, 2, 22}}, 22},
        {{{TFileOp::Close, 1, 21}, {TFileOp::Close, 2, 22}}, 22},
    };
    WriteBytes(Src, "abc\r\ndef\r\nghi\r\n");
    for (const Case& c : kCases) {
        std::string name;
        for (const TFaultyFiles::TFault& f : c.faults)
            name += std::string(FileOpName(f.Op)) + "#" + std::to_string(f.Call) + " ";
        WriteBytes(Dst, "old");
        TFaultyFiles files;
        files.MaxRead = 5;
        files.Faults = c.faults;
        if (c.code == TFaultyFiles::kOutOfMemory) {
            EXPECT_THROW(ConvertFile(Src, Dst, 0, "", files), std::bad_alloc) << name;
        } else {
            EXPECT_EQ(ConvertFailureCode(Src, Dst, files), c.code) << name;
        }
        EXPECT_EQ(ReadBytes(Dst), "old") << name;
        EXPECT_EQ(files.OpenFiles(), 0) << name << ": a file was left open";
        EXPECT_FALSE(TempLeft()) << name;
        EXPECT_EQ(Names(), (std::vector<std::string>{"in.csv", "out.csv"})) << name;
    }
}

}  // namespace
}  // namespace hanzen::library
