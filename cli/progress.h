// The one-line progress display of a long conversion on a terminal:
//
//     in.csv  42%  35.1 MB/s  0:03 left
//
// redrawn in place on standard error at most every tenth of a second, and
// erased when the conversion ends, so nothing of it stays in the terminal.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace hanzen::cli {

// Files smaller than this convert too fast for a display to be worth it.
constexpr std::uint64_t kProgressMinBytes = std::uint64_t{4} << 20;

// The text of the display for done of total bytes after seconds.
std::string ProgressLine(const std::string& label, std::uint64_t done, std::uint64_t total, double seconds);

class TProgress {
public:
    using TClock = std::function<double()>;                  // seconds, monotonic
    using TSink = std::function<void(const std::string&)>;  // gets the terminal's bytes

    TProgress(std::string label, TSink sink, TClock clock);
    // The display on standard error with the steady clock.
    explicit TProgress(std::string label);
    ~TProgress();  // Finish()

    TProgress(const TProgress&) = delete;
    TProgress& operator=(const TProgress&) = delete;

    // The size of what is read; the display shows only when it is known and
    // at least kProgressMinBytes.
    void Start(std::uint64_t total);
    void Advance(std::uint64_t bytes);
    // Erases the display if it was shown.
    void Finish();

private:
    void Draw(double now);

    std::string FLabel;
    TSink FSink;
    TClock FClock;
    std::uint64_t FTotal = 0;
    std::uint64_t FDone = 0;
    bool FActive = false;
    bool FShown = false;
    double FStart = 0;
    double FLastDraw = 0;
};

// Whether a display belongs on standard error: a terminal, and no --quiet.
bool ProgressWanted(bool quiet);

}  // namespace hanzen::cli
