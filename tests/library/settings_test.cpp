// The settings loader. Each case loads one or more files from
// fixtures/settings in order, dumps the library-wide settings as text and
// compares the dump with a reviewed <name>.expected file beside them.
#include "library/settings.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/bytes.h"
#include "tests/support/scratch_dir.h"

namespace hanzen::library {
namespace {

const std::string kFixtures = std::string(HANZEN_FIXTURES) + "/settings/";

// Separate, ColCount, Index, the table size, then every record that is not
// all zero.
std::string DumpSettings() {
    std::ostringstream out;
    out << "Separate=" << Separate << "\nColCount=" << ColCount << "\nIndex=" << Index
        << "\nRecords=" << ColSettings.size() << "\n";
    for (std::size_t k = 0; k < ColSettings.size(); ++k) {
        const TColSetting& s = ColSettings[k];
        const bool optIn = s.Letters || s.Digits || s.Symbols || !s.Keep.empty() ||
                           (s.LongVowel | s.Marks | s.IterationMarks) != 0;
        if ((s.Convert | s.Kana | s.ToHira | s.Hiragana | s.Space | s.Alphabet) == 0 && !optIn) continue;
        out << "[Col " << k << "] Convert=" << s.Convert << " Kana=" << s.Kana << " ToHira=" << s.ToHira
            << " Hiragana=" << s.Hiragana << " Space=" << s.Space << " Alphabet=" << s.Alphabet;
        // the opt-in keys only where one is given, so that the older baselines stand
        if (optIn) {
            auto given = [](const std::optional<std::int32_t>& v) { return v ? std::to_string(*v) : "missing"; };
            out << " Letters=" << given(s.Letters) << " Digits=" << given(s.Digits) << " Symbols=" << given(s.Symbols)
                << " Keep=" << test_support::Hex(s.Keep) << " LongVowel=" << s.LongVowel << " Marks=" << s.Marks
                << " IterationMarks=" << s.IterationMarks;
        }
        out << "\n";
    }
    return out.str();
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetSettings();
        ASSERT_FALSE(Scratch.Path().empty());
    }
    void TearDown() override { ResetSettings(); }

    // A fixture file name, or one of the paths that name no file.
    std::string PathOf(const std::string& load) const {
        if (load == "<missing>") return Scratch / "missing.ini";
        if (load == "<folder>") return Scratch.Path();
        return load.empty() ? load : kFixtures + load;
    }

    void ExpectDump(const std::string& expected) {
        const std::string path = kFixtures + expected;
        std::ifstream probe(path);
        ASSERT_TRUE(probe.good()) << "no baseline " << path << "; the dump was:\n" << DumpSettings();
        EXPECT_EQ(DumpSettings(), test_support::ReadBytes(path)) << "baseline " << expected;
    }

    test_support::TScratchDir Scratch{"settings_test"};
};

TEST_F(SettingsTest, LoadsMatchTheirBaselines) {
    struct Case {
        std::vector<std::string> loads;  // in order, after a reset
        const char* expected;
    };
    static const Case kCases[] = {
        // no file on the first call: everything stays zero (TAB, ColCount 0)
        {{"<missing>"}, "zero.expected"},
        {{""}, "zero.expected"},
        {{"full.ini"}, "full.expected"},
        // no file on a later call: the earlier load stays whole
        {{"full.ini", "<missing>"}, "full.expected"},
        {{"full.ini", ""}, "full.expected"},
        {{"full.ini", "<folder>"}, "full.expected"},
        // no Common section: the defaults replace the earlier Separate and Index
        {{"full.ini", "no_common.ini"}, "no_common.expected"},
        {{"separate_2.ini"}, "separate_2.expected"},
        {{"full.ini", "separate_junk.ini"}, "separate_junk.expected"},
        {{"colcount_hex.ini"}, "colcount_hex.expected"},
        {{"full.ini", "colcount_negative.ini"}, "colcount_negative.expected"},
        {{"full.ini", "colcount_2.ini"}, "colcount_2.expected"},
        {{"full.ini", "kana_missing.ini"}, "kana_missing.expected"},
        {{"values_as_read.ini"}, "values_as_read.expected"},
        {{"colcount_300.ini"}, "colcount_300.expected"},
        {{"colcount_70000.ini"}, "colcount_70000.expected"},
        // the opt-in keys: present, missing, junk; a later load without them
        // clears them
        {{"opt_in.ini"}, "opt_in.expected"},
        {{"full.ini", "opt_in.ini", "kana_missing.ini"}, "kana_missing.expected"},
    };
    for (const Case& c : kCases) {
        ResetSettings();
        std::string trace;
        for (const std::string& load : c.loads) {
            LoadSettings(PathOf(load));
            trace += " \"" + load + "\"";
        }
        SCOPED_TRACE("loads" + trace);
        ExpectDump(c.expected);
    }
}

TEST_F(SettingsTest, UnreadableEntryChangesNothing) {
    // A socket is an entry that is no folder and that no one can open.
    const std::string socketPath = Scratch / "socket.ini";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);

    LoadSettings(kFixtures + "full.ini");
    LoadSettings(socketPath);
    ::close(fd);
    ExpectDump("full.expected");

    // A file without read permission; root reads it all the same.
    if (::geteuid() == 0) return;
    const std::string filePath = Scratch / "unreadable.ini";
    std::ofstream(filePath) << "[Common]\nSeparate=1\n";
    ASSERT_EQ(::chmod(filePath.c_str(), 0), 0);
    LoadSettings(filePath);
    ExpectDump("full.expected");
}

TEST_F(SettingsTest, TableStaysGrownUntilReset) {
    LoadSettings(kFixtures + "colcount_300.ini");
    LoadSettings(kFixtures + "colcount_2.ini");
    EXPECT_EQ(ColSettings.size(), 301u);
    EXPECT_EQ(ColSettings[300].Kana, 4);

    ResetSettings();
    ExpectDump("zero.expected");
}

}  // namespace
}  // namespace hanzen::library
