// Loads a plugin binary and resolves its entry points, as a host does: dlopen/LoadLibrary only.
#pragma once

#include <cstdint>
#include <string>

#include "HostABI.h"

namespace host {

class PluginLibrary {
public:
    PluginLibrary() = default;
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    // Loads the file and resolves plugMain (required) and SetLogCallback (optional).
    bool Load(const std::string& path, std::string& error);
    void Unload();

    bool IsLoaded() const { return handle_ != nullptr; }
    // The plugin's entry points, called as a host calls them. Loaded only: plugMain is there once Load succeeded.
    hostabi::FFMixed PlugMain(uint32_t code, hostabi::FFMixed input, hostabi::FFInstanceID instance) const;
    bool HasSetLogCallback() const { return setLogCallback_ != nullptr; }
    void SetLogCallback(hostabi::LogCallbackFunc callback) const;

private:
    void* handle_ = nullptr;
    hostabi::PlugMainFunc plugMain_ = nullptr;
    hostabi::SetLogCallbackFunc setLogCallback_ = nullptr;
};

// FFMixed helpers. Hosts leave the upper half undefined when they only write an integer; we fill it with a
// pattern so a plugin that reads it is caught.
hostabi::FFMixed MixedFromUInt(uint32_t value, uint32_t upperGarbage = 0xA5A5A5A5u);
hostabi::FFMixed MixedFromFloat(float value);
hostabi::FFMixed MixedFromPointer(const void* pointer);
float FloatFromMixed(hostabi::FFMixed value);
uint32_t LowBits(hostabi::FFMixed value);
// A returned pointer is unusable when null or equal to the FF_FAIL pattern.
bool IsFailPointer(hostabi::FFMixed value);

}  // namespace host
