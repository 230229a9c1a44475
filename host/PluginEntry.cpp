// The library's two exports and the identity record the dispatcher answers from. Which effect, its identifier
// and its name come from the effect's declaration in the build (EffectDeclaration.h is generated per plugin).
#include "EffectDeclaration.h"
#include "diagnostics/PerfLog.h"
#include "ffgl/PlugMain.h"

namespace {

static_assert(sizeof(quarn::plugin::kId) - 1 == sizeof(ffgl::PluginInfoStruct::PluginUniqueID),
              "the identifier fills the host's four characters");
static_assert(sizeof(quarn::plugin::kName) - 1 <= sizeof(ffgl::PluginInfoStruct::PluginName),
              "the name fits the host's name field uncut");

ffgl::CFFGLPlugin* CreateInstance() {
    return new quarn::plugin::Effect();
}

const bool registered = [] {
    ffgl::PluginRegistration registration{};
    registration.info = ffgl::MakePluginInfo(quarn::plugin::kId, quarn::plugin::kName, ffgl::FF_EFFECT, 2, 1);
    // The version comes from the project() call in CMakeLists.txt, as does the release bundle's name.
    registration.pluginMajorVersion = quarn::plugin::kVersionMajor;
    registration.pluginMinorVersion = quarn::plugin::kVersionMinor;
    registration.description = "";
    registration.about = "";
    registration.factory = &CreateInstance;
    registration.minInputs = 1;
    registration.maxInputs = 1;
    ffgl::RegisterPlugin(registration);
    quarn::diagnostics::SetPerfLogName(registration.info.PluginName);
    return true;
}();

}  // namespace

FFGL_EXPORT ffgl::FFMixed plugMain(uint32_t functionCode, ffgl::FFMixed inputValue, ffgl::FFInstanceID instanceID) {
    return ffgl::Dispatch(functionCode, inputValue, instanceID);
}

FFGL_EXPORT void SetLogCallback(ffgl::LogCallbackFunc callback) {
    ffgl::StoreLogCallback(callback);
}
