// What differs between Windows and Linux: the GL entry-point lookup, the key of the current
// GL context, debugger output, the environment and the clocks.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Address of a GL entry point in the current context's driver, or null.
void* GetGLProcAddress(const char* name);

// Opaque key of the GL context current on this thread (wglGetCurrentContext on Windows,
// eglGetCurrentContext on Linux, or glXGetCurrentContext for a host that made its context through
// GLX); null when none is current.
const void* CurrentGLContextKey();

// Debugger output (OutputDebugStringA on Windows; nothing elsewhere).
void DebugOutput(const char* text);

// True when the variable exists in the environment, whatever its value (an empty value counts).
bool EnvironmentHas(const char* name);

// Nanoseconds of the system real-time clock.
int64_t RealTimeNanoseconds();

// Nanoseconds of a monotonic clock (arbitrary origin): durations that never run backwards when the
// machine sets its time.
int64_t MonotonicNanoseconds();

}  // namespace platform
