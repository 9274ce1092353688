/*
 * Turns the bytes of a profile into an index of sections and keys, then answers typed reads from
 * it. VisitProfileLines cuts the bytes into trimmed lines and passes each section or key line to a
 * callback; Parse supplies the callback that fills FSections. The index holds views into FBytes,
 * so FBytes must be filled before Parse runs and stay unchanged afterwards. Reads go through Find,
 * and a failed lookup or number parse travels up as nullopt until the caller's default replaces
 * it.
 */
#include "library/profile_reader.h"

#include <algorithm>
#include <utility>

#include "library/platform/regular_file.h"

namespace hanzen::library {

namespace {

constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Hashing and comparing both go through this, so they agree on which names are equal.
constexpr char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// One or more hex digits making up all of digits, at most 0xFFFFFFFF, read as
// a two's complement int32.
std::optional<std::int32_t> ParseHex(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : digits) {
        const int d = HexDigit(c);
        // a digit while the top four bits are in use would carry out of 32 bits
        if (d < 0 || (value >> 28) != 0) return std::nullopt;
        value = (value << 4) | static_cast<std::uint32_t>(d);
    }
    if (value <= 0x7FFFFFFFu) return static_cast<std::int32_t>(value);
    // The subtraction is done in 64 bits, where it cannot overflow: 0xFFFFFFFF is 4294967295 -
    // 4294967296 = -1.
    return static_cast<std::int32_t>(static_cast<std::int64_t>(value) - 0x100000000LL);
}

// An optional sign and one or more decimal digits making up all of text, in
// -2147483647..2147483647.
std::optional<std::int32_t> ParseDecimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        // value is at most 2147483647 here, so the product and the digit fit easily in 64 bits.
        value = value * 10 + (c - '0');
        // stop at once, so that a long run of digits cannot overflow
        if (value > 2147483647) return std::nullopt;
    }
    // The limit was tested before the sign is applied, which is why -2147483648 is refused.
    return static_cast<std::int32_t>(negative ? -value : value);
}

}  // namespace

// The prefix is tested before spaces are skipped: "0x1F" gives 31, but " 0x1F" reaches
// ParseDecimal and fails at the 'x'.
std::optional<std::int32_t> ParseProfileInteger(std::string_view text) {
    // "0x1F" is "$1F"; the replacement leaves nothing to skip before the "$"
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) return ParseHex(text.substr(2));
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    if (!text.empty() && text.front() == '$') return ParseHex(text.substr(1));
    return ParseDecimal(text);
}

// Names that SameProfileName calls equal must hash alike, or a lookup would search the wrong
// bucket; hence the folding before each byte is mixed in.
std::size_t TProfile::TNameHash::operator()(std::string_view name) const {
    // FNV-1a over the folded bytes
    std::uint64_t h = 14695981039346656037ull;
    for (char c : name) {
        h ^= static_cast<unsigned char>(FoldCase(c));
        h *= 1099511628211ull;
    }
    return static_cast<std::size_t>(h);
}

bool SameProfileName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    }
    return true;
}

bool TProfile::TNameEqual::operator()(std::string_view a, std::string_view b) const { return SameProfileName(a, b); }

TProfile::TProfile(std::string_view bytes) : FBytes(bytes.begin(), bytes.end()) { Parse(); }

TProfile::TProfile(std::vector<char>&& bytes) : FBytes(std::move(bytes)) { Parse(); }

std::optional<TProfile> TProfile::ReadFile(const std::string& path) {
    std::optional<std::vector<char>> bytes = platform::ReadRegularFile(path);
    // An empty regular file passes this test and becomes a profile without sections.
    if (!bytes) return std::nullopt;
    return TProfile(std::move(*bytes));
}

// One TProfileLine is reused for all calls, so a visitor that keeps anything must copy it out, and
// the copied views last only as long as bytes.
void VisitProfileLines(std::string_view bytes, const std::function<void(const TProfileLine&)>& visit) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    TProfileLine line;
    line.Number = 1;
    // The step also runs on continue, so blank and comment lines are counted. Without a further
    // line end, end is bytes.size() and start moves one past it, which stops the loop.
    for (std::size_t start = 0; start <= bytes.size(); ++line.Number) {
        const std::size_t end = std::min(bytes.find_first_of("\r\n", start), bytes.size());
        const std::string_view text = Trim(bytes.substr(start, end - start));
        start = end + (bytes.substr(end, 2) == "\r\n" ? 2 : 1);

        if (text.empty() || text.front() == ';') continue;
        const std::size_t close = text.rfind(']');
        if (text.front() == '[' && close != std::string_view::npos) {
            line.Kind = TProfileLine::TKind::Section;
            // The '[' is at 0, so close is at least 1 and the length cannot wrap: "[a]b] x" has
            // close 4 and gives "a]b".
            line.Name = Trim(text.substr(1, close - 1));
            line.Value.reset();
            visit(line);
            continue;
        }
        line.Kind = TProfileLine::TKind::Key;
        const std::size_t eq = text.find('=');
        // Without '=' eq is npos, and substr then takes the whole line as the name.
        line.Name = Trim(text.substr(0, eq));
        line.Value.reset();
        if (eq != std::string_view::npos) {
            std::string_view value = Trim(text.substr(eq + 1));
            // The size test keeps a lone quote character from serving as both the opening and the
            // closing one.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            line.Value = value.substr(0, kMaxValueLength);
        }
        visit(line);
    }
}

void TProfile::Parse() {
    // The section that key lines go to; null before the first section and
    // in a repeated section, whose lines are skipped.
    TSection* current = nullptr;
    VisitProfileLines(std::string_view(FBytes.data(), FBytes.size()), [&](const TProfileLine& line) {
        if (line.Kind == TProfileLine::TKind::Section) {
            // For "[A]", "k=1", "[a]", "k=2" the second header inserts nothing, current becomes
            // null and k stays 1. The pointer stays good as sections are added, because an
            // unordered_map does not move its elements when it rehashes.
            const auto [it, inserted] = FSections.try_emplace(line.Name);
            current = inserted ? &it->second : nullptr;
        } else if (current != nullptr) {
            // try_emplace leaves an existing entry alone, so the first line of a name wins.
            current->try_emplace(line.Name, line.Value);
        }
    });
}

std::optional<std::string_view> TProfile::Find(std::string_view section, std::string_view key) const {
    const auto s = FSections.find(section);
    if (s == FSections.end()) return std::nullopt;
    const auto k = s->second.find(key);
    if (k == s->second.end()) return std::nullopt;
    // This may itself be nullopt, which makes a key without '=' look the same as a missing one.
    return k->second;
}

std::string TProfile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
    return std::string(Find(section, key).value_or(def));
}

std::int32_t TProfile::ReadInteger(std::string_view section, std::string_view key, std::int32_t def) const {
    // a missing key reads as the empty text, which is no integer either
    return ParseProfileInteger(Find(section, key).value_or(std::string_view())).value_or(def);
}

// A value that is no integer, such as "true", gives def; "-1" reads as true.
bool TProfile::ReadBool(std::string_view section, std::string_view key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

}  // namespace hanzen::library
