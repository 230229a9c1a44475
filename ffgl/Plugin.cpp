#include "ffgl/Plugin.h"

#include <cmath>
#include <cstdio>

namespace ffgl {

ffglqs::Param* CFFGLPluginManager::GetParamAt(unsigned index) const {
    return index < params.size() ? params[index].get() : nullptr;
}

CFFGLPlugin::CFFGLPlugin(unsigned minInputs_, unsigned maxInputs_) : minInputs(minInputs_), maxInputs(maxInputs_) {}

FFResult CFFGLPlugin::InitGL(const FFGLViewportStruct* viewport) {
    if (viewport) currentViewport = *viewport;
    return FF_SUCCESS;
}

FFResult CFFGLPlugin::DeInitGL() {
    return FF_SUCCESS;
}

const char* CFFGLPlugin::GetParameterDisplay(unsigned index) {
    ffglqs::Param* param = GetParamAt(index);
    if (!param) return nullptr;
    // At most 15 characters and a terminator. The buffer belongs to the calling thread, not to the instance: a
    // host's interface thread may read the text while the render thread destroys the instance, and two threads
    // asking at once must not write over each other's text.
    thread_local char displayText[16];
    std::snprintf(displayText, sizeof(displayText), "%f", static_cast<double>(param->GetValue()));
    return displayText;
}

FFResult CFFGLPlugin::SetFloatParameter(unsigned, float) {
    return FF_FAIL;
}
FFResult CFFGLPlugin::SetTextParameter(unsigned, const char*) {
    return FF_FAIL;
}

float CFFGLPlugin::GetFloatParameter(unsigned index) {
    const ffglqs::Param* param = GetParamAt(index);
    return param ? param->GetValue() : 0.0f;
}

const char* CFFGLPlugin::GetTextParameter(unsigned) {
    return nullptr;
}

FFResult CFFGLPlugin::ProcessOpenGL(const ProcessOpenGLStruct*) {
    return FF_FAIL;
}

FFResult CFFGLPlugin::SetTime(double time) {
    // A time that is not a number would poison every clock derived from it.
    if (!std::isfinite(time)) return FF_FAIL;
    hostTime = time;
    return FF_SUCCESS;
}

FFResult CFFGLPlugin::SetBeatInfo(float newBpm, float newBarPhase) {
    if (!std::isfinite(newBpm) || !std::isfinite(newBarPhase)) return FF_FAIL;
    bpm = newBpm;
    barPhase = newBarPhase;
    return FF_SUCCESS;
}

FFResult CFFGLPlugin::SetHostInfo(const char* name, const char* version) {
    hostName = name ? name : "";
    hostVersion = version ? version : "";
    return FF_SUCCESS;
}

FFResult CFFGLPlugin::SetSampleRate(unsigned rate) {
    sampleRate = rate;
    return FF_SUCCESS;
}

FFResult CFFGLPlugin::GetInputStatus(unsigned input) {
    if (input >= maxInputs) return FF_FAIL;
    return 1;  // in use
}

FFResult CFFGLPlugin::Connect() {
    connected = true;
    return FF_SUCCESS;
}

FFResult CFFGLPlugin::Disconnect() {
    connected = false;
    return FF_SUCCESS;
}

FFResult CFFGLPlugin::Resize(const FFGLViewportStruct* viewport) {
    if (!viewport) return FF_FAIL;
    currentViewport = *viewport;
    return FF_SUCCESS;
}

}  // namespace ffgl
