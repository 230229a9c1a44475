#include "platform/Platform.h"

#include <chrono>
#include <cstdlib>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <EGL/egl.h>
#endif

namespace platform {

#if defined(_WIN32)

void* GetGLProcAddress(const char* name) {
    // wglGetProcAddress only knows extension and post-1.1 entry points; it may answer
    // 1, 2, 3 or -1 instead of null for the ones it does not know.
    PROC proc = wglGetProcAddress(name);
    const auto bits = reinterpret_cast<intptr_t>(proc);
    if (proc == nullptr || bits == 1 || bits == 2 || bits == 3 || bits == -1) {
        static HMODULE gl = LoadLibraryA("opengl32.dll");
        proc = gl ? GetProcAddress(gl, name) : nullptr;
    }
    return reinterpret_cast<void*>(proc);
}

const void* CurrentGLContextKey() {
    return reinterpret_cast<const void*>(wglGetCurrentContext());
}

void DebugOutput(const char* text) {
    OutputDebugStringA(text);
}

#else

void* GetGLProcAddress(const char* name) {
    return reinterpret_cast<void*>(eglGetProcAddress(name));
}

const void* CurrentGLContextKey() {
    EGLContext context = eglGetCurrentContext();
    return context == EGL_NO_CONTEXT ? nullptr : static_cast<const void*>(context);
}

void DebugOutput(const char*) {}

#endif

bool EnvironmentHas(const char* name) {
    return std::getenv(name) != nullptr;
}

int64_t RealTimeNanoseconds() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}

int64_t MonotonicNanoseconds() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace platform
