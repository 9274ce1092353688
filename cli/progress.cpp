/*
 * Draws and redraws one status line on a terminal and formats the summary that replaces it. Start
 * sets the counters and the clock, Advance and Written add to them, and Advance redraws when
 * enough time has passed. ProgressLine and SummaryLine build lists of facts that Compose fits to
 * the width, measuring text in terminal columns through Characters. FShown ties the drawing
 * methods together: Syncing, Complete and Finish write nothing unless a line is on the screen.
 */
#include "cli/progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace hanzen::cli {

namespace {

constexpr double kRedrawSeconds = 0.1;
// Too early to tell a rate from the first read's burst.
constexpr double kRateAfterSeconds = 0.25;
// The least of the name worth showing before facts are left out instead.
constexpr std::size_t kMinNameColumns = 12;
constexpr int kDefaultColumns = 80;

// Back to the start of the line, and clear it to the end.
constexpr const char* kReturn = "\r";
constexpr const char* kClearToEnd = "\x1b[K";

// The clock's zero point is arbitrary, so only differences between two calls mean anything.
double SteadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The format must take exactly one double; a result longer than 63 characters is cut.
std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Rounds to the nearest second: 3.2 gives 0:03, 59.6 gives 1:00 and 3725 gives 1:02:05.
std::string Duration(double seconds) {
    const long s = static_cast<long>(seconds + 0.5);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

// Decimal megabytes, so 4194304 bytes show as 4.2 MB.
std::string Megabytes(std::uint64_t bytes) { return Format("%.1f MB", static_cast<double>(bytes) / 1e6); }

// Divides by seconds, so callers must rule out 0 first, as ProgressLine and SummaryLine do.
std::string Rate(std::uint64_t bytes, double seconds) {
    return Format("%.1f MB/s", static_cast<double>(bytes) / 1e6 / seconds);
}

// One character of UTF-8 text: where it starts, its bytes and its columns.
struct TChar {
    std::size_t Start, Size, Width;
};

// Ranges whose characters take two columns, such as Hangul, kana, CJK ideographs and full-width
// forms. Half-width katakana from U+FF61 on lie outside them and count as one.
bool Wide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
           (c >= 0x20000 && c <= 0x3FFFD);
}

// Marks drawn over the character before them take no column. U+3099 and U+309A are the combining
// kana voicing marks.
bool Combining(char32_t c) { return (c >= 0x0300 && c <= 0x036F) || c == 0x3099 || c == 0x309A; }

// Splits text so that it can be measured and cut without breaking a character. For あ, the bytes E3
// 81 82, the lead leaves 3, the next byte makes it 0xC1 and the last 0x3042, which is wide: size
// 3, width 2.
std::vector<TChar> Characters(const std::string& text) {
    std::vector<TChar> chars;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // Continuation bytes and the leads 0xC0 and 0xC1 cannot start a character and get size 0.
        std::size_t size = lead < 0x80 ? 1 : lead >= 0xF0 && lead < 0xF5 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
        char32_t c = size == 1 ? lead : size == 2 ? lead & 0x1F : size == 3 ? lead & 0x0F : lead & 0x07;
        for (std::size_t k = 1; k < size; ++k) {
            // Past the end of the text the byte reads as 0, which is no continuation byte, so a
            // character cut off at the end is refused without reading beyond the string.
            const auto next = i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
            if ((next & 0xC0) != 0x80) {
                size = 0;
                break;
            }
            c = (c << 6) | (next & 0x3F);
        }
        if (size == 0) {  // no UTF-8: a byte a column
            chars.push_back({i, 1, 1});
            // Moves on by one byte only, so a valid character right after a bad byte is still
            // recognised.
            ++i;
            continue;
        }
        chars.push_back({i, size, Combining(c) ? std::size_t{0} : Wide(c) ? std::size_t{2} : std::size_t{1}});
        i += size;
    }
    return chars;
}

// The name and the facts after it in at most width columns: the name
// shortened first, down to kMinNameColumns, then the last facts left out.
std::string Compose(const std::string& name, const std::vector<std::string>& facts, const std::string& gap,
                    const std::string& join, std::size_t width) {
    // Starts with all facts and drops one from the end each round, so callers list them in order
    // of importance.
    for (std::size_t kept = facts.size();; --kept) {
        std::string tail;
        for (std::size_t i = 0; i < kept; ++i) tail += (i ? join : "") + facts[i];
        const std::size_t tailWidth = DisplayWidth(tail) + gap.size();
        const bool last = kept <= 1;
        // With in.csv, a width of 30 and the facts " 42%", "35.1 MB/s" and "0:03 left", tail and
        // gap take 28 columns and leave 2, less than the 6 the name needs. Without the last fact
        // they take 17, the room is 13 and the name fits whole.
        if (tailWidth <= width && (width - tailWidth >= std::min(kMinNameColumns, DisplayWidth(name)) || last)) {
            const std::size_t room = width - tailWidth;
            if (room < 4 && DisplayWidth(name) > room) return tail;  // no name worth the name
            return FitName(name, room) + gap + tail;
        }
        // Not even the first fact and the gap fit, so the name goes and the fact itself is cut to
        // the width.
        if (last) return FitName(tail, width);
    }
}

// The columns a line may take: one less than the terminal's, since writing
// into the last column makes some terminals wrap.
std::size_t Usable(int columns) { return static_cast<std::size_t>(std::max(columns - 1, 1)); }

}  // namespace

int TerminalColumns(int fd) {
    struct winsize size {};
    // A terminal can report a width of 0 when its size was never set; that counts as unknown and
    // the next source is tried.
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    if (const char* columns = std::getenv("COLUMNS")) {
        // Text that is no number gives 0 and so falls through to the default.
        const int n = std::atoi(columns);
        if (n > 0) return n;
    }
    return kDefaultColumns;
}

std::size_t DisplayWidth(const std::string& utf8) {
    std::size_t width = 0;
    for (const TChar& c : Characters(utf8)) width += c.Width;
    return width;
}

std::string FitName(const std::string& name, std::size_t columns) {
    const std::vector<TChar> chars = Characters(name);
    std::size_t total = 0;
    for (const TChar& c : chars) total += c.Width;
    if (total <= columns) return name;
    // Three dots and at least one character need 4 columns.
    if (columns < 4) {  // no room for the dots: the start of it
        std::size_t end = 0, used = 0;
        for (const TChar& c : chars) {
            if (used + c.Width > columns) break;
            used += c.Width;
            end = c.Start + c.Size;
        }
        return name.substr(0, end);
    }
    // A third of the room for the start, the rest for the end, which holds
    // the file's own name.
    const std::size_t keep = columns - 3;
    // For 20 columns, keep is 17, the start gets at most 5 and the end the other 12.
    const std::size_t headRoom = keep / 3;
    std::size_t head = 0, headUsed = 0;
    for (const TChar& c : chars) {
        // A two-column character that would pass the limit is left out whole, so the start may use
        // less than its share.
        if (headUsed + c.Width > headRoom) break;
        headUsed += c.Width;
        head = c.Start + c.Size;
    }
    std::size_t tail = name.size(), tailUsed = 0;
    for (auto c = chars.rbegin(); c != chars.rend(); ++c) {
        // Measured against what the start really used, so a column it left over goes to the end.
        // The two parts cannot overlap, since together they stay within keep and the name is wider
        // than that.
        if (headUsed + tailUsed + c->Width > keep) break;
        tailUsed += c->Width;
        tail = c->Start;
    }
    return name.substr(0, head) + "..." + name.substr(tail);
}

std::string ProgressLine(const std::string& label, std::uint64_t done, std::uint64_t total, double seconds,
                         int columns) {
    std::vector<std::string> facts;
    // Both conditions also guard the divisions below, by seconds and by the rate.
    const bool rated = seconds >= kRateAfterSeconds && done > 0;
    if (total != 0) {
        // Capped because more bytes than the announced total may be reported.
        const std::uint64_t percent = std::min<std::uint64_t>(done * 100 / total, 100);
        facts.push_back(Format("%3.0f%%", static_cast<double>(percent)));
        if (rated) {
            facts.push_back(Rate(done, seconds));
            const double rate = static_cast<double>(done) / seconds;
            // 58 MB left at 35 MB/s is 1.66 seconds, shown as 0:02 left. Once done passes total,
            // nothing is left instead of the unsigned difference wrapping.
            facts.push_back(Duration(static_cast<double>(total > done ? total - done : 0) / rate) + " left");
        }
    } else {
        facts.push_back(Megabytes(done));
        if (rated) facts.push_back(Rate(done, seconds));
    }
    return Compose(label, facts, "  ", "  ", Usable(columns));
}

std::string SummaryLine(const std::string& label, std::uint64_t bytes, std::uint64_t records,
                        std::uint64_t changedFields, double seconds, int columns) {
    std::vector<std::string> facts = {Megabytes(bytes),
                                      std::to_string(records) + (records == 1 ? " record" : " records"),
                                      std::to_string(changedFields) +
                                          (changedFields == 1 ? " field changed" : " fields changed"),
                                      Format(seconds < 10 ? "%.2f s" : "%.1f s", seconds)};
    // A run too short for the clock to measure gets no rate, as the division would have no finite
    // result.
    if (seconds > 0) facts.push_back(Rate(bytes, seconds));
    return Compose(label, facts, ": ", ", ", Usable(columns));
}

TProgress::TProgress(std::string label, TSink sink, TClock clock, TColumns columns)
    : FLabel(std::move(label)), FSink(std::move(sink)), FClock(std::move(clock)), FColumns(std::move(columns)) {}

TProgress::TProgress(std::string label)
    : TProgress(
          std::move(label),
          [](const std::string& bytes) {
              // Flushed at once because the line has no newline that could push it out of a
              // buffer.
              std::fwrite(bytes.data(), 1, bytes.size(), stderr);
              std::fflush(stderr);
          },
          SteadySeconds, [] { return TerminalColumns(STDERR_FILENO); }) {}

// Erases a line still on the screen when an exception leaves the conversion; after Complete there
// is nothing to do.
TProgress::~TProgress() { Finish(); }

void TProgress::Start(std::uint64_t total) {
    FTotal = total;
    FDone = 0;
    FRecords = 0;
    FStarted = true;
    FStart = FClock();
}

void TProgress::Advance(std::uint64_t bytes) {
    // Bytes reported before Start or after Complete or Finish are ignored.
    if (!FStarted) return;
    FDone += bytes;
    // A known size below the threshold keeps the display off for the whole run, while an unknown
    // one is judged by what has been read so far.
    if (FTotal != 0 ? FTotal < kProgressMinBytes : FDone < kProgressMinBytes) return;
    const double now = FClock();
    // The first draw is immediate; later ones wait for the interval, so many small reads do not
    // flood the terminal.
    if (!FShown || now - FLastDraw >= kRedrawSeconds) Redraw(now);
}

void TProgress::Written(const char* data, std::size_t size, char recordEnd) {
    FRecords += static_cast<std::uint64_t>(std::count(data, data + size, recordEnd));
}

void TProgress::Syncing() {
    if (!FShown) return;
    const int columns = FColumns();
    // Reading is over by now, so a known size shows 100% whatever the count says.
    const std::string done = FTotal != 0 ? "100%" : Megabytes(FDone);
    Draw(FClock(), Compose(FLabel, {done, "writing to disk"}, "  ", "  ", Usable(columns)));
}

void TProgress::Redraw(double now) { Draw(now, ProgressLine(FLabel, FDone, FTotal, now - FStart, FColumns())); }

void TProgress::Draw(double now, const std::string& line) {
    // The new line is written over the old one, and clearing to the end removes what a longer old
    // line would leave behind.
    FSink(kReturn + line + kClearToEnd);
    FShown = true;
    FLastDraw = now;
}

void TProgress::Complete(std::uint64_t changedFields) {
    if (FShown)
        FSink(kReturn + SummaryLine(FLabel, FDone, FRecords, changedFields, FClock() - FStart, FColumns()) +
              kClearToEnd + "\n");
    // Cleared so that Finish, which the destructor calls, does not erase the summary.
    FShown = false;
    FStarted = false;
}

void TProgress::Finish() {
    if (FShown) FSink(std::string(kReturn) + kClearToEnd);
    FShown = false;
    FStarted = false;
}

// Asks about standard error, where the display is drawn, so redirecting standard output alone does
// not turn it off.
bool ProgressWanted(bool quiet) { return !quiet && ::isatty(STDERR_FILENO) == 1; }

}  // namespace hanzen::cli
