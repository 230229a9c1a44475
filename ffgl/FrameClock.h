// The three clocks of a frame: the shader clock (time, deltaTime, frame), the analysis step that
// drives every time-dependent analysis pass, and the bar clock.
#pragma once

#include <cstdint>

namespace quarn {

struct ShaderClock {
    float time = 0.0f;
    float deltaTime = 0.0f;
    float lastTime = 0.0f;
    int32_t frame = 0;
    int64_t startTime = 0;  // monotonic clock at construction, nanoseconds
};

// Advances the shader clock once per processed frame. With the demo clock the shader time follows
// the host's time (wrapped at 4096 s, steps clamped to 0.25 s); otherwise the time since
// construction by a monotonic clock, so a system clock set back never gives a negative step.
void UpdateFrameClock(ShaderClock& clock, double hostTime, bool demoClock, int64_t nowNanoseconds);

// True when FX_DEMO_CLOCK exists in the environment; read once per process, on first use.
bool DemoClockEnabled();

constexpr float kDefaultAnalysisDt = 1.0f / 60.0f;

struct AnalysisStep {
    float analysisDt = kDefaultAnalysisDt;
    double lastHostTime = -1.0;  // no previous frame
};

// Seconds between rendered frames by the host's time, clamped to [1/240, 1/15].
void UpdateAnalysisStep(AnalysisStep& step, double hostTime);

struct BarClock {
    float barCount = 0.0f;
    float lastBarPhase = 0.0f;
};

// Counts a new bar when the phase jumps back by more than half a bar; returns beatClock.
float UpdateBarClock(BarClock& clock, float barPhase);

}  // namespace quarn
