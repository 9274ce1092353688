// The one-line progress display of a long conversion on a terminal:
//
//     in.csv  42%  35.1 MB/s  0:03 left
//     standard input  120.0 MB  35.1 MB/s          (a source of unknown size)
//
// redrawn in place on standard error at most every tenth of a second, always
// within the terminal's width (read again at each redraw, so a resized window
// is followed), the name shortened in its middle when it does not fit. When
// the conversion is done it gives way to one summary line that stays:
//
//     in.csv: 300.0 MB, 2085173 records, 10426 fields changed, 1.62 s, 185.2 MB/s
//
// and on a failure it is erased, so that the error message stands alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace hanzen::cli {

// Sources smaller than this convert too fast for a display to be worth it;
// a source of unknown size shows once this much of it is read.
constexpr std::uint64_t kProgressMinBytes = std::uint64_t{4} << 20;

// The width of the terminal on fd: its window size (TIOCGWINSZ), else the
// COLUMNS variable, else 80.
int TerminalColumns(int fd);

// The columns a UTF-8 text takes on a terminal (East Asian wide characters
// two, a byte that is no UTF-8 one).
std::size_t DisplayWidth(const std::string& utf8);

// name within columns, its middle replaced by "..." when it is wider.
std::string FitName(const std::string& name, std::size_t columns);

// The display for done bytes after seconds; total 0 means the size is not
// known. At most columns - 1 wide, so that no terminal wraps it.
std::string ProgressLine(const std::string& label, std::uint64_t done, std::uint64_t total, double seconds,
                         int columns);
std::string SummaryLine(const std::string& label, std::uint64_t bytes, std::uint64_t records,
                        std::uint64_t changedFields, double seconds, int columns);

class TProgress {
public:
    using TClock = std::function<double()>;                  // seconds, monotonic
    using TSink = std::function<void(const std::string&)>;  // gets the terminal's bytes
    using TColumns = std::function<int()>;

    TProgress(std::string label, TSink sink, TClock clock, TColumns columns);
    // The display on standard error with the steady clock.
    explicit TProgress(std::string label);
    ~TProgress();  // Finish()

    TProgress(const TProgress&) = delete;
    TProgress& operator=(const TProgress&) = delete;

    // The size of what is read, 0 when it is not known (a pipe).
    void Start(std::uint64_t total);
    // Bytes of the source read.
    void Advance(std::uint64_t bytes);
    // Records written: each output record has exactly one byte recordEnd
    // (the CR of its CR LF).
    void Written(const char* data, std::size_t size, char recordEnd = '\r');
    // Everything is converted and the new file goes to disk.
    void Syncing();
    // The conversion is done, changing changedFields fields: the display
    // gives way to the summary line.
    void Complete(std::uint64_t changedFields);
    // Erases the display if it was shown.
    void Finish();

private:
    void Draw(double now, const std::string& line);
    void Redraw(double now);

    std::string FLabel;
    TSink FSink;
    TClock FClock;
    TColumns FColumns;
    std::uint64_t FTotal = 0;
    std::uint64_t FDone = 0;
    std::uint64_t FRecords = 0;
    bool FStarted = false;
    bool FShown = false;
    double FStart = 0;
    double FLastDraw = 0;
};

// Whether a display belongs on standard error: a terminal, and no --quiet.
bool ProgressWanted(bool quiet);

}  // namespace hanzen::cli
