// The performance log: when FX_PERF is set or a "perf_on" marker lies in one of the family's
// documents folders, each instance measures the CPU time of its frame call and the GPU time of its
// frame's commands and appends one line of averages and maxima to "perf.log" every 5 seconds.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "gl/GLName.h"

namespace quarn::diagnostics {

class PerfLog {
public:
    PerfLog() = default;
    PerfLog(const PerfLog&) = delete;
    PerfLog& operator=(const PerfLog&) = delete;

    // Start of a frame, with the host viewport already read.
    void FrameStart();
    // Last step of a frame: the host viewport's size and the render scale of this frame.
    void FrameEnd(int viewportWidth, int viewportHeight, float renderScale);
    // GL de-initialisation: deletes the timestamp queries; they are made again when needed.
    void Release();

    bool Enabled() const { return enabled; }
    bool QueriesCreated() const { return static_cast<bool>(queries[0]); }
    const std::string& Folder() const { return folder; }
    GLuint QueryName(int i) const { return queries[static_cast<size_t>(i)].get(); }
    static constexpr int kQueryCount = 8;

private:
    void ResetWindow(double now);
    void PollGpuResults();

    bool enabled = false;
    std::string folder;
    std::array<ffgl::QueryName, kQueryCount> queries;  // pairs (start, end)
    bool pending[4] = {};
    int ring = 0;
    double nextCheck = 0.0;
    double nextLog = 0.0;
    double windowStart = 0.0;
    double frameStart = 0.0;
    double cpuSum = 0.0, cpuMax = 0.0;
    int cpuCount = 0;
    double gpuSum = 0.0, gpuMax = 0.0;
    int gpuCount = 0;
};

// One log line, newline included.
std::string FormatPerfLine(const std::string& localTime, const char* name, int width, int height, float renderScale,
                           double fps, double gpuAverage, double gpuMax, double cpuAverage, double cpuMax);

// The name the log shows: the plugin's display name, at most 16 characters.
void SetPerfLogName(const char* name);

// Test seams: the monotonic clock and the candidate folders the log uses (null restores the
// system's), and a reset of the process-wide switch and folder list.
void SetPerfClockForTesting(double (*now)());
void SetPerfCandidatesForTesting(std::vector<std::string> (*candidates)());
void ResetPerfSharedStateForTesting();

}  // namespace quarn::diagnostics
