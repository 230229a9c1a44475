// The library's two exports and the identity record the dispatcher answers from.
#include "effects/ascii/IMAG_ASCII.h"
#include "ffgl/PlugMain.h"

namespace {

ffgl::CFFGLPlugin* CreateInstance() {
    return new IMAG_ASCII();
}

const bool registered = [] {
    ffgl::PluginRegistration registration{};
    registration.info = ffgl::MakePluginInfo("ZK3Q", "Quarn ASCII", ffgl::FF_EFFECT, 2, 1);
    // The version comes from the project() call in CMakeLists.txt, as does the release bundle's name.
    registration.pluginMajorVersion = QUARN_VERSION_MAJOR;
    registration.pluginMinorVersion = QUARN_VERSION_MINOR;
    registration.description = "";
    registration.about = "";
    registration.factory = &CreateInstance;
    registration.minInputs = 1;
    registration.maxInputs = 1;
    ffgl::RegisterPlugin(registration);
    return true;
}();

}  // namespace

FFGL_EXPORT ffgl::FFMixed plugMain(uint32_t functionCode, ffgl::FFMixed inputValue, ffgl::FFInstanceID instanceID) {
    return ffgl::Dispatch(functionCode, inputValue, instanceID);
}

FFGL_EXPORT void SetLogCallback(ffgl::LogCallbackFunc callback) {
    ffgl::StoreLogCallback(callback);
}
