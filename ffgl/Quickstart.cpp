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
enum { kTime, kDeltaTime, kFrame, kResolution, kBpm, kPhase };
const ffgl::UniformTable& StandardUniforms() {
    static const ffgl::UniformTable table({"time", "deltaTime", "frame", "resolution", "bpm", "phase"},
                                          ffgl::Missing::Quiet);
    return table;
}
}  // namespace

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
    if (!controlUniforms) {
        std::vector<std::string> names;
        for (const auto& param : params) names.push_back(param->GetName());
        controlUniforms = std::make_unique<ffgl::UniformTable>(std::move(names), ffgl::Missing::Quiet);
    }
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

void Plugin::UploadUniforms(ffgl::ShaderProgram& program) const {
    const ffgl::Uniforms standard = program.Resolve(StandardUniforms());
    standard.Set(kTime, clock.time);
    standard.Set(kDeltaTime, clock.deltaTime);
    standard.Set(kFrame, static_cast<int>(clock.frame));
    standard.Set(kResolution, static_cast<float>(frameViewport.width), static_cast<float>(frameViewport.height));
    standard.Set(kBpm, bpm);
    standard.Set(kPhase, barPhase);
    if (!controlUniforms) return;
    const ffgl::Uniforms controls = program.Resolve(*controlUniforms);
    for (size_t i = 0; i < params.size() && i < controlUniforms->Names().size(); ++i) {
        const float value = params[i]->GetValueInRange();
        if (params[i]->GetType() == ffgl::FF_TYPE_BOOLEAN)
            controls.Set(static_cast<int>(i), value != 0.0f ? 1 : 0);
        else
            controls.Set(static_cast<int>(i), value);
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
    if (!uniformsAtDraw) UploadUniforms(shader);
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
