/*
 * Turns host time, system time and bar phase into per-frame values: a time and step, a bounded
 * analysis step and a running bar position. Each update compares the new reading with the last one
 * kept in the caller's struct, so that struct must persist between frames.
 */
#include "ffgl/FrameClock.h"

#include <cmath>
#include <mutex>

#include "platform/Platform.h"

namespace quarn {

void UpdateFrameClock(ShaderClock& clock, double hostTime, bool demoClock, int64_t nowNanoseconds) {
    clock.frame += 1;
    if (demoClock) {
        // Wrapping keeps float steps below 0.0005 s; at the wrap d is negative and the step
        // becomes 0.
        const float t = static_cast<float>(std::fmod(hostTime, 4096.0));
        const float d = t - clock.lastTime;
        // NaN fails both comparisons and lands on 0.
        clock.deltaTime = d > 0.25f ? 0.25f : (d > 0.0f ? d : 0.0f);
        clock.time = t;
        clock.lastTime = t;
        return;
    }
    const int64_t n = nowNanoseconds - clock.startTime;
    const float t = static_cast<float>(n) / 1000000.0f / 1000.0f;
    clock.deltaTime = t - clock.lastTime;
    clock.time = t;
    clock.lastTime = t;
}

bool DemoClockEnabled() {
    // The environment is read at the first call only; later changes have no effect.
    static std::once_flag once;
    static bool enabled = false;
    std::call_once(once, [] { enabled = platform::EnvironmentHas("FX_DEMO_CLOCK"); });
    return enabled;
}

void UpdateAnalysisStep(AnalysisStep& step, double hostTime) {
    const double now = hostTime;
    // A negative last time means there is none to compare with; a repeated or backward time also
    // gets the default step.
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
    // Only a drop of more than half a bar counts as a new bar: 0.98 to 0.02 does, a jitter from
    // 0.50 to 0.45 does not.
    if (p < clock.lastBarPhase - 0.5f) clock.barCount += 1.0f;
    clock.lastBarPhase = p;
    return clock.barCount + p;
}

}  // namespace quarn
