/*
 * Prints how far a render has got on standard error, spacing the running reports at least one
 * interval apart. The render thread calls Begin and Update around each frame and Finish at the
 * end, while a watcher thread wakes up to report a frame that is taking long. Both threads share
 * the frame state and the time of the last report, so mutex_ is held for each print, and a report
 * by one thread also holds back the other's.
 */
#include "Progress.h"

#include <algorithm>
#include <cstdio>

#include "FileSafety.h"

namespace host {

namespace {

constexpr double kTerminalInterval = 0.2;  // seconds between rewrites of the line on a terminal
constexpr double kPlainInterval = 5.0;     // seconds between lines when standard error is a file or pipe

std::string OneDecimal(double value) {
    // Rounds half up to tenths, for values of zero or more: 4.096 becomes 41 tenths, printed as
    // "4.1".
    const long tenths = static_cast<long>(value * 10.0 + 0.5);
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

}  // namespace

Progress::Progress(int total, std::string label, bool quiet)
    : total_(total), label_(std::move(label)), quiet_(quiet), terminal_(StderrIsTerminal()) {
    start_ = lastReport_ = Clock::now();
    if (!quiet_) watcher_ = std::thread([this] { WatchLongFrames(); });
}

Progress::~Progress() {
    {
        // Set under the lock so that the watcher cannot miss it between its test and its wait; the
        // join then has to finish before the members it uses are destroyed.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (watcher_.joinable()) watcher_.join();
}

double Progress::Interval() const {
    return terminal_ ? kTerminalInterval : kPlainInterval;
}

void Progress::Begin(int index) {
    std::lock_guard<std::mutex> lock(mutex_);
    drawing_ = index;
    frameStart_ = Clock::now();
}

// One frame can take minutes (16384 pixels wide on a software driver): the line goes on saying so.
void Progress::WatchLongFrames() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        wake_.wait_for(lock, std::chrono::milliseconds(200));
        if (stopping_ || drawing_ < 0) continue;
        const Clock::time_point now = Clock::now();
        const double drawing = std::chrono::duration<double>(now - frameStart_).count();
        const double sinceReport = std::chrono::duration<double>(now - lastReport_).count();
        // A frame gets its first report after 5 s of drawing, then at most one a second on a
        // terminal or one every 5 s in a log.
        if (drawing < kPlainInterval || sinceReport < std::max(Interval(), 1.0)) continue;
        lastReport_ = now;
        reported_ = true;
        Print(label_ + ": frame " + std::to_string(drawing_ + 1) + "/" + std::to_string(total_) + " drawing for " +
              std::to_string(static_cast<long>(drawing)) + " s");
    }
}

void Progress::Print(const std::string& text) {
    // \r and clear-to-end-of-line rewrite the one line in place.
    std::fprintf(stderr, terminal_ ? "\r%s\033[K" : "%s\n", text.c_str());
    std::fflush(stderr);
}

std::string Progress::Describe(int done, int total, double seconds) {
    std::string text = "frame " + std::to_string(done) + "/" + std::to_string(total);
    if (seconds <= 0.0 || done <= 0) return text;
    const double fps = done / seconds;
    // 12 of 90 frames in 2.93 s make 4.1 fps, so the 78 left take about 19 s.
    const long left = static_cast<long>((total - done) / fps + 0.5);
    return text + ", " + OneDecimal(fps) + " fps, " + std::to_string(left) + " s left";
}

void Progress::Update(int done) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Cleared even when the report below is skipped, or the watcher would go on timing a finished
    // frame.
    drawing_ = -1;
    if (quiet_) return;
    const Clock::time_point now = Clock::now();
    const double sinceReport = std::chrono::duration<double>(now - lastReport_).count();
    if (sinceReport < Interval()) return;
    lastReport_ = now;
    reported_ = true;
    Print(label_ + ": " + Describe(done, total_, std::chrono::duration<double>(now - start_).count()));
}

void Progress::Finish(int done) {
    std::lock_guard<std::mutex> lock(mutex_);
    drawing_ = -1;
    if (quiet_) return;
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    const std::string text =
        label_ + ": " + std::to_string(done) + (done == 1 ? " frame in " : " frames in ") + OneDecimal(seconds) + " s";
    std::fprintf(stderr, terminal_ && reported_ ? "\r%s\033[K\n" : "%s\n", text.c_str());
    std::fflush(stderr);
}

}  // namespace host
