// hanzen convert refusing what would lose a user's data: an --output-dir
// output that is its own source, and bytes after a 0x1A byte in a file
// converted in place.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/bytes.h"
#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"

namespace {

using hanzen::test_support::ReadBytes;
using hanzen::test_support::RunHanzen;
using hanzen::test_support::TScratchDir;
using hanzen::test_support::TToolRun;
using hanzen::test_support::WriteBytes;

// ｶﾞ and what --all kana=full makes of it (ガ).
const std::string kHalf = "\xB6\xDE\r\n";
const std::string kFull = "\x83\x4B\r\n";

class ConvertSafetyTest : public ::testing::Test {
protected:
    TToolRun Run(std::vector<std::string> args) {
        args.insert(args.begin(), "convert");
        return RunHanzen(Dir.Path(), args);
    }
    TScratchDir Dir{"convert_safety_test"};
};

// Regression: an --output-dir naming the sources' own folder (also spelt
// "./in" or "in/../in") converted the sources in place, so that with lossy
// settings the originals were gone. Such an output is refused with 2 and not
// written; the other sources still convert.
TEST_F(ConvertSafetyTest, OutputDirThatHoldsTheSourceIsRefused) {
    ASSERT_EQ(::mkdir((Dir / "in").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((Dir / "out").c_str(), 0755), 0);
    const std::string source = Dir / "in/x.csv";
    const std::string other = Dir / "y.csv";
    WriteBytes(other, kHalf);
    for (const std::string& folder : {Dir / "in", Dir / "in/", Dir / "./in", Dir / "in/../in"}) {
        WriteBytes(source, kHalf);
        const TToolRun run = Run({source, other, "--output-dir", folder, "--all", "kana=full"});
        EXPECT_EQ(run.Status, 2) << folder << ": " << run.Err;
        EXPECT_NE(run.Err.find("is the source '" + source + "'"), std::string::npos) << run.Err;
        EXPECT_EQ(ReadBytes(source), kHalf) << folder << ": the source was converted in place";
        EXPECT_EQ(ReadBytes(Dir / "in/y.csv"), kFull) << folder << ": the other source was not converted";
    }
    // Without --output-dir, in place stays what it is.
    EXPECT_EQ(Run({source, "--all", "kana=full"}).Status, 0);
    EXPECT_EQ(ReadBytes(source), kFull);
}

// Regression: the bytes after the first 0x1A were dropped without a word (a
// 500 KB file converted in place shrank to 9 bytes). A notice names the
// offset and how many bytes were not converted; in place, such a file is
// refused (1, nothing written) unless --force is given.
TEST_F(ConvertSafetyTest, BytesAfterTheEndMarkAreNoticedAndNotLostInPlace) {
    const std::string file = Dir / "dos.csv";
    const std::string content = kHalf + "\x1A" + std::string(500, 'z');
    const std::string notice = "the input ends at the 0x1A byte at offset 4; the 500 bytes after it";

    WriteBytes(file, content);
    TToolRun run = Run({file, Dir / "out.csv", "--all", "kana=full"});
    EXPECT_EQ(run.Status, 0);
    EXPECT_NE(run.Err.find(notice + " were not converted"), std::string::npos) << run.Err;
    EXPECT_EQ(ReadBytes(Dir / "out.csv"), kFull);
    EXPECT_EQ(Run({file, Dir / "out.csv", "--all", "kana=full", "--quiet"}).Err, "");

    run = Run({file, "--all", "kana=full"});
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Err.find(notice + " would be lost"), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("--force"), std::string::npos) << run.Err;
    EXPECT_TRUE(ReadBytes(file) == content) << "the file was rewritten";
    EXPECT_EQ(Run({file, "--quiet", "--all", "kana=full"}).Status, 1) << "--quiet hides no refusal";

    run = Run({file, "--all", "kana=full", "--force"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(ReadBytes(file), kFull);

    // A 0x1A as the very last byte (an old end-of-file mark) loses nothing:
    // converted in place without a word.
    WriteBytes(file, kHalf + "\x1A");
    run = Run({file, "--all", "kana=full"});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(ReadBytes(file), kFull);
}

}  // namespace
