#include "cli/progress.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace hanzen::cli {

namespace {

constexpr double kRedrawSeconds = 0.1;
// Too early to tell a rate from the first read's burst.
constexpr double kRateAfterSeconds = 0.25;

// Back to the start of the line, and clear it to the end.
constexpr const char* kReturn = "\r";
constexpr const char* kClearToEnd = "\x1b[K";

double SteadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string Duration(double seconds) {
    const long s = static_cast<long>(seconds + 0.5);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

// The last part of a long name, cut at a UTF-8 character boundary.
std::string ShortLabel(const std::string& label) {
    constexpr std::size_t kMax = 40;
    if (label.size() <= kMax) return label;
    std::size_t start = label.size() - (kMax - 3);
    while (start < label.size() && (static_cast<unsigned char>(label[start]) & 0xC0) == 0x80) ++start;
    return "..." + label.substr(start);
}

}  // namespace

std::string ProgressLine(const std::string& label, std::uint64_t done, std::uint64_t total, double seconds) {
    const int percent = total == 0 ? 100 : static_cast<int>(done * 100 / total);
    std::string line = ShortLabel(label);
    char text[96];
    std::snprintf(text, sizeof text, "  %3d%%", percent);
    line += text;
    if (seconds >= kRateAfterSeconds && done > 0) {
        const double rate = static_cast<double>(done) / seconds;
        const double left = static_cast<double>(total > done ? total - done : 0) / rate;
        std::snprintf(text, sizeof text, "  %.1f MB/s  %s left", rate / 1e6, Duration(left).c_str());
        line += text;
    }
    return line;
}

TProgress::TProgress(std::string label, TSink sink, TClock clock)
    : FLabel(std::move(label)), FSink(std::move(sink)), FClock(std::move(clock)) {}

TProgress::TProgress(std::string label)
    : TProgress(
          std::move(label),
          [](const std::string& bytes) {
              std::fwrite(bytes.data(), 1, bytes.size(), stderr);
              std::fflush(stderr);
          },
          SteadySeconds) {}

TProgress::~TProgress() { Finish(); }

void TProgress::Start(std::uint64_t total) {
    FTotal = total;
    FDone = 0;
    FActive = total >= kProgressMinBytes;
    FStart = FClock();
}

void TProgress::Advance(std::uint64_t bytes) {
    if (!FActive) return;
    FDone += bytes;
    const double now = FClock();
    if (!FShown || now - FLastDraw >= kRedrawSeconds) Draw(now);
}

void TProgress::Draw(double now) {
    FSink(kReturn + ProgressLine(FLabel, FDone, FTotal, now - FStart) + kClearToEnd);
    FShown = true;
    FLastDraw = now;
}

void TProgress::Finish() {
    if (FShown) FSink(std::string(kReturn) + kClearToEnd);
    FShown = false;
    FActive = false;
}

bool ProgressWanted(bool quiet) { return !quiet && ::isatty(STDERR_FILENO) == 1; }

}  // namespace hanzen::cli
