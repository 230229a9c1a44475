#include "ffgl/Quickstart.h"

#include <cmath>
#include <cstring>

#include "platform/Platform.h"

namespace ffglqs {

const char* const kFragmentPrologue =
    "#version 410 core\n"
    "out vec4 fragColor;\n"
    "uniform vec2 resolution;\n"
    "uniform float time;\n"
    "uniform float deltaTime;\n"
    "uniform int frame;\n"
    "uniform float bpm;\n"
    "uniform float phase;\n"
    "in vec2 i_uv;\n"
    "uniform sampler2D inputTexture;\n";

const char* const kEffectVertexShader =
    "#version 410 core\n"
    "uniform vec2 maxUV;\n"
    "layout( location = 0 ) in vec4 vPosition;\n"
    "layout( location = 1 ) in vec2 vUV;\n"
    "out vec2 i_uv;\n"
    "void main()\n"
    "{\n"
    "\tgl_Position = vPosition;\n"
    "\ti_uv = vUV * maxUV;\n"
    "}\n";

namespace {
const char* const kStandardUniforms[6] = {"time", "deltaTime", "frame", "resolution", "bpm", "phase"};
}

Plugin::Plugin(unsigned minInputs_, unsigned maxInputs_) : CFFGLPlugin(minInputs_, maxInputs_) {
    clock.startTime = platform::MonotonicNanoseconds();
}

void Plugin::AddParam(std::shared_ptr<Param> param) {
    RegisterParam(std::move(param));
}

Param* Plugin::GetParam(const char* name) const {
    for (const auto& param : params)
        if (param->GetName() == name) return param.get();
    return nullptr;
}

ParamOption* Plugin::GetParamOption(const char* name) const {
    return dynamic_cast<ParamOption*>(GetParam(name));
}

std::string Plugin::WithPrologue(const std::string& body) const {
    std::string text = kFragmentPrologue;
    for (const auto& param : params) {
        text += param->GetType() == ffgl::FF_TYPE_BOOLEAN ? "uniform bool " : "uniform float ";
        text += param->GetName();
        text += ";\n";
    }
    return text + body;
}

ffgl::FFResult Plugin::InitGL(const ffgl::FFGLViewportStruct* viewport) {
    glContext = ffgl::ContextRef::Current();
    if (!glContext) return ffgl::FF_FAIL;
    if (!shader.Build(vertexShaderCode, WithPrologue(fragmentShaderCode))) return ffgl::FF_FAIL;
    if (!quad.Initialise()) return ffgl::FF_FAIL;
    ResolveUniforms(shader, mainLocations);
    if (Init() != ffgl::FF_SUCCESS) return ffgl::FF_FAIL;
    return CFFGLPlugin::InitGL(viewport);
}

ffgl::FFResult Plugin::DeInitGL() {
    shader.Release();
    quad.Release();
    ReleaseGLResources();
    glContext.reset();
    return ffgl::FF_SUCCESS;
}

ffgl::FFResult Plugin::SetFloatParameter(unsigned index, float value) {
    Param* param = GetParamAt(index);
    if (!param || param->GetType() == ffgl::FF_TYPE_TEXT || param->GetType() == ffgl::FF_TYPE_FILE)
        return ffgl::FF_FAIL;
    param->SetValue(value);
    return ffgl::FF_SUCCESS;
}

void Plugin::ResolveUniforms(ffgl::ShaderProgram& program, UniformLocations& locations) const {
    locations.params.clear();
    for (const auto& param : params) locations.params.push_back(program.Location(param->GetName().c_str()));
    for (int i = 0; i < 6; ++i) locations.standard[i] = program.Location(kStandardUniforms[i]);
}

void Plugin::UploadUniforms(const UniformLocations& locations) const {
    const GLint* l = locations.standard;
    if (l[0] >= 0) glUniform1f(l[0], clock.time);
    if (l[1] >= 0) glUniform1f(l[1], clock.deltaTime);
    if (l[2] >= 0) glUniform1i(l[2], clock.frame);
    if (l[3] >= 0) glUniform2f(l[3], static_cast<float>(frameViewport.width), static_cast<float>(frameViewport.height));
    if (l[4] >= 0) glUniform1f(l[4], bpm);
    if (l[5] >= 0) glUniform1f(l[5], barPhase);
    for (size_t i = 0; i < params.size() && i < locations.params.size(); ++i) {
        const GLint location = locations.params[i];
        if (location < 0) continue;
        const float value = params[i]->GetValueInRange();
        if (params[i]->GetType() == ffgl::FF_TYPE_BOOLEAN)
            glUniform1i(location, value != 0.0f ? 1 : 0);
        else
            glUniform1f(location, value);
    }
}

void Plugin::UploadUniformsTo(ffgl::ShaderProgram& program) const {
    // Effect code decides which of these it reads; the rest the compiler drops, so a missing name
    // is skipped without a word.
    constexpr ffgl::Missing quiet = ffgl::Missing::Quiet;
    program.SetFloat("time", clock.time, quiet);
    program.SetFloat("deltaTime", clock.deltaTime, quiet);
    program.SetInt("frame", clock.frame, quiet);
    program.SetVec2("resolution", static_cast<float>(frameViewport.width), static_cast<float>(frameViewport.height),
                    quiet);
    program.SetFloat("bpm", bpm, quiet);
    program.SetFloat("phase", barPhase, quiet);
    for (const auto& param : params) {
        const float value = param->GetValueInRange();
        if (param->GetType() == ffgl::FF_TYPE_BOOLEAN)
            program.SetInt(param->GetName().c_str(), value != 0.0f ? 1 : 0, quiet);
        else
            program.SetFloat(param->GetName().c_str(), value, quiet);
    }
}

ffgl::FFResult Plugin::ProcessOpenGL(const ffgl::ProcessOpenGLStruct* frame) {
    // With another context current (one that does not share ours, or a new one under a dead one's handle), every
    // name the instance knows may be one of the host's objects there: no GL call at all.
    if (!glContext.IsCurrent()) return ffgl::FF_FAIL;
    quarn::UpdateFrameClock(clock, hostTime, quarn::DemoClockEnabled(), platform::MonotonicNanoseconds());
    if (!shader.IsReady()) return ffgl::FF_FAIL;
    // Everything the frame binds is bound back to the host's own values at the end, not to 0:
    // some hosts cache their bindings.
    bindings.Begin();
    ChooseFrameViewport();
    bindings.UseProgram(shader.Handle());
    if (!uniformsAtDraw) UploadUniforms(mainLocations);
    Update();
    const ffgl::FFResult result = RenderFrame(frame);
    bindings.End();
    return result;
}

// Hosts may make a layer before its output has a size (a viewport of 0 x 0 at GL initialisation) and send the size
// later, or never: drawing for a 0 x 0 output would give a black frame. The viewport the host binds for the frame is
// the output's size until then.
void Plugin::ChooseFrameViewport() {
    frameViewport = currentViewport;
    if (frameViewport.width > 0 && frameViewport.height > 0) return;
    const GLint* bound = bindings.HostViewport();
    const auto side = [](GLint v) { return static_cast<uint32_t>(v > 0 ? v : 0); };
    frameViewport = {side(bound[0]), side(bound[1]), side(bound[2]), side(bound[3])};
}

Effect::Effect() : Plugin(1, 1) {
    SetVertexShader(kEffectVertexShader);
}

}  // namespace ffglqs
