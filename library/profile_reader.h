// TProfile: a profile (INI) file parsed once into memory, answering text,
// integer and truth-value reads by section and key.
//
// Syntax of the file. The bytes are code page 932 text, but only ASCII bytes
// are syntax; every other byte is an opaque part of a name or value.
//
//   - A line ends at CR or at LF (CR LF is a line end and an empty line).
//   - Blanks (space 0x20 and TAB 0x09) at both ends of a line, around a name
//     and around a value are ignored. Empty lines are ignored.
//   - A UTF-8 byte-order mark (EF BB BF) at the very start of the file is
//     ignored; anywhere else those bytes are ordinary bytes.
//   - A line whose first non-blank byte is ';' is a comment. A ';' anywhere
//     else is an ordinary byte (there are no comments after a value).
//   - A line whose first non-blank byte is '[' and which holds a ']' opens a
//     section; its name runs from the '[' to the LAST ']' of the line, blanks
//     trimmed, and the rest of the line is ignored. Taking the last ']' keeps
//     a name whose double-byte character has the trail byte 0x5D (']') whole.
//     A '[' line without any ']' is an ordinary key line.
//   - Lines before the first section are ignored.
//   - Any other line is a key line. It splits at its first '=' into a key
//     name and a value. A key line without '=' names a key that has no value:
//     reads of it give their default.
//   - One pair of matching enclosing quotes ("..." or '...') is removed from
//     a value, then the value is cut to its first 1023 bytes (the reads have a
//     1024-byte buffer in mind). Blanks inside the quotes stay.
//   - Section and key names compare without regard to ASCII case (only the
//     bytes A..Z and a..z are folded). Only the first section of a name is
//     searched; a later section of the same name is skipped whole. Within a
//     section the first line of a key name wins, with or without a value.
//
// Integer syntax (ReadInteger, ParseProfileInteger). In two steps:
//
//   1. A text longer than two bytes that starts with "0x" or "0X" has those
//      two bytes replaced by "$" (so "0x" alone stays as it is).
//   2. Space bytes at the start are skipped (no other byte, and nowhere else).
//      Then either "$" and one or more hex digits to the end of the text, with
//      a value that fits in 32 bits (leading zeros allowed), taken as a two's
//      complement int32 ("$FFFFFFFF" is -1); or an optional "+" or "-" and
//      one or more decimal digits to the end of the text, with a value from
//      -2147483647 to 2147483647 (leading zeros allowed). Anything else
//      ("", "+", "$", "+$1", "--1", "1.5", "12 ", out of range) is no integer
//      and the read gives its default.
//
// Truth-value read: the integer read with default 0 or 1; true when the
// result is not 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace hanzen::library {

// Whether two section or key names are the same name: ASCII letters compare
// without regard to case, every other byte as it is.
bool SameProfileName(std::string_view a, std::string_view b);

// The longest value a read returns, in bytes.
constexpr std::size_t kMaxValueLength = 1023;

// The integer syntax above; nullopt when text is no valid integer.
std::optional<std::int32_t> ParseProfileInteger(std::string_view text);

// One line of a profile that is not empty and no comment, as the syntax above
// reads it.
struct TProfileLine {
    enum class TKind {
        Section,  // [Name]
        Key,      // Name=Value, or Name alone
    };
    TKind Kind = TKind::Key;
    // From 1, counted as an editor counts them: CR LF is one line end.
    int Number = 0;
    // The section or key name, blanks trimmed.
    std::string_view Name;
    // Key lines: the value, blanks and one pair of quotes removed and cut to
    // kMaxValueLength bytes; nullopt for a key line without '='.
    std::optional<std::string_view> Value;
};

// Calls visit for each such line of the bytes of a whole file, in order. The
// views point into bytes.
void VisitProfileLines(std::string_view bytes, const std::function<void(const TProfileLine&)>& visit);

class TProfile {
public:
    // An empty profile: every read gives its default.
    TProfile() = default;
    // Parses the bytes of a whole file.
    explicit TProfile(std::string_view bytes);

    // Reads and parses the file at path; nullopt when it is no regular file
    // (missing, a folder, a FIFO or a device, which could block or never end)
    // or cannot be read.
    static std::optional<TProfile> ReadFile(const std::string& path);

    // The names and values point into FBytes: a copy would point into the
    // original, so a profile can only be moved (a vector's move keeps its
    // buffer).
    TProfile(const TProfile&) = delete;
    TProfile& operator=(const TProfile&) = delete;
    TProfile(TProfile&&) = default;
    TProfile& operator=(TProfile&&) = default;

    // The value of the key, or def when the section or key is missing or the
    // key has no value. An empty value ("Key=") is returned as it is.
    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
    // The value parsed by the integer syntax, or def when there is none.
    std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t def) const;
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;

private:
    // Hash and equality of names without regard to ASCII case.
    struct TNameHash {
        std::size_t operator()(std::string_view name) const;
    };
    struct TNameEqual {
        bool operator()(std::string_view a, std::string_view b) const;
    };
    // nullopt for a key line without '='.
    using TSection = std::unordered_map<std::string_view, std::optional<std::string_view>, TNameHash, TNameEqual>;

    explicit TProfile(std::vector<char>&& bytes);
    void Parse();
    // The value of the key; nullopt when the reads must give their default.
    std::optional<std::string_view> Find(std::string_view section, std::string_view key) const;

    std::vector<char> FBytes;
    std::unordered_map<std::string_view, TSection, TNameHash, TNameEqual> FSections;
};

}  // namespace hanzen::library
