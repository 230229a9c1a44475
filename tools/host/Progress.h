// The progress of a long render on standard error: one line rewritten in place on a terminal, a plain line
// every few seconds otherwise (logs, CI), nothing when quiet.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace host {

class Progress {
public:
    // `total` frames; `label` names the work ("render out/demo.mp4").
    Progress(int total, std::string label, bool quiet);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    // Before frame `index` (0-based) is drawn: a frame that takes longer than a report interval (a very large
    // one on a software driver) gets reports of its own while it is drawn.
    void Begin(int index);
    // After frame `done` (1-based) is finished.
    void Update(int done);
    // Ends the line on a terminal; prints the summary.
    void Finish(int done);

    // "frame 12/90, 4.1 fps, 19 s left": the text of one report.
    static std::string Describe(int done, int total, double seconds);

private:
    using Clock = std::chrono::steady_clock;
    void Print(const std::string& text);
    void WatchLongFrames();
    double Interval() const;
    int total_;
    std::string label_;
    bool quiet_;
    bool terminal_;
    Clock::time_point start_;
    Clock::time_point lastReport_;
    bool reported_ = false;
    // The frame being drawn, for the watcher thread; -1 between frames.
    std::mutex mutex_;
    std::condition_variable wake_;
    int drawing_ = -1;
    Clock::time_point frameStart_;
    bool stopping_ = false;
    std::thread watcher_;
};

}  // namespace host
