// The plugMain dispatcher: answers every FFGL 2.x function code from the registered plugin.
#pragma once

#include "ffgl/FFGLTypes.h"
#include "ffgl/Plugin.h"

namespace ffgl {

using PluginFactory = CFFGLPlugin* (*)();

struct PluginRegistration {
    PluginInfoStruct info;
    uint32_t pluginMajorVersion;
    uint32_t pluginMinorVersion;
    const char* description;
    const char* about;
    PluginFactory factory;
    uint32_t minInputs;
    uint32_t maxInputs;
};

// Builds the identity record: the identifier is copied up to 4 characters or the first NUL,
// the name up to 16 characters or the first NUL; the rest is padded with NUL.
PluginInfoStruct MakePluginInfo(const char* id, const char* name, uint32_t type, uint32_t apiMajor, uint32_t apiMinor);

// Hands the plugin to the dispatcher; called once, during static initialisation.
void RegisterPlugin(const PluginRegistration& registration);

FFMixed Dispatch(uint32_t functionCode, FFMixed input, FFInstanceID instance);

void StoreLogCallback(LogCallbackFunc callback);
LogCallbackFunc StoredLogCallback();

}  // namespace ffgl
