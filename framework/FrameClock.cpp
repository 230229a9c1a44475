/*
 * Derives a bounded time step and a running bar count, each by comparing the new value with the
 * one the previous call stored.
 */
#include "framework/FrameClock.h"

namespace quarn {

void UpdateAnalysisStep(AnalysisStep& step, double hostTime) {
    const double now = hostTime;
    if (step.lastHostTime < 0.0 || step.lastHostTime >= now) {
        step.analysisDt = kDefaultAnalysisDt;
    } else {
        const double d = now - step.lastHostTime;
        if (d < 1.0 / 240.0)
            step.analysisDt = 0.004166667f;
        else if (d > 1.0 / 15.0)
            step.analysisDt = 0.06666667f;
        else
            step.analysisDt = static_cast<float>(d);
    }
    step.lastHostTime = now;
}

float UpdateBarClock(BarClock& clock, float barPhase) {
    const float p = barPhase;
    // From 0.95 to 0.02 counts a bar, as 0.02 is below 0.45; a slip from 0.60 to 0.55 does not.
    if (p < clock.lastBarPhase - 0.5f) clock.barCount += 1.0f;
    clock.lastBarPhase = p;
    return clock.barCount + p;
}

}  // namespace quarn
