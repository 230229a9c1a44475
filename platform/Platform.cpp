#include "platform/Platform.h"

#include <atomic>
#include <chrono>
#include <cstdlib>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <EGL/egl.h>
#include <dlfcn.h>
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

namespace {
// glXGetCurrentContext of the GLX library the host has loaded, or null. Nothing is loaded here: a host
// that made its context through GLX (an X11 window) has that library in the process already, perhaps
// loaded privately, which RTLD_NOLOAD still finds.
using GetGLXContext = void* (*)();
GetGLXContext FindGLXCurrentContext() {
    if (void* f = dlsym(RTLD_DEFAULT, "glXGetCurrentContext")) return reinterpret_cast<GetGLXContext>(f);
    for (const char* library : {"libGLX.so.0", "libGL.so.1"}) {
        void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
        if (!handle) continue;
        void* f = dlsym(handle, "glXGetCurrentContext");
        dlclose(handle);  // only drops the count RTLD_NOLOAD added; the host's own reference keeps it loaded
        if (f) return reinterpret_cast<GetGLXContext>(f);
    }
    return nullptr;
}
}  // namespace

const void* CurrentGLContextKey() {
    EGLContext context = eglGetCurrentContext();
    if (context != EGL_NO_CONTEXT) return static_cast<const void*>(context);
    // Looked for on each call while absent: a host may load its GLX library after ours.
    static std::atomic<GetGLXContext> found{nullptr};
    GetGLXContext glx = found.load(std::memory_order_relaxed);
    if (!glx) {
        glx = FindGLXCurrentContext();
        found.store(glx, std::memory_order_relaxed);
    }
    return glx ? static_cast<const void*>(glx()) : nullptr;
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
