// The framework's two frame clocks: the analysis step that drives every time-dependent analysis
// pass, and the bar clock. (The shader clock of the standard uniforms is the quick-start base's.)
#pragma once

namespace quarn {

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
