#include "framework/FXBase.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ShaderSources.h"
#include "ffgl/ScopedBindings.h"
#include "framework/EffectPresets.h"

namespace quarn {

void FXBase::AddRange(const char* name, float defaultValue, float min, float max) {
    AddParam(ffglqs::ParamRange::Create(name, defaultValue, min, max));
}

void FXBase::AddOption(const char* name, std::vector<std::string> labels, int defaultIndex) {
    AddParam(ffglqs::ParamOption::Create(name, std::move(labels), defaultIndex));
}

void FXBase::AddBool(const char* name, bool defaultValue) {
    AddParam(ffglqs::ParamBool::Create(name, defaultValue));
}

void FXBase::FinishEffect(const std::string& fragmentSource, bool withMake3D, int automatic, int scopePreset) {
    autoMaterial = DebrisMaterialRow(kDebrisAutoOption, automatic);
    hasMotionControls = GetParam("Motion_Sens") == nullptr;
    if (hasMotionControls) {
        AddOption("Motion_Mode", {"No Motion", "Motion"}, 0);
        AddRange("Motion", 1.0f, 0.0f, 1.0f);
        AddRange("Motion_Sens", 0.6f, 0.0f, 1.0f);
        AddRange("Motion_Decay", 0.92f, 0.0f, 0.99f);
    }
    make3D = withMake3D;
    if (make3D) AddRange("Studio_3D", 0.0f, 0.0f, 1.0f);
    AddRange("Debris", 0.35f, 0.0f, 1.0f);
    AddRange("Collide", 1.0f, 0.0f, 1.0f);
    AddRange("Ground", 1.0f, 0.0f, 1.0f);
    AddOption("Material", DebrisMaterialLabels(), kDebrisNoneOption);
    AddRange("Edge_Smooth", 0.8f, 0.0f, 1.0f);
    AddRange("Inertia", 1.0f, 0.0f, 2.0f);
    AddOption("Scope", {"Full Frame", "Person"}, scopePreset == scope_preset::kFullFrameAlpha ? 0 : 1);
    AddOption("Mask_Source", {"Alpha (QuarnAlpha)", "Luma Key"}, scopePreset == scope_preset::kPersonLumaKey ? 1 : 0);
    AddRange("Luma_Key", 0.12f, 0.0f, 1.0f);
    AddOption("Render_Scale", {"Auto", "Full", "75%", "50%"}, 0);
    for (const auto& param : params) param->SetDisplayName(ffglqs::DisplayNameOf(param->GetName()));

    genericInertia = UsesGenericInertia(fragmentSource);
    mainSwitches.genericInertia = genericInertia;
    mainSwitches.make3D = make3D;
    mainSwitches.motionReveal = hasMotionControls;
    mainSwitches.brand = brandEnabled;
    effectSource = fragmentSource;
    fields.Configure(hasMotionControls, genericInertia);
    SetFragmentShader(AssembleMainText(fragmentSource, mainSwitches));
    if (memory.Config().preEnabled) preText = AssemblePassText(fragmentSource, PassKind::Pre);
    if (memory.Config().stateEnabled) stateText = AssemblePassText(fragmentSource, PassKind::State);
    ResolveControls();
}

void FXBase::ResolveControls() {
    FrameControls& c = controls;
    c.maskSource = GetParam("Mask_Source");
    c.scope = GetParam("Scope");
    c.lumaKey = GetParam("Luma_Key");
    c.renderScale = GetParam("Render_Scale");
    c.edgeSmooth = GetParam("Edge_Smooth");
    c.motionMode = GetParam("Motion_Mode");
    c.motion = GetParam("Motion");
    c.motionSens = GetParam("Motion_Sens");
    c.motionDecay = GetParam("Motion_Decay");
    c.inertia = GetParam("Inertia");
    c.material = GetParam("Material");
    c.debris = GetParam("Debris");
    c.collide = GetParam("Collide");
    c.ground = GetParam("Ground");
    c.studio3D = GetParam("Studio_3D");
    c.delay = GetParam("Delay");
    c.volume3D = GetParam("Volume_3D");
}

ffgl::FFResult FXBase::SetFloatParameter(unsigned index, float value) {
    const ffglqs::Param* param = GetParamAt(index);
    if (!param) return ffgl::FF_FAIL;
    // A value that is not a number would reach every pixel through its uniform; keep the last
    // good one. Options map anything outside their labels to the first label themselves.
    if (!std::isfinite(value) && param->GetType() != ffgl::FF_TYPE_OPTION) return ffgl::FF_FAIL;
    return Plugin::SetFloatParameter(index, value);
}

ffgl::FFResult FXBase::SetTextParameter(unsigned, const char*) {
    return ffgl::FF_FAIL;
}

bool FXBase::BuildFrameworkPrograms() {
    const std::string vs = shaders::framework_vs;
    const std::string effectVs = ffglqs::kEffectVertexShader;
    std::vector<ffgl::ProgramRequest> set;
    fields.Build(set, vs);
    memory.Build(set, WithPrologue(stateText), WithPrologue(preText), vs, effectVs);
    stage.Build(set, vs);
    return ffgl::BuildPrograms(set);
}

ffgl::FFResult FXBase::Init() {
    if (!BuildFrameworkPrograms()) return ffgl::FF_FAIL;
    if (!runner.Initialise()) return ffgl::FF_FAIL;
    // The variant the present controls draw with (on an output below the big-output size), so that the
    // first frame finds it built or under way.
    // A driver that has finished already puts it in the program cache for the next instance.
    if (const unsigned idle = IdleMainBlocks(false)) MainVariantDrawable(idle);
    // Where the driver builds in the background, so do the programs that a control switches on later:
    // the frame that first needs one then finds it built, or nearly, instead of compiling it.
    if (ffgl::ParallelCompileAvailable()) {
        if (hasMotionControls) stage.BuildAhead();
        if (controls.renderScale) scaled.BuildAhead();
        if (controls.debris && controls.material) debris.BuildAhead();
    }
    maxTextureSize = ffgl::GetInteger(GL_MAX_TEXTURE_SIZE);
    if (!neutral.Create(1, 1, GL_RGBA8)) return ffgl::FF_FAIL;
    const char* dump = std::getenv(kDebrisDumpVariable);
    debris.DumpTo(dump ? dump : "");
    runner.Clear(passes::kNeutralInput, neutral);
    return ffgl::FF_SUCCESS;
}

// Called at GL de-initialisation with the context current. Every component gives its programs,
// targets and pool leases back; the ping-pong warm-ups start again with the targets, which are all
// made again on first need.
void FXBase::ReleaseGLResources() {
    for (MainVariant& variant : mainVariants) variant = MainVariant{};
    neutral.Release();
    stage.Release();
    fields.Release();
    memory.Release();
    scaled.Release();
    debris.Release();
    perfLog.Release();
    // The timings keep one set per context and give up the current one's: only ours may be given up here.
    if (GLContextIsCurrent()) diagnostics::ReleaseFrameTimings();
    runner.Release();
}

}  // namespace quarn
