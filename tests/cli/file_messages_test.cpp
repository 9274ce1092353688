// What hanzen convert says when a file cannot be read or written: the
// language of the locale, the code, the path as typed, what is wrong and the
// remedy.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/file_messages.h"
#include "cli/message_language.h"
#include "library/errors.h"
#include "tests/support/bytes.h"
#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using hanzen::cli::LanguageOfLocale;
using hanzen::cli::TLanguage;
using hanzen::test_support::ReadBytes;
using hanzen::test_support::RunHanzen;
using hanzen::test_support::TScratchDir;
using hanzen::test_support::TToolOptions;
using hanzen::test_support::TToolRun;
using hanzen::test_support::WriteBytes;

// Checks the wording of file failures at three depths. The choice of language from three locale
// variables is tested alone, then the message text is built in process from a bare code and path,
// and last the tool is run against real obstacles in a scratch folder, because those texts depend
// on what the file system shows. The environments kEnglish and kJapanese carry the precedence
// rules of the first test into the runs of the last one. The tests are tables with a loop below
// them, so a new message usually needs a row and no new code.
TEST(MessageLanguage, FirstSetVariableOfLcAllLcMessagesLangDecides) {
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        TLanguage expected;
    };
    // nullptr stands for a variable that is not set. A set LC_ALL ends the search even when it
    // names no Japanese: "C" with two Japanese variables behind it gives English. The language
    // code must match as a whole, with the end of the string, '_', '.' or '@' after it, so
    // "jav_ID" is not taken for "ja".
    const Case kCases[] = {
        {nullptr, nullptr, nullptr, TLanguage::English},
        {nullptr, nullptr, "ja_JP.UTF-8", TLanguage::Japanese},
        {nullptr, nullptr, "ja", TLanguage::Japanese},
        {nullptr, nullptr, "ja.SJIS", TLanguage::Japanese},
        {nullptr, "ja_JP.eucJP", "C", TLanguage::Japanese},
        {"C", "ja_JP.UTF-8", "ja_JP.UTF-8", TLanguage::English},
        {"", "", "ja_JP", TLanguage::Japanese},  // empty counts as unset
        {"ja_JP@cjknarrow", nullptr, "en_US.UTF-8", TLanguage::Japanese},
        {nullptr, nullptr, "jav_ID", TLanguage::English},  // Javanese
        {nullptr, nullptr, "C.UTF-8", TLanguage::English},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(LanguageOfLocale(c.lcAll, c.lcMessages, c.lang), c.expected)
            << (c.lcAll ? c.lcAll : "-") << " " << (c.lcMessages ? c.lcMessages : "-") << " "
            << (c.lang ? c.lang : "-");
}

// Failures the file system does not show afterwards: the code alone says
// what happened.
TEST(FileMessages, CodesWithoutATraceSayTheFailureAndTheRemedy) {
    using hanzen::cli::FileErrorMessage;
    using hanzen::library::EInOutError;
    // Source first, destination second. The path inside the error is held against these two:
    // 'in.csv' must give "cannot read", 'out.csv' "cannot write".
    const hanzen::cli::TConversionPaths paths = {"in.csv", "out.csv"};
    struct Case {
        int code;
        std::string path;
        TLanguage language;
        std::string expected;
    };
    // The expected texts are beginnings, so a row may stop where the rest does not matter. Code 40
    // has a system error text on Linux, which the English message quotes; 1117 is expected without
    // one.
    const Case kCases[] = {
        {101, "out.csv", TLanguage::English,
         "cannot write 'out.csv': disk full (code 101); free some space or choose another destination; 'out.csv' "
         "keeps its content"},
        {101, "out.csv", TLanguage::Japanese,
         "ﾃﾞｨｽｸがいっぱいです (code 101): 'out.csv': 空きを作るか、別の出力先を指定してください。出力先の内容は変わっていません"},
        {4, "in.csv", TLanguage::English,
         "cannot read 'in.csv': too many open files (code 4); close other programs' files or raise the limit "
         "(ulimit -n)"},
        {40, "out.csv", TLanguage::English, "cannot write 'out.csv': I/O error: Too many levels of symbolic links (code 40)"},
        {40, "out.csv", TLanguage::Japanese, "I/O ｴﾗｰ (40) (code 40): 'out.csv'"},
        {1117, "in.csv", TLanguage::English, "cannot read 'in.csv': I/O error (code 1117)"},
        // a failure on the temporary file is the destination's
        {5, "$$$$$$$$.~kn123.0", TLanguage::English, "cannot write 'out.csv'"},
    };
    // Cutting the message to the length of the expected text makes this a comparison of
    // beginnings. A message shorter than expected still fails, because substr then returns it
    // whole.
    for (const Case& c : kCases)
        EXPECT_EQ(FileErrorMessage(EInOutError(c.code, c.path), paths, c.language).substr(0, c.expected.size()),
                  c.expected);
    // Compared in full, unlike the rows above. With "-" as destination the message must name
    // standard output although the error carries a path, and it must not promise that old content
    // is kept: bytes already sent to a stream cannot be taken back.
    EXPECT_EQ(FileErrorMessage(EInOutError(101, "out.csv"), {"-", "-"}, TLanguage::English),
              "cannot write standard output: disk full (code 101); free some space; the output is incomplete");
}

// LANG asks for Japanese here, so an English message also proves that LC_ALL outranks it in the
// running tool.
const std::vector<std::string> kEnglish = {"LC_ALL=C", "LANG=ja_JP.UTF-8"};
// The two empty values count as unset and leave the decision to LANG, even if the shell that runs
// the tests has set these variables.
const std::vector<std::string> kJapanese = {"LC_ALL=", "LC_MESSAGES=", "LANG=ja_JP.UTF-8"};

TEST(FileMessages, SayWhatIsWrongWithThePathAsTypedAndTheRemedy) {
    TScratchDir dir("file_messages_test");
    // The arguments are built from this path, so the messages must repeat it in front of the file
    // name exactly as it was passed.
    const std::string d = dir.Path();
    WriteBytes(dir / "in.csv", "\xB6\xDE\r\n");
    // The content "old" is compared again after the loop, to show that the refused conversions
    // left the file alone.
    WriteBytes(dir / "readonly.csv", "old");
    ::chmod((dir / "readonly.csv").c_str(), 0444);
    fs::create_directory(dir / "folder");
    // The link target is relative and does not exist. The message must quote it as the link stores
    // it, 'gone.csv', without the folder in front.
    fs::create_symlink("gone.csv", dir / "dangling.csv");

    struct Case {
        // An empty dst means that no destination is given, and the source is then the file to be
        // written: readonly.csv alone must fail with "cannot write". A src of "-" is read from
        // standard input.
        std::string src, dst;
        std::vector<std::string> env;
        std::string expected;  // a part of standard error
    };
    // For nowhere/sub/out.csv the message must name 'nowhere', the first folder missing on the way
    // down, and not 'nowhere/sub'. The read-only rows run for root too, so they expect a refusal
    // even where the system would let the write through.
    std::vector<Case> cases = {
        {dir / "missing.csv", dir / "out.csv", kEnglish,
         "cannot read '" + d + "/missing.csv': no such file (code 2); check the name and the folder"},
        {dir / "folder", dir / "out.csv", kEnglish, "cannot read '" + d + "/folder': it is a folder, not a file"},
        {dir / "in.csv", dir / "nowhere/sub/out.csv", kEnglish,
         "cannot write '" + d + "/nowhere/sub/out.csv': the folder '" + d +
             "/nowhere' does not exist (code 2); create it or choose another destination"},
        {dir / "in.csv", dir / "in.csv/out.csv", kEnglish,
         "cannot write '" + d + "/in.csv/out.csv': '" + d + "/in.csv' is a file, not a folder (code 3)"},
        {dir / "in.csv", dir / "readonly.csv", kEnglish,
         "cannot write '" + d +
             "/readonly.csv': the file is read-only (code 5); remove the read-only flag or choose another "
             "destination"},
        {dir / "readonly.csv", "", kEnglish, "cannot write '" + d + "/readonly.csv': the file is read-only"},
        {dir / "in.csv", dir / "dangling.csv", kEnglish,
         "cannot write '" + d + "/dangling.csv': it is a symbolic link to 'gone.csv', which does not exist (code 5); "
         "remove the link or choose another destination"},
        {dir / "in.csv", dir / "folder", kEnglish, "cannot write '" + d + "/folder': it is a folder (code 5)"},
        {"-", dir / "nowhere/out.csv", kEnglish, "cannot write '" + d + "/nowhere/out.csv': the folder"},
        {dir / "missing.csv", "-", kEnglish, "cannot read '" + d + "/missing.csv'"},
        // the library's own message, in UTF-8, under a Japanese locale
        {dir / "missing.csv", dir / "out.csv", kJapanese,
         "ﾌｧｲﾙが見つかりません (code 2): '" + d + "/missing.csv': ファイル名とフォルダを確かめてください"},
        {dir / "in.csv", dir / "readonly.csv", kJapanese,
         "ﾌｧｲﾙへのｱｸｾｽが拒否されました (code 5): '" + d + "/readonly.csv': 読み取り専用のファイルです"},
        {dir / "in.csv", dir / "nowhere/out.csv", kJapanese,
         "ﾌｧｲﾙが見つかりません (code 2): '" + d + "/nowhere/out.csv': フォルダ '" + d + "/nowhere' がありません"},
    };
    if (::geteuid() != 0) {  // root writes into any folder
        // Mode 0555 leaves the folder searchable but lets no entry be created in it, so the
        // failure comes from the folder and not from the file's name.
        fs::create_directory(dir / "locked");
        ::chmod((dir / "locked").c_str(), 0555);
        cases.push_back({dir / "in.csv", dir / "locked/out.csv", kEnglish,
                         "cannot write '" + d + "/locked/out.csv': the folder '" + d +
                             "/locked' is not writable (code 5); choose another destination"});
    }
    for (const Case& c : cases) {
        std::vector<std::string> args = {"convert", c.src};
        // A missing destination has to be a missing argument; an empty string would be passed on
        // as a path.
        if (!c.dst.empty()) args.push_back(c.dst);
        TToolOptions options;
        options.Environment = c.env;
        // Standard input gets a readable file, so that the failure can come from the destination
        // alone.
        if (c.src == "-") options.Stdin = dir / "in.csv";
        const TToolRun run = RunHanzen(d, args, options);
        // A file failure exits with 3, whichever side failed and whatever the language.
        EXPECT_EQ(run.Status, 3) << c.expected;
        // Searching for the prefix and the text in one piece also proves that nothing stands
        // between them.
        EXPECT_NE(run.Err.find("hanzen convert: " + c.expected), std::string::npos)
            << "expected: " << c.expected << "\n     got: " << run.Err;
        // "$$$$" is how the temporary name in the table of the test above begins; a user never
        // typed it, so it must not show up in a message.
        EXPECT_EQ(run.Err.find("$$$$"), std::string::npos) << "names the temporary file: " << run.Err;
    }
    EXPECT_EQ(ReadBytes(dir / "readonly.csv"), "old");
    ::chmod((dir / "locked").c_str(), 0755);
}

}  // namespace
