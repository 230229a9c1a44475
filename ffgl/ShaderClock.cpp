/*
 * Moves the shader clock forward one frame, from either the host's time or a monotonic reading,
 * and keeps the last time so the next call can derive its step.
 */
#include "ffgl/ShaderClock.h"

#include <cmath>
#include <mutex>

#include "platform/Platform.h"

namespace quarn {

void UpdateFrameClock(ShaderClock& clock, double hostTime, bool demoClock, int64_t nowNanoseconds) {
    clock.frame += 1;
    if (demoClock) {
        const float t = static_cast<float>(std::fmod(hostTime, 4096.0));
        // At the wrap, 4095.99 to 0.01 gives a negative difference, so that frame's step is 0; a
        // jump from 1 s to 3 s gives 0.25.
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
    static std::once_flag once;
    static bool enabled = false;
    std::call_once(once, [] { enabled = platform::EnvironmentHas("FX_DEMO_CLOCK"); });
    return enabled;
}

}  // namespace quarn
