// The profile reader: the integer syntax, the file syntax and file reading.
#include "library/profile_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace hanzen::library {
namespace {

// No file text in these tests holds this value, so a read that returns it must have fallen back to
// its default. That keeps an absent key apart from a key whose value is empty.
constexpr const char* kDefault = "<default>";

// ---------------------------------------------------------------------------
// Integer syntax

TEST(ProfileIntegerTest, CaseTable) {
    struct Case {
        const char* text;
        // An optional keeps "no integer" apart from a parsed 0: comparing optionals compares
        // whether a value is there as well as the value itself.
        std::optional<std::int32_t> value;  // nullopt: no integer, the default applies
    };
    // Hex digits give a 32-bit pattern, decimal digits a signed number. So 0xFFFFFFFF has all 32
    // bits set and reads as -1, while decimal 4294967295, the same bits, is refused. -2147483648
    // is refused too although it fits the type; only $80000000 reaches INT32_MIN. The limit is on
    // the value, not on the digit count: $00000000FFFFFFFF passes, $1FFFFFFFF needs 33 bits and
    // fails. 18446744073709551617 is 2 to the 64th plus 1, which would come out as 1 if a 64-bit
    // sum wrapped.
    static const Case kCases[] = {
        // the documented table
        {"12", 12},
        {"+7", 7},
        {"-0", 0},
        {"007", 7},
        {"0x1f", 31},
        {"0X1F", 31},
        {"$1F", 31},
        {"0xFFFFFFFF", -1},
        {"$80000000", INT32_MIN},
        {"2147483647", 2147483647},
        {"-2147483647", -2147483647},
        {"-2147483648", std::nullopt},
        {"2147483648", std::nullopt},
        {"$100000000", std::nullopt},
        {"0x", std::nullopt},
        {"0x-1", std::nullopt},
        {"-$10", std::nullopt},
        {"1.5", std::nullopt},
        {"", std::nullopt},
        // spaces: only at the start, and only the space byte
        {"   12", 12},
        {"  -5", -5},
        {"  $1F", 31},
        {"12 ", std::nullopt},
        {"$1F ", std::nullopt},
        {"\t12", std::nullopt},
        {"- 5", std::nullopt},
        {"$ 1", std::nullopt},
        {" ", std::nullopt},
        // "0x" becomes "$" only as the first two bytes of a longer text
        {"0x0", 0},
        {"0X", std::nullopt},
        {" 0x1f", std::nullopt},
        {"0x 1", std::nullopt},
        {"0xx1", std::nullopt},
        {"0x$1", std::nullopt},
        {"00x1", std::nullopt},
        {"00", 0},
        {"0", 0},
        // signs and "$" without digits, or together
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"$", std::nullopt},
        {"+$1", std::nullopt},
        {"$-1", std::nullopt},
        {"$+1", std::nullopt},
        {"--1", std::nullopt},
        {"+-1", std::nullopt},
        // hex digits: both cases, leading zeros, 32 bits exactly
        {"$fF", 255},
        {"$7FFFFFFF", 2147483647},
        {"$00000000FFFFFFFF", -1},
        {"0x000000000000001", 1},
        {"$1FFFFFFFF", std::nullopt},
        {"0x1g", std::nullopt},
        {"0b1", std::nullopt},
        // decimal: leading zeros, no wrap-around on long digit runs
        {"-00000000002147483647", -2147483647},
        {"18446744073709551617", std::nullopt},
        {"99999999999999999999999999", std::nullopt},
        {"4294967295", std::nullopt},
        {"1e3", std::nullopt},
        {"12a", std::nullopt},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(ParseProfileInteger(c.text), c.value) << "text \"" << c.text << "\"";
    }
    // A NUL byte inside the text is a byte like any other.
    EXPECT_EQ(ParseProfileInteger(std::string_view("1\0", 2)), std::nullopt);
}

// A key that is there but holds no integer reads like a missing one. The defaults -3 and 9 differ
// from 7 to show that the caller's own default comes back.
TEST(ProfileIntegerTest, ReadsGiveTheDefaultForNoInteger) {
    // The line novalue has no "=", unlike empty=, and big is one above the largest 32-bit integer.
    const TProfile p("[S]\nhex=0x10\nbad=0x\nempty=\nnovalue\nbig=2147483648\n");
    EXPECT_EQ(p.ReadInteger("S", "hex", 7), 16);
    EXPECT_EQ(p.ReadInteger("S", "bad", 7), 7);
    EXPECT_EQ(p.ReadInteger("S", "empty", 7), 7);
    EXPECT_EQ(p.ReadInteger("S", "novalue", 7), 7);
    EXPECT_EQ(p.ReadInteger("S", "big", 7), 7);
    EXPECT_EQ(p.ReadInteger("S", "missing", -3), -3);
    EXPECT_EQ(p.ReadInteger("Missing", "hex", 9), 9);
}

// The truth value goes through the integer syntax: anything but 0 is true, negative numbers
// included, and a word such as yes is no integer, so the default decides.
TEST(ProfileIntegerTest, TruthValueRead) {
    const TProfile p("[S]\nzero=0\ntwo=2\nminus=-1\nhexzero=$0\njunk=yes\n");
    struct Case {
        const char* key;
        bool def;
        bool value;
    };
    // Keys that hold an integer get the opposite of the expected result as their default, so
    // falling back would fail the case. The junk and missing keys run with both defaults, since
    // there the result has to follow the default.
    static const Case kCases[] = {
        {"zero", true, false},   {"two", false, true},     {"minus", false, true}, {"hexzero", true, false},
        {"junk", false, false},  {"junk", true, true},     {"missing", false, false}, {"missing", true, true},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(p.ReadBool("S", c.key, c.def), c.value) << c.key << " default " << c.def;
    }
}

// ---------------------------------------------------------------------------
// File syntax

TEST(ProfileSyntaxTest, CaseTable) {
    struct Case {
        const char* what;
        // The content of the profile, not a path.
        std::string file;
        const char* section;
        const char* key;
        const char* value;  // kDefault: the read gives its default
    };
    // Some cases turn on exact bytes. "@" and "`" differ by 0x20 just as "A" and "a" do, and so do
    // C1 and E1, so folding case by that bit alone would wrongly match them. In the name 83 5D the
    // second byte is itself "]", so a header must run to its last "]". Blanks are trimmed before
    // the quotes come off, which is why " 2 " keeps its inner blanks. A bare k line claims its
    // name without a value, so a later k=2 is a repeat and the read still gives the default.
    static const Case kCases[] = {
        {"plain key", "[S]\nk=v\n", "S", "k", "v"},
        {"section name case", "[COMMON]\nk=v\n", "Common", "k", "v"},
        {"key name case", "[S]\nSEPARATE=v\n", "S", "sepaRate", "v"},
        {"only A..Z fold: @ `", "[S]\n@=v\n", "S", "`", kDefault},
        {"only A..Z fold: Latin-1", "[S]\n\xC1=v\n", "S", "\xE1", kDefault},
        {"missing section", "[S]\nk=v\n", "T", "k", kDefault},
        {"missing key", "[S]\nk=v\n", "S", "j", kDefault},
        {"empty file", "", "S", "k", kDefault},
        {"first key wins", "[S]\nk=1\nK=2\n", "S", "k", "1"},
        {"first section wins", "[S]\nk=1\n[s]\nk=2\n", "S", "k", "1"},
        {"repeated section skipped whole", "[S]\nk=1\n[s]\nj=2\n", "S", "j", kDefault},
        {"repeated section feeds no other", "[S]\nk=1\n[T]\nk=3\n[S]\nj=2\n", "T", "j", kDefault},
        {"blanks around everything", " \t[ S ]\t\n \t k \t=\t v 1 \t\n", "S", "k", "v 1"},
        {"blanks inside a name", "[Col  1]\nk=v\n", "Col 1", "k", kDefault},
        {"text after the header", "[S] ; note\nk=v\n", "S", "k", "v"},
        {"name to the last ]", "[\x83\x5D]\nk=v\n", "\x83\x5D", "k", "v"},
        {"[ without ] is a key line", "[S]\n[T\nk=v\n", "S", "k", "v"},
        {"[ without ] opens nothing", "[S]\n[T\nk=v\n", "T", "k", kDefault},
        {"split at the first =", "[S]\nk = a=b\n", "S", "k", "a=b"},
        {"empty value", "[S]\nk=\n", "S", "k", ""},
        {"empty key", "[S]\n=v\n", "S", "", "v"},
        {"no = : no value", "[S]\nk\n", "S", "k", kDefault},
        {"no = still wins", "[S]\nk\nk=2\n", "S", "k", kDefault},
        {"double quotes", "[S]\nk=\"a b\"\n", "S", "k", "a b"},
        {"single quotes", "[S]\nk='a b'\n", "S", "k", "a b"},
        {"blanks inside quotes stay", "[S]\nk=\" 2 \"\n", "S", "k", " 2 "},
        {"one pair only", "[S]\nk=\"\"x\"\"\n", "S", "k", "\"x\""},
        {"empty quotes", "[S]\nk=''\n", "S", "k", ""},
        {"unmatched quotes", "[S]\nk=\"x'\n", "S", "k", "\"x'"},
        {"a lone quote", "[S]\nk=\"\n", "S", "k", "\""},
        {"quote at one end", "[S]\nk=\"x\n", "S", "k", "\"x"},
        {"comment line", "[S]\n;k=1\nk=2\n", "S", "k", "2"},
        {"indented comment", "[S]\n \t; k=1\nk=2\n", "S", "k", "2"},
        {"; inside a value", "[S]\nk=1 ;c\n", "S", "k", "1 ;c"},
        {"# is no comment", "[S]\n#k=1\n", "S", "#k", "1"},
        {"commented section", ";[S]\nk=1\n", "S", "k", kDefault},
        {"lines before a section", "k=1\n[S]\n", "S", "k", kDefault},
        {"lines before a section belong to none", "k=1\n[S]\n", "", "k", kDefault},
        {"BOM at the start", "\xEF\xBB\xBF[S]\nk=v\n", "S", "k", "v"},
        {"BOM elsewhere is bytes", "[S]\n\xEF\xBB\xBFk=v\n", "S", "k", kDefault},
        {"CR line ends", "[S]\rj=1\rk=2\r", "S", "k", "2"},
        {"CR LF line ends", "[S]\r\nk=2\r\n", "S", "k", "2"},
        {"LF CR line ends", "[S]\n\rk=2\n\r", "S", "k", "2"},
        {"no final line end", "[S]\nk=2", "S", "k", "2"},
        {"Shift_JIS value", "[S]\nk=\x83\x5D\x82\xA0\xB1\n", "S", "k", "\x83\x5D\x82\xA0\xB1"},
    };
    for (const Case& c : kCases) {
        const TProfile p(c.file);
        // The values are compared as text, so a kDefault case passes only when the read hands back
        // the default it was given.
        EXPECT_EQ(p.ReadString(c.section, c.key, kDefault), c.value) << c.what;
    }
}

TEST(ProfileSyntaxTest, NulIsAnOrdinaryByte) {
    // The length has to be given: built from the literal alone, the string would end at the NUL.
    // The 10 bytes are 4 for the header line, 5 for k=1, NUL and x, and 1 for the line end.
    const TProfile p(std::string("[S]\nk=1\0x\n", 10));
    EXPECT_EQ(p.ReadString("S", "k", kDefault), std::string("1\0x", 3));
    // A parse that stopped at the NUL would give 1 here.
    EXPECT_EQ(p.ReadInteger("S", "k", 7), 7);
}

// Order matters here: 1023 bytes in quotes are 1025 with them, and cutting first would drop the
// closing quote and leave the opening one in the value.
TEST(ProfileSyntaxTest, ValueIsCutTo1023BytesAfterItsQuotes) {
    const std::string x1023(1023, 'x');
    struct Case {
        const char* what;
        std::string value;
        std::string read;
    };
    // In the last case the value starts with a quote but ends in x, so no pair is removed. The cut
    // then keeps the quote and 1022 of the x bytes, 1023 in all.
    const Case kCases[] = {
        {"1023 bytes", x1023, x1023},
        {"1024 bytes", x1023 + "y", x1023},
        {"5000 bytes", std::string(5000, 'z'), std::string(1023, 'z')},
        {"1023 quoted", "\"" + x1023 + "\"", x1023},
        {"1100 quoted", "'" + std::string(1100, 'q') + "'", std::string(1023, 'q')},
        // the quotes are removed before the cut, so a long unquoted end stays
        {"open quote, long", "\"" + x1023 + "\"x", "\"" + std::string(1022, 'x')},
    };
    for (const Case& c : kCases) {
        const TProfile p("[S]\nk=" + c.value + "\n");
        EXPECT_EQ(p.ReadString("S", "k", kDefault), c.read) << c.what;
    }
}

TEST(ProfileSyntaxTest, ManyNamesBeforeTheWantedOnes) {
    // Every distinct key and section is indexed; the wanted ones come last.
    std::string file = "[Common]\n";
    for (int i = 0; i < 200000; ++i) file += "junk" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    // Only 100 names occur, each 200 times. The first one wins, so Col 99 keeps Kana=99 from i =
    // 99 and ignores 199, 299 and so on.
    for (int i = 0; i < 20000; ++i) file += "[Col " + std::to_string(i % 100) + "]\nKana=" + std::to_string(i) + "\n";
    // All three headers repeat the first [Common] in some letter case, so they are skipped whole
    // and ColCount below reads as its default, -1.
    file += "[Common]\nColCount=1\n[COMMON]\nSeparate=0\n[common]\nColCount=2\n";
    const TProfile p(file);
    EXPECT_EQ(p.ReadInteger("Common", "junk199999", -1), 199999);
    EXPECT_EQ(p.ReadInteger("Common", "ColCount", -1), -1);
    EXPECT_EQ(p.ReadInteger("Col 99", "Kana", -1), 99);
}

TEST(ProfileSyntaxTest, DefaultProfileHasNothing) {
    const TProfile p;
    EXPECT_EQ(p.ReadString("S", "k", "d"), "d");
    EXPECT_EQ(p.ReadInteger("S", "k", 4), 4);
}

TEST(ProfileSyntaxTest, MovedProfileStillReads) {
    // The names and values point into the profile's own bytes.
    std::optional<TProfile> p;
    // The text is 8 bytes, short enough for common std::string implementations to hold inside the
    // object, where a move gives the bytes a new address.
    p.emplace("[S]\nk=v\n");
    TProfile moved = std::move(*p);
    // Destroys the source before the read, so a name or value that still pointed into it would
    // dangle.
    p.reset();
    EXPECT_EQ(moved.ReadString("S", "k", kDefault), "v");
}

// ---------------------------------------------------------------------------
// Reading files

TEST(ProfileFileTest, ReadsAFileAndRefusesWhatIsNone) {
    const std::string dir = std::string(HANZEN_FIXTURES) + "/settings";
    const std::optional<TProfile> p = TProfile::ReadFile(dir + "/colcount_hex.ini");
    // Ends the test here when the file was not read, because the next line dereferences p.
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->ReadInteger("Common", "ColCount", -1), 3);

    EXPECT_FALSE(TProfile::ReadFile(dir + "/no-such-file.ini").has_value());
    // On POSIX systems a folder can be opened for reading and only the read itself fails, so a
    // successful open is not enough to accept a path.
    EXPECT_FALSE(TProfile::ReadFile(dir).has_value());
    EXPECT_FALSE(TProfile::ReadFile("").has_value());
}

}  // namespace
}  // namespace hanzen::library
