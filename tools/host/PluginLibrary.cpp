#include "PluginLibrary.h"

#include <cstring>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace host {

namespace {

#if defined(_WIN32)
std::wstring Widen(const std::string& text) {
    if (text.empty()) return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(n > 0 ? n - 1 : 0, L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), n);
    return wide;
}

void* OpenLibrary(const std::string& path, std::string& error) {
    HMODULE module = LoadLibraryW(Widen(path).c_str());
    if (!module) error = "LoadLibrary failed for " + path + " (error " + std::to_string(GetLastError()) + ")";
    return reinterpret_cast<void*>(module);
}

void* FindSymbol(void* handle, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(handle), name));
}

void CloseLibrary(void* handle) {
    FreeLibrary(reinterpret_cast<HMODULE>(handle));
}
#else
void* OpenLibrary(const std::string& path, std::string& error) {
    // A bare file name means the file in the current folder, as on Windows, not a search of the library path.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_LOCAL: the plugin's symbols must not resolve anything of ours or of another plugin.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* message = dlerror();
        error = "dlopen failed: " + std::string(message ? message : path);
    }
    return handle;
}

void* FindSymbol(void* handle, const char* name) {
    return dlsym(handle, name);
}

void CloseLibrary(void* handle) {
    dlclose(handle);
}
#endif

template <typename Fn>
Fn ToFunction(void* symbol) {
    Fn fn = nullptr;
    static_assert(sizeof(fn) == sizeof(symbol), "function and data pointers differ in size");
    std::memcpy(&fn, &symbol, sizeof(fn));
    return fn;
}

}  // namespace

PluginLibrary::~PluginLibrary() {
    Unload();
}

bool PluginLibrary::Load(const std::string& path, std::string& error) {
    Unload();
    handle_ = OpenLibrary(path, error);
    if (!handle_) return false;
    plugMain_ = ToFunction<hostabi::PlugMainFunc>(FindSymbol(handle_, "plugMain"));
    setLogCallback_ = ToFunction<hostabi::SetLogCallbackFunc>(FindSymbol(handle_, "SetLogCallback"));
    if (!plugMain_) {
        error = "no plugMain export in " + path;
        Unload();
        return false;
    }
    return true;
}

void PluginLibrary::Unload() {
    if (handle_) CloseLibrary(handle_);
    handle_ = nullptr;
    plugMain_ = nullptr;
    setLogCallback_ = nullptr;
}

// The plugin declares the interface's types on its own: the same layout under other C++ names. The sanitizer's check
// of indirect calls compares those names, which across a library boundary tells nothing about the call, so the calls
// into the plugin are exempt from that one check.
#if defined(__clang__)
#define QUARN_CALL_INTO_PLUGIN __attribute__((no_sanitize("function")))
#else
#define QUARN_CALL_INTO_PLUGIN
#endif

QUARN_CALL_INTO_PLUGIN hostabi::FFMixed PluginLibrary::PlugMain(uint32_t code, hostabi::FFMixed input,
                                                                hostabi::FFInstanceID instance) const {
    return plugMain_(code, input, instance);
}

QUARN_CALL_INTO_PLUGIN void PluginLibrary::SetLogCallback(hostabi::LogCallbackFunc callback) const {
    if (setLogCallback_) setLogCallback_(callback);
}

hostabi::FFMixed MixedFromUInt(uint32_t value, uint32_t upperGarbage) {
    hostabi::FFMixed mixed;
    uint64_t bits = (static_cast<uint64_t>(upperGarbage) << 32) | value;
    std::memcpy(&mixed, &bits, sizeof(mixed));
    return mixed;
}

hostabi::FFMixed MixedFromFloat(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return MixedFromUInt(bits);
}

hostabi::FFMixed MixedFromPointer(const void* pointer) {
    hostabi::FFMixed mixed;
    mixed.PointerValue = const_cast<void*>(pointer);
    return mixed;
}

float FloatFromMixed(hostabi::FFMixed value) {
    uint32_t bits = LowBits(value);
    float result = 0.0f;
    std::memcpy(&result, &bits, sizeof(result));
    return result;
}

uint32_t LowBits(hostabi::FFMixed value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return static_cast<uint32_t>(bits & 0xFFFFFFFFu);
}

bool IsFailPointer(hostabi::FFMixed value) {
    uintptr_t bits = reinterpret_cast<uintptr_t>(value.PointerValue);
    return bits == 0 || bits == 0xFFFFFFFFu;
}

}  // namespace host
