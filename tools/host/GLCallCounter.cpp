#include "GLCallCounter.h"

#if defined(__linux__) && defined(__x86_64__)

#include <dlfcn.h>

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {
constexpr int kSlots = 2048;  // more than the GL 4.1 core entry points and the extensions
}

extern "C" {
__attribute__((visibility("hidden"))) uint64_t quarn_gl_call_count = 0;
__attribute__((visibility("hidden"))) void* quarn_gl_targets[kSlots] = {};
__attribute__((visibility("hidden"))) extern char quarn_gl_thunks[];
}

// Thunk i (16 bytes apart): count the call, then jump through quarn_gl_targets[i] with the caller's
// registers and stack untouched, so it fits every signature.
asm(R"(
    .text
    .balign 16
quarn_gl_thunks:
    .set quarn_i, 0
    .rept 2048
    lock incq quarn_gl_call_count(%rip)
    jmp *(quarn_gl_targets + 8 * quarn_i)(%rip)
    .balign 16
    .set quarn_i, quarn_i + 1
    .endr
)");

namespace {

struct Lookups {
    std::mutex mutex;
    bool counting = false;
    host::GLLookupHook hook = nullptr;
    int used = 0;
    std::unordered_map<std::string, int> slots;
};

Lookups& State() {
    static Lookups state;
    return state;
}

using GetProcAddress = void* (*)(const char*);

GetProcAddress RealLookup() {
    static const GetProcAddress real = reinterpret_cast<GetProcAddress>(dlsym(RTLD_NEXT, "eglGetProcAddress"));
    return real;
}

}  // namespace

// Replaces libEGL's lookup for the host and, because the host exports it, for the plugin.
extern "C" __attribute__((visibility("default"))) void* eglGetProcAddress(const char* name) {
    GetProcAddress real = RealLookup();
    void* function = real ? real(name) : nullptr;
    Lookups& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (function && state.hook && std::strncmp(name, "gl", 2) == 0) function = state.hook(name, function);
    if (!function || !state.counting || std::strncmp(name, "gl", 2) != 0) return function;
    auto found = state.slots.find(name);
    int slot = found != state.slots.end() ? found->second : state.used;
    if (found == state.slots.end()) {
        if (state.used >= kSlots) return function;
        state.slots.emplace(name, state.used++);
    }
    quarn_gl_targets[slot] = function;
    return quarn_gl_thunks + 16 * slot;
}

namespace host {

bool StartCountingGLLookups() {
    std::lock_guard<std::mutex> lock(State().mutex);
    State().counting = true;
    return RealLookup() != nullptr;
}

bool SetGLLookupHook(GLLookupHook hook) {
    std::lock_guard<std::mutex> lock(State().mutex);
    State().hook = hook;
    return RealLookup() != nullptr;
}

uint64_t CountedGLCalls() {
    return __atomic_load_n(&quarn_gl_call_count, __ATOMIC_RELAXED);
}

}  // namespace host

#else

namespace host {

bool StartCountingGLLookups() {
    return false;
}

bool SetGLLookupHook(GLLookupHook) {
    return false;
}

uint64_t CountedGLCalls() {
    return 0;
}

}  // namespace host

#endif
