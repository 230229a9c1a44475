#include "Progress.h"

#include <cstdio>

#include "FileSafety.h"

namespace host {

namespace {

constexpr double kTerminalInterval = 0.2;  // seconds between rewrites of the line on a terminal
constexpr double kPlainInterval = 5.0;     // seconds between lines when standard error is a file or pipe

std::string OneDecimal(double value) {
    const long tenths = static_cast<long>(value * 10.0 + 0.5);
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

}  // namespace

Progress::Progress(int total, std::string label, bool quiet)
    : total_(total), label_(std::move(label)), quiet_(quiet), terminal_(StderrIsTerminal()) {
    start_ = lastReport_ = Clock::now();
}

std::string Progress::Describe(int done, int total, double seconds) {
    std::string text = "frame " + std::to_string(done) + "/" + std::to_string(total);
    if (seconds <= 0.0 || done <= 0) return text;
    const double fps = done / seconds;
    const long left = static_cast<long>((total - done) / fps + 0.5);
    return text + ", " + OneDecimal(fps) + " fps, " + std::to_string(left) + " s left";
}

void Progress::Update(int done) {
    if (quiet_) return;
    const Clock::time_point now = Clock::now();
    const double sinceReport = std::chrono::duration<double>(now - lastReport_).count();
    if (sinceReport < (terminal_ ? kTerminalInterval : kPlainInterval)) return;
    lastReport_ = now;
    reported_ = true;
    const std::string text =
        label_ + ": " + Describe(done, total_, std::chrono::duration<double>(now - start_).count());
    // \r and clear-to-end-of-line rewrite the one line in place.
    std::fprintf(stderr, terminal_ ? "\r%s\033[K" : "%s\n", text.c_str());
    std::fflush(stderr);
}

void Progress::Finish(int done) {
    if (quiet_) return;
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    const std::string text = label_ + ": " + std::to_string(done) + " frames in " + OneDecimal(seconds) + " s";
    std::fprintf(stderr, terminal_ && reported_ ? "\r%s\033[K\n" : "%s\n", text.c_str());
    std::fflush(stderr);
}

}  // namespace host
