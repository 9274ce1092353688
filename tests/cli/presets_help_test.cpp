// The presets keep their promises, and the help teaches every option.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/presets.h"
#include "cli/settings_model.h"
#include "library/record.h"
#include "library/settings.h"
#include "tests/support/bytes.h"
#include "tests/support/process.h"
#include "tests/support/scratch_dir.h"

namespace {

using hanzen::test_support::Hex;
using hanzen::test_support::ReadBytes;
using hanzen::test_support::RunHanzen;
using hanzen::test_support::TScratchDir;
using hanzen::test_support::TToolRun;

// Tests the presets by their results and the help by its layout. For the presets, the listed
// example is compared as text, then a probe holding whole ranges of characters is converted and
// the result is split into characters, whose classes are checked one by one. For the help, the
// tool is run and its output scanned: a line that starts with two spaces and a dash opens an
// option, and long option names found anywhere in the text are looked up in the manual. A change
// to that layout therefore has to be made here as well.
TEST(Presets, ExampleLinesComeOutAsListed) {
    struct Case {
        const char* name;
        const char* after;
    };
    const Case kCases[] = {
        {"bank", "ﾔﾏﾀﾞ ﾀﾛｳ,ﾔﾏﾀﾞ ﾀﾛｳ,ｶﾌﾞｼｷｶﾞｲｼﾔ ｴｰ,ABC-123"},
        {"widen", "ヤマダ　タロウ,Ｃ－０００１,パ－ク　サイド"},
        {"narrow", "C-0001,ヤマダ タロウ,03 1234,ヤマダ"},
    };
    for (const Case& c : kCases) {
        const hanzen::cli::TPreset* preset = hanzen::cli::FindPreset(c.name);
        // ASSERT and not EXPECT, because the next statement dereferences the pointer; an unknown
        // name ends the test here.
        ASSERT_NE(preset, nullptr) << c.name;
        EXPECT_EQ(hanzen::cli::PresetExampleAfter(*preset), c.after) << c.name;
    }
}

// Every character of the classes the presets speak of, in code page 932.
std::string Probe() {
    // Starts with both spaces, the ASCII one and the full-width one (81 40), since widen and
    // narrow must each turn one into the other.
    std::string s = " \x81\x40";
    for (int c = 0x21; c <= 0x7E; ++c)
        if (c != ',') s += static_cast<char>(c);  // the separator is no part of a field
    // The single bytes A1 to DF are the half-width katakana with their punctuation and sound
    // marks.
    for (int c = 0xA1; c <= 0xDF; ++c) s += static_cast<char>(c);
    // Appends the two-byte characters of one lead byte. 7F is left out because it is no valid
    // second byte in code page 932; of the ranges below, the katakana row 40 to 96 is the one that
    // crosses it.
    auto pairs = [&s](int lead, int first, int last) {
        for (int t = first; t <= last; ++t)
            if (t != 0x7F) s += {static_cast<char>(lead), static_cast<char>(t)};
    };
    pairs(0x82, 0x4F, 0x58);  // ０..９
    pairs(0x82, 0x60, 0x79);  // Ａ..Ｚ
    pairs(0x82, 0x81, 0x9A);  // ａ..ｚ
    pairs(0x82, 0x9F, 0xF1);  // ぁ..ん
    pairs(0x83, 0x40, 0x96);  // ァ..ヶ
    pairs(0x81, 0x41, 0x49);  // 、。，．・：；？！
    return s;
}

// The characters of a converted text, each one or two bytes.
std::vector<std::string> Characters(const std::string& s) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // Bytes 81 to 9F and E0 to FC open a pair. The gap between them, A0 to DF, holds the
        // half-width katakana, which stand alone.
        const bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
        out.push_back(s.substr(i, lead ? 2 : 1));
        // Steps over the second byte, which may look like ASCII: in 83 4A (カ) the 4A would
        // otherwise count as a letter J. A lead byte at the very end yields one byte, because
        // substr stops at the end of the string.
        if (lead) ++i;
    }
    return out;
}

// The probe is converted as a single field, which is why it holds no comma. The checks ask to
// which class each resulting character belongs, not whether it is the right partner of its source;
// the example lines of the test above cover exact results.
TEST(Presets, DoWhatTheySayToEveryCharacter) {
    const std::string probe = Probe();
    auto convert = [&probe](const char* name) {
        hanzen::cli::TInlineSettings in;
        in.Preset = hanzen::cli::FindPreset(name);
        hanzen::cli::TSettings settings = hanzen::cli::TSettings::EmptyFile();
        settings.Apply(in);
        // The settings are state of the library, shared by the three conversions of this test.
        // Resetting before Install keeps one preset from running on top of the one before.
        hanzen::library::ResetSettings();
        settings.Install();
        std::string out = hanzen::library::ConvertRecord(probe);
        // Drops the CR LF that ends the converted record. As two single bytes it would fail
        // widen's check.
        out.resize(out.size() - 2);
        return Characters(out);
    };
    // Returns unsigned values, because where char is signed a byte such as B6 is negative and
    // would fail a comparison with 0xA1.
    auto byte = [](const std::string& ch, int i) { return static_cast<unsigned char>(ch[static_cast<std::size_t>(i)]); };

    // bank: nothing but ASCII without lower case and half-width katakana
    // without small kana; ヰ ヱ (from ゐ ゑ too) and ヵ ヶ have no half-width
    // form, and the last two are made large: カ ケ
    for (const std::string& ch : convert("bank")) {
        const bool ascii = ch.size() == 1 && byte(ch, 0) <= 0x7E && !(byte(ch, 0) >= 'a' && byte(ch, 0) <= 'z');
        // A7 to AF are the small kana ｧ to ｯ, which bank has to replace by large ones: ｬ (AC)
        // becomes ﾔ.
        const bool kana = ch.size() == 1 && byte(ch, 0) >= 0xA1 && !(byte(ch, 0) >= 0xA7 && byte(ch, 0) <= 0xAF);
        // In order: ヰ, ヱ, カ, ケ as code page 932 pairs.
        const bool noHalfWidth = ch == "\x83\x90" || ch == "\x83\x91" || ch == "\x83\x4A" || ch == "\x83\x50";
        EXPECT_TRUE(ascii || kana || noHalfWidth) << "bank leaves " << Hex(ch);
    }
    // widen: no half-width character at all
    for (const std::string& ch : convert("widen")) EXPECT_EQ(ch.size(), 2u) << "widen leaves " << Hex(ch);
    // narrow: ASCII letters, digits, symbols and space; kana full width
    for (const std::string& ch : convert("narrow")) {
        if (ch.size() == 1) {
            EXPECT_LE(byte(ch, 0), 0x7E) << "narrow leaves half-width kana " << Hex(ch);
        } else {
            // Under lead byte 82 the digits and letters lie below 9F, where hiragana begins. So Ａ
            // (82 60) fails and ぁ (82 9F) passes.
            EXPECT_FALSE(byte(ch, 0) == 0x82 && byte(ch, 1) < 0x9F) << "narrow leaves " << Hex(ch);
            EXPECT_NE(ch, "\x81\x40") << "narrow leaves the full-width space";
        }
    }
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline drops the line feed and also returns a last line that has none; empty text gives no
    // lines.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(Help, EveryOptionHasAnExample) {
    TScratchDir dir;
    const std::vector<std::vector<std::string>> kHelps = {
        {"text", "--help"}, {"convert", "--help"}, {"settings", "--help"}, {"presets", "--help"}};
    for (const std::vector<std::string>& args : kHelps) {
        const TToolRun run = RunHanzen(dir.Path(), args);
        ASSERT_EQ(run.Status, 0) << args[0];
        const std::vector<std::string> lines = Lines(run.Out);
        // an option is a line "  -..."; its example comes before the next one
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // rfind with position 0 can match only at the start, so this tests for a prefix.
            if (lines[i].rfind("  -", 0) != 0) continue;
            bool example = false;
            // Stops at the next option line, so an example printed under the following option does
            // not count for this one.
            for (std::size_t j = i + 1; j < lines.size() && lines[j].rfind("  -", 0) != 0 && !example; ++j)
                example = lines[j].find("e.g. hanzen") != std::string::npos || lines[j].find("e.g. --") != std::string::npos;
            EXPECT_TRUE(example) << args[0] << ": no example for " << lines[i];
        }
        // Both ways to ask for help must print the same text, so the examples need checking once.
        EXPECT_EQ(RunHanzen(dir.Path(), {"help", args[0]}).Out, run.Out) << "hanzen help " << args[0];
    }
    const TToolRun top = RunHanzen(dir.Path(), {"--help"});
    for (const char* text : {"e.g. hanzen text", "e.g. hanzen convert", "e.g. hanzen settings", "e.g. hanzen presets",
                             "e.g. hanzen --help", "e.g. hanzen --version"})
        EXPECT_NE(top.Out.find(text), std::string::npos) << text;
}

TEST(Help, TheManualNamesEveryOption) {
    const std::string manual = ReadBytes(HANZEN_FIXTURES "/../../doc/hanzen.1");
    // An empty manual would otherwise be reported as one missing entry per option.
    ASSERT_FALSE(manual.empty());
    TScratchDir dir;
    std::set<std::string> options;
    for (const char* command : {"text", "convert", "settings", "presets"}) {
        // Kept in a variable because the iterator below points into the text; it also refers to
        // the regex, so both must outlive the loop.
        const std::string help = RunHanzen(dir.Path(), {command, "--help"}).Out;
        // Finds long options wherever they are mentioned, without their value: "--eol=crlf" gives
        // "--eol". The set merges those shared by several commands.
        const std::regex option("--[a-z][a-z-]*");
        for (auto it = std::sregex_iterator(help.begin(), help.end(), option); it != std::sregex_iterator(); ++it)
            options.insert(it->str());
    }
    // Guards the loop below, which would pass without checking anything if the help were empty or
    // the pattern matched nothing.
    EXPECT_GT(options.size(), 15u);
    for (const std::string& option : options) {
        // roff writes each '-' as "\-"
        std::string roff;
        // "--lf" becomes "\-\-lf", the form searched for in the manual.
        for (char c : option) roff += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(manual.find(roff), std::string::npos) << option << " is not in doc/hanzen.1";
    }
}

}  // namespace
