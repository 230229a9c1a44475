#include "diagnostics/PerfLog.h"

#include <algorithm>
#include <cstdio>

#include "diagnostics/LogWriter.h"
#include "platform/Files.h"
#include "platform/Platform.h"

namespace quarn::diagnostics {
namespace {

constexpr double kCheckInterval = 3.0;
constexpr double kLogInterval = 5.0;
constexpr double kClockJumpBack = 10.0;

// The switch shared by every instance of the process. Render thread only, like everything else
// of an instance, so it needs no lock; the file work behind it is the log writer's.
struct SharedSwitch {
    bool enabled = false;
    std::string folder;
    double nextRescan = 0.0;
    double (*clock)() = &platform::MonotonicSeconds;
    char name[17] = {};
};

SharedSwitch& Shared() {
    // Freed when the library unloads. Nothing of an instance's teardown reads it.
    static SharedSwitch shared;
    return shared;
}

// The status queries run on the log writer's thread: this frame asks for a scan and goes by the last one that
// has finished, so a marker is seen one check later than it was put down, and a folder that hangs never holds a
// frame. Until a scan has finished the folder is not known, and the log stays off even with FX_PERF.
void Rescan(double now) {
    SharedSwitch& s = Shared();
    s.nextRescan = now + kCheckInterval;
    RequestLogScan();
    const LogScan scan = LastLogScan();
    s.enabled = scan.done && (platform::EnvironmentHas("FX_PERF") || scan.marker);
    s.folder = s.enabled ? scan.folder : std::string();
}

}  // namespace

std::string FormatPerfLine(const std::string& localTime, const char* name, int width, int height, float renderScale,
                           double fps, double gpuAverage, double gpuMax, double cpuAverage, double cpuMax) {
    char line[256];
    const int n = std::snprintf(line, sizeof(line),
                                "%s  %-16s  %5dx%-5d scale %3.0f%%  %5.1f fps  gpu %6.2f ms (max %6.2f)  cpu %5.2f ms "
                                "(max %5.2f)\n",
                                localTime.c_str(), name, width, height, static_cast<double>(renderScale) * 100.0, fps,
                                gpuAverage, gpuMax, cpuAverage, cpuMax);
    if (n < 0) return std::string();
    return std::string(line, static_cast<size_t>(std::min<int>(n, static_cast<int>(sizeof(line)) - 1)));
}

void SetPerfLogName(const char* name) {
    char* out = Shared().name;
    size_t i = 0;
    for (; name && i < 16 && name[i]; ++i) out[i] = name[i];
    out[i] = '\0';
}

void SetPerfClockForTesting(double (*now)()) {
    Shared().clock = now ? now : &platform::MonotonicSeconds;
}

void SetPerfCandidatesForTesting(std::vector<std::string> (*candidates)()) {
    SetLogCandidatesForTesting(candidates);
}

void ResetPerfSharedStateForTesting() {
    SharedSwitch& s = Shared();
    s.enabled = false;
    s.folder.clear();
    s.nextRescan = 0.0;
    ResetLogWriterForTesting();
}

void PerfLog::ResetWindow(double now) {
    nextLog = now + kLogInterval;
    windowStart = now;
    cpuSum = cpuMax = gpuSum = gpuMax = 0.0;
    cpuCount = gpuCount = 0;
}

void PerfLog::FrameStart() {
    SharedSwitch& s = Shared();
    const double now = s.clock();
    if (now >= nextCheck) {
        nextCheck = now + kCheckInterval;
        if (now >= s.nextRescan || s.nextRescan > now + kClockJumpBack) Rescan(now);
        folder = s.folder;
        if (!s.enabled) {
            enabled = false;
            return;
        }
        if (!enabled) {
            ResetWindow(now);
            enabled = true;
        }
    } else if (!enabled) {
        return;
    }
    frameStart = now;
    if (!QueriesCreated()) {
        for (ffgl::QueryName& query : queries) query = ffgl::QueryName::Make();
        std::fill(std::begin(pending), std::end(pending), false);
        ring = 0;
    }
    PollGpuResults();
    if (!pending[ring]) glQueryCounter(queries[ring * 2].get(), GL_TIMESTAMP);
}

// Asks for results without waiting; pairs still in flight are asked again next frame.
void PerfLog::PollGpuResults() {
    for (int pair = 0; pair < 4; ++pair) {
        if (!pending[pair]) continue;
        GLint available = 0;
        glGetQueryObjectiv(queries[pair * 2 + 1].get(), GL_QUERY_RESULT_AVAILABLE, &available);
        if (!available) continue;
        GLuint64 start = 0, end = 0;
        glGetQueryObjectui64v(queries[pair * 2].get(), GL_QUERY_RESULT, &start);
        glGetQueryObjectui64v(queries[pair * 2 + 1].get(), GL_QUERY_RESULT, &end);
        pending[pair] = false;
        if (start >= end) continue;
        const double ms = static_cast<double>(end - start) / 1.0e6;
        gpuSum += ms;
        gpuMax = std::max(gpuMax, ms);
        ++gpuCount;
    }
}

void PerfLog::FrameEnd(int viewportWidth, int viewportHeight, float renderScale) {
    if (!enabled) return;
    SharedSwitch& s = Shared();
    if (!pending[ring]) {
        glQueryCounter(queries[ring * 2 + 1].get(), GL_TIMESTAMP);
        pending[ring] = true;
        ring = (ring + 1) % 4;
    }
    const double now = s.clock();
    const double cpuMs = (now - frameStart) * 1000.0;
    cpuSum += cpuMs;
    cpuMax = std::max(cpuMax, cpuMs);
    ++cpuCount;
    if (now < nextLog) return;
    const double fps = cpuCount / std::max(now - windowStart, 0.001);
    const double gpuAverage = gpuCount > 0 ? gpuSum / gpuCount : -1.0;
    const std::string line =
        FormatPerfLine(platform::LocalTimeText(), s.name, viewportWidth, viewportHeight, renderScale, fps, gpuAverage,
                       gpuMax, cpuSum / std::max(cpuCount, 1), cpuMax);
    QueueLogLine(folder + "perf.log", line);  // dropped (and counted) while the writer is that far behind
    ResetWindow(now);
}

void PerfLog::Release() {
    for (ffgl::QueryName& query : queries) query.reset();
    std::fill(std::begin(pending), std::end(pending), false);
}

}  // namespace quarn::diagnostics
