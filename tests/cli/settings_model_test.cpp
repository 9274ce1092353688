// The settings model of the tool: read like the library reads, layered with
// the command line as documented, and written back as an equivalent file.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/settings_model.h"
#include "library/settings.h"
#include "tests/support/bytes.h"
#include "tests/support/scratch_dir.h"

namespace {

using hanzen::cli::TInlineSettings;
using hanzen::cli::TSettings;
using hanzen::test_support::TScratchDir;
using hanzen::test_support::WriteBytes;

// The library-wide settings as text: "Separate ColCount | Col 0 | Col 1 ...",
// each record "Convert Kana ToHira Hiragana Space Alphabet".
std::string LibraryState() {
    std::string s = std::to_string(hanzen::library::Separate) + " " + std::to_string(hanzen::library::ColCount);
    // A negative ColCount is printed as it is but counts as 0 here, so the record of [Col 0] is
    // still shown. The loop includes the last column: ColCount=2 gives three records.
    const std::int32_t count = std::max(hanzen::library::ColCount, 0);
    for (std::int32_t k = 0; k <= count; ++k) {
        const hanzen::library::TColSetting& c = hanzen::library::ColSettings[static_cast<std::size_t>(k)];
        s += " | " + std::to_string(c.Convert) + " " + std::to_string(c.Kana) + " " + std::to_string(c.ToHira) + " " +
             std::to_string(c.Hiragana) + " " + std::to_string(c.Space) + " " + std::to_string(c.Alphabet);
    }
    return s;
}

std::string StateOf(const TSettings& settings) {
    // The library's settings are global, so whatever an earlier load or install left is cleared
    // first. This also overwrites them: a caller that wants the state before the call must take
    // LibraryState() beforehand.
    hanzen::library::ResetSettings();
    settings.Install();
    return LibraryState();
}

// Parses settings options as hanzen convert would; the error, or "".
std::string ParseInline(std::vector<std::string> args, TInlineSettings& in) {
    // The command name fills argv[0], so the options start at index 1. argv points into the
    // strings of args, which must not change after this.
    args.insert(args.begin(), "convert");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    std::string error;
    // TakeSettingsOption moves i past a value that stands in an argument of its own, as in "--col
    // 2:kana=full"; otherwise the value would be taken for the next option. The loop stops at the
    // first error.
    for (int i = 1; i < static_cast<int>(argv.size()) && error.empty(); ++i)
        if (!hanzen::cli::TakeSettingsOption(static_cast<int>(argv.size()), argv.data(), i, in, error))
            return "not a settings option: " + args[static_cast<std::size_t>(i)];
    return error;
}

TEST(SettingsModel, ReadsEveryFixtureAsTheLibraryLoadsIt) {
    TScratchDir dir;
    // the fixtures, and a few syntax cases of the profile reader besides
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::directory_iterator(HANZEN_FIXTURES "/settings"))
        if (entry.path().extension() == ".ini") paths.push_back(entry.path().string());
    // The first text has a byte order mark, names in other cases, spaces around '=', a quoted
    // number and a repeated section. The second has a key before any section, hexadecimal numbers,
    // a key without '=' and a repeated key.
    const std::string extra[] = {
        "\xEF\xBB\xBF[common]\r\ncolcount = 2\r\n[COL 2]\r\nkana='3'\r\n[Col 2]\r\nKana=1\r\n",
        "Kana=2\n[Common]\nSeparate=0\nColCount=$1\n[Col 1]\nKana\nKana=2\nSpace=0x102\n",
    };
    for (std::size_t i = 0; i < std::size(extra); ++i) {
        paths.push_back(dir / ("extra" + std::to_string(i) + ".ini"));
        WriteBytes(paths.back(), extra[i]);
    }
    // Two of the paths are the extra texts, so at least nine fixtures must have been found. A
    // wrong or empty folder would otherwise pass with hardly anything compared.
    ASSERT_GT(paths.size(), 10u);
    for (const std::string& path : paths) {
        hanzen::library::ResetSettings();
        hanzen::library::LoadSettings(path);
        // Kept as text now, because StateOf resets the library before it installs the other
        // reading.
        const std::string loaded = LibraryState();
        const std::optional<TSettings> read = TSettings::ReadFile(path);
        ASSERT_TRUE(read) << path;
        EXPECT_EQ(StateOf(*read), loaded) << path;
    }
    // A missing file and a folder both give an empty optional, not empty settings.
    EXPECT_FALSE(TSettings::ReadFile(dir / "missing.ini"));
    EXPECT_FALSE(TSettings::ReadFile(dir.Path()));
}

TEST(SettingsModel, CommandLineLayersKeepTheLibrarysMeaning) {
    // The table below keeps pointers from c_str(), so this string must outlive it unchanged.
    const std::string kFile =
        "[Common]\nColCount=2\n[Col 0]\nSpace=1\n[Col 1]\nKana=2\n[Col 2]\nAlphabet=1\nKana=3\n";
    struct Case {
        const char* file;  // nullptr: no settings file
        std::vector<std::string> args;
        const char* state;
    };
    // In the second row --all changes [Col 0] and the columns it served: column 1 has a section of
    // its own and keeps Alphabet 0, while columns 3 and 4 become copies of the new [Col 0]. A new
    // column named by --col starts from zeros after --all but from the preset after --preset, so
    // with bank column 1 differs from [Col 0] only in Alphabet.
    const Case kCases[] = {
        // --col changes only the keys it names; the file's other columns stay
        {kFile.c_str(), {"--col", "2:kana=full"}, "1 2 | 0 0 0 0 1 0 | 0 2 0 0 0 0 | 0 2 0 0 0 1"},
        // ColCount grows; columns 3 and 4 had [Col 0] and keep it (with --all);
        // column 5 starts from 0
        {kFile.c_str(),
         {"--all", "alpha=half", "--col", "5:size=big"},
         "1 5 | 0 0 0 0 1 1 | 0 2 0 0 0 0 | 0 3 0 0 0 1 | 0 0 0 0 1 1 | 0 0 0 0 1 1 | 2 0 0 0 0 0"},
        // a negative ColCount read no [Col 0]; --all starts from zeros
        {"[Common]\nColCount=-1\n[Col 0]\nKana=2\n", {"--all", "space=full"}, "1 0 | 0 0 0 0 2 0"},
        // without a file: comma; a preset under every column, --col on top
        {nullptr, {"--preset", "bank", "--col", "1:alpha=none"}, "1 1 | 2 1 0 1 1 1 | 2 1 0 1 1 0"},
        // keys and names in any case, numbers stored as they are
        {"[Common]\nSeparate=0\n",
         {"--separator=comma", "--col=3:Kana=258,TOHIRA=half"},
         "1 3 | 0 0 0 0 0 0 | 0 0 0 0 0 0 | 0 0 0 0 0 0 | 0 258 1 0 0 0"},
        // ranges, and a later --col wins
        {nullptr, {"--col", "2-3:hira=full", "--col", "3:hira=none"}, "1 3 | 0 0 0 0 0 0 | 0 0 0 0 0 0 | 0 0 0 2 0 0 | 0 0 0 0 0 0"},
        {nullptr, {"--separator", "TAB", "--all", "kana=0x3,to-hira=2"}, "0 0 | 0 3 2 0 0 0"},
    };
    TScratchDir dir;
    for (const Case& c : kCases) {
        TInlineSettings in;
        ASSERT_EQ(ParseInline(c.args, in), "") << c.args[1];
        TSettings settings = TSettings::EmptyFile();
        if (c.file != nullptr) {
            WriteBytes(dir / "s.ini", c.file);
            settings = *TSettings::ReadFile(dir / "s.ini");
        }
        settings.Apply(in);
        EXPECT_EQ(StateOf(settings), c.state) << c.args[1];

        // the file --write gives loads to the same settings
        WriteBytes(dir / "w.ini", settings.ToIni());
        // The library still holds the expected state from StateOf above. Without the reset, a load
        // that did nothing would pass.
        hanzen::library::ResetSettings();
        hanzen::library::LoadSettings(dir / "w.ini");
        EXPECT_EQ(LibraryState(), c.state) << settings.ToIni();
    }
}

TEST(SettingsModel, WrittenFileIsAsciiWithCrLfLines) {
    TInlineSettings in;
    ASSERT_EQ(ParseInline({"--preset", "widen", "--col", "2:kana=hira"}, in), "");
    TSettings settings = TSettings::EmptyFile();
    settings.Apply(in);
    const std::string ini = settings.ToIni();
    for (std::size_t i = 0; i < ini.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(ini[i]);
        ASSERT_TRUE(c < 0x80 && c != 0) << "byte " << i;
        if (c == '\n') {
            ASSERT_TRUE(i > 0 && ini[i - 1] == '\r') << "bare LF at " << i;
        }
        if (c == '\r') {
            ASSERT_TRUE(i + 1 < ini.size() && ini[i + 1] == '\n') << "bare CR at " << i;
        }
    }
    // Kana=3 comes from --col, Space and Alphabet from the preset beneath it. The lines must
    // follow each other directly, so keys that are 0, such as ToHira and Hiragana, are left out.
    EXPECT_NE(ini.find("[Col 2]\r\nKana=3\r\nSpace=2\r\nAlphabet=2\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("; column 2: katakana to hiragana; ASCII letters, digits and symbols to full width"), std::string::npos) << ini;
}

// The opt-in keys on the command line: --write writes only those given (a
// class key given as 0 too), Keep as quoted code page 932 text, and the file
// loads back to the same records.
TEST(SettingsModel, OptInKeysAreWrittenOnlyWhenGiven) {
    TInlineSettings in;
    // The comma separates the keys, so the value of keep ends before long-vowel, and its leading
    // space belongs to it. Key names are accepted with or without the hyphen and in any case.
    ASSERT_EQ(ParseInline({"--all", "alpha=half,digits=none,marks=join", "--col",
                           "1:keep= ー－,long-vowel=long,Letters=2,iterationmarks=follow"},
                          in),
              "");
    TSettings settings = TSettings::EmptyFile();
    settings.Apply(in);
    const std::string ini = settings.ToIni();
    // Digits=0 has to be written although other zeros are left out: without the line, Alphabet=1
    // would decide for digits as well.
    EXPECT_NE(ini.find("[Col 0]\r\nAlphabet=1\r\nDigits=0\r\nMarks=2\r\n"), std::string::npos) << ini;
    // The quotes preserve the leading space of Keep when the file is loaded. The keys come in the
    // file's own order, not that of the command line, and Alphabet is absent because column 1
    // starts from zeros.
    EXPECT_NE(ini.find("[Col 1]\r\nLetters=2\r\nKeep=\" \x81\x5B\x81\x7C\"\r\nLongVowel=1\r\nIterationMarks=1\r\n"),
              std::string::npos)
        << ini;
    EXPECT_EQ(ini.find("Symbols"), std::string::npos) << ini;

    TScratchDir dir;
    WriteBytes(dir / "w.ini", ini);
    hanzen::library::ResetSettings();
    hanzen::library::LoadSettings(dir / "w.ini");
    const hanzen::library::TColSetting& col0 = hanzen::library::ColSettings[0];
    const hanzen::library::TColSetting& col1 = hanzen::library::ColSettings[1];
    // Comparing with an optional tells a given 0 from a key that was left out, which is how
    // Letters must look on the next line.
    EXPECT_EQ(col0.Digits, std::optional<std::int32_t>(0));
    EXPECT_FALSE(col0.Letters.has_value());
    EXPECT_EQ(col0.Marks, 2);
    EXPECT_EQ(col1.Keep, " \x81\x5B\x81\x7C");
    EXPECT_EQ(col1.Letters, std::optional<std::int32_t>(2));
    // Checks both fields at once: 1 shifted left by four bits, joined with 1, is 0x11.
    EXPECT_EQ((col1.LongVowel << 4) | col1.IterationMarks, 0x11);
    // a preset gives none of them
    TInlineSettings preset;
    ASSERT_EQ(ParseInline({"--preset", "bank"}, preset), "");
    TSettings fromPreset = TSettings::EmptyFile();
    fromPreset.Apply(preset);
    for (const char* key : {"Letters", "Digits", "Symbols", "Keep", "LongVowel", "Marks", "IterationMarks"})
        EXPECT_EQ(fromPreset.ToIni().find(key), std::string::npos) << key;
}

TEST(SettingsModel, BadSettingsOptionsSayWhatIsWrong) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // Several rows sit just past a limit: 2147483648 is one more than a 32-bit signed integer
    // holds, and 1024 bytes is one more than Keep takes. A range must not run backwards, a
    // trailing comma leaves an empty item that is refused, and a space before a number is an error
    // here although a settings file may have one.
    const Case kCases[] = {
        {{"--col", "0:kana=full"}, "'0' is no column: columns count from 1"},
        {{"--col", "65536:kana=1"}, "'65536' is no column"},
        {{"--col", "3-2:kana=1"}, "'3-2' is no column"},
        {{"--col", "x:kana=1"}, "'x' is no column"},
        {{"--col", "3"}, "'3' is no N:KEY=VALUE"},
        {{"--col", "3:"}, "no KEY=VALUE given"},
        {{"--col"}, "'--col' needs a value (e.g. --col 3:kana=full)"},
        {{"--all", "kana"}, "'kana' is no KEY=VALUE"},
        {{"--all", "colour=1"}, "unknown key 'colour' (expected one of Convert/size Kana/kana"},
        {{"--all", "kana=wide"}, "invalid value 'wide' for Kana (expected none|half|full|hira"},
        {{"--all", "kana= 2"}, "invalid value ' 2' for Kana"},
        {{"--all", "kana=2,"}, "'' is no KEY=VALUE"},
        {{"--all", "space=2147483648"}, "invalid value '2147483648' for Space"},
        {{"--separator", "semicolon"}, "invalid separator 'semicolon' (expected comma or tab)"},
        {{"--preset", "nope"}, "unknown preset 'nope' (expected bank, widen, narrow)"},
        {{"--all", "digits=some"}, "invalid value 'some' for Digits (expected none|half|full"},
        {{"--all", "keep=\xF0\x9F\x98\x80"}, "for Keep has characters code page 932 lacks"},
        {{"--all", "keep=" + std::string(1024, 'x')}, "Keep takes one line of at most 1023 bytes"},
    };
    for (const Case& c : kCases) {
        TInlineSettings in;
        const std::string error = ParseInline(c.args, in);
        // The row with "--col" alone has no second argument, so the message must not index it.
        EXPECT_NE(error.find(c.says), std::string::npos) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "")
                                                         << ": " << error;
    }
}

}  // namespace
