// Drives a loaded plugin the way an FFGL 2.x host does: GET_INFO, INITIALISE_V2, the global queries,
// INSTANTIATE_GL with the host's framebuffer bound, per-frame parameter/time/beat/process calls,
// DEINSTANTIATE_GL and DEINITIALISE. Optionally compares the GL state before and after every call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "GLState.h"
#include "HostABI.h"
#include "PluginLibrary.h"

namespace host {

struct ParameterInfo {
    uint32_t index = 0;
    std::string name;
    std::string displayName;  // needs an instance (code 51)
    uint32_t type = 0;
    float defaultValue = 0.0f;
    bool hasRange = false;
    float rangeMin = 0.0f;
    float rangeMax = 0.0f;
    uint32_t visibility = 1;
    std::string group;
    std::vector<std::string> elementNames;  // option labels (codes 31, 35)
    std::vector<float> elementValues;       // code 36
};

struct PluginDescription {
    uint32_t apiMajor = 0, apiMinor = 0;
    std::string id;
    std::string name;
    uint32_t type = 0;
    bool hasExtendedInfo = false;
    uint32_t versionMajor = 0, versionMinor = 0;
    std::string description, about;
    std::string shortName;
    uint32_t minInputs = 0, maxInputs = 0;
    bool setTime = false;
    bool topLeft = false;
    std::vector<ParameterInfo> parameters;
};

const char* FunctionName(uint32_t code);
const char* ParameterTypeName(uint32_t type);
const char* PluginTypeName(uint32_t type);

// Number of times the plugin has called the host's log function in this process.
int LogCallbackCount();

class PluginHost {
public:
    // The library may be loaded after the host is made; its entry point is read at each call.
    explicit PluginHost(const PluginLibrary& library) : library_(library) {}

    // Compares the GL state before and after every plugMain call. Only meaningful with a context current.
    void SetStateCheck(bool enabled) { checkState_ = enabled; }
    // Every difference found so far, as "after <CODE>: <item>: expected X, found Y".
    const std::vector<std::string>& StateViolations() const { return violations_; }
    void ClearStateViolations() { violations_.clear(); }

    // The raw entry point, with the state check around it.
    hostabi::FFMixed Call(uint32_t code, hostabi::FFMixed input, hostabi::FFInstanceID instance);

    // Host steps 1 and 2: SetLogCallback (when exported), GET_INFO, INITIALISE_V2.
    bool Initialise(PluginDescription& description, std::string& error);
    // Host step 3: the global queries (extended info, capabilities, parameters), null instance.
    bool QueryGlobals(PluginDescription& description, std::string& error);
    // Code 51 for every parameter of an instance.
    bool QueryDisplayNames(hostabi::FFInstanceID instance, PluginDescription& description, std::string& error);

    hostabi::FFInstanceID Instantiate(const hostabi::FFGLViewportStruct& viewport);
    bool SetParameter(hostabi::FFInstanceID instance, uint32_t index, float value);
    bool SetTime(hostabi::FFInstanceID instance, double seconds);
    bool SetBeatInfo(hostabi::FFInstanceID instance, float bpm, float barPhase);
    bool Resize(hostabi::FFInstanceID instance, const hostabi::FFGLViewportStruct& viewport);
    bool Process(hostabi::FFInstanceID instance, const hostabi::FFGLTextureStruct* input, uint32_t hostFramebuffer);
    bool Deinstantiate(hostabi::FFInstanceID instance);
    bool Deinitialise();

    // Reads the current value of a parameter (code 9) as a float.
    bool GetParameter(hostabi::FFInstanceID instance, uint32_t index, float& value);

private:
    std::string QueryString(uint32_t code, hostabi::FFMixed input, hostabi::FFInstanceID instance, bool& ok);
    bool QueryParameter(uint32_t index, ParameterInfo& info, std::string& error);

    const PluginLibrary& library_;
    bool checkState_ = false;
    std::vector<std::string> violations_;
};

}  // namespace host
