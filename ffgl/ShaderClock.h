// The quick-start base's shader clock: time, deltaTime and frame of the standard uniforms.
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

}  // namespace quarn
