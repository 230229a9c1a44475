// The progress of a long render on standard error: one line rewritten in place on a terminal, a plain line
// every few seconds otherwise (logs, CI), nothing when quiet.
#pragma once

#include <chrono>
#include <string>

namespace host {

class Progress {
public:
    // `total` frames; `label` names the work ("render out/demo.mp4").
    Progress(int total, std::string label, bool quiet);
    // After frame `done` (1-based) is finished.
    void Update(int done);
    // Ends the line on a terminal; prints the summary.
    void Finish(int done);

    // "frame 12/90, 4.1 fps, 19 s left": the text of one report.
    static std::string Describe(int done, int total, double seconds);

private:
    using Clock = std::chrono::steady_clock;
    int total_;
    std::string label_;
    bool quiet_;
    bool terminal_;
    Clock::time_point start_;
    Clock::time_point lastReport_;
    bool reported_ = false;
};

}  // namespace host
