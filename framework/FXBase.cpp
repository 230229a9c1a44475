#include "framework/FXBase.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "ShaderSources.h"
#include "framework/EffectPresets.h"
#include "framework/passes/Motion.h"
#include "gl/ScopedBindings.h"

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
    make3D = withMake3D;
    // In host order; rows of controls the framework does not add read the effect's own of that name.
    controlTable.Declare(*this, MotionControls(), hasMotionControls);
    controlTable.Declare(*this, MainPassControls(), make3D);
    controlTable.Declare(*this, DebrisControls());
    controlTable.Declare(*this, FieldControls(scopePreset));
    controlTable.Declare(*this, OutputControls());
    controlTable.Declare(*this, MemoryControls());
    controlTable.Bind(*this);
    for (const auto& param : params) param->SetDisplayName(ffglqs::DisplayNameOf(param->GetName()));

    genericInertia = UsesGenericInertia(fragmentSource);
    BuildSwitches switches;
    switches.genericInertia = genericInertia;
    switches.make3D = make3D;
    switches.motionReveal = hasMotionControls;
    switches.brand = brandEnabled;
    fields.Configure(hasMotionControls, genericInertia);
    SetFragmentShader(AssembleMainText(fragmentSource, switches));
    mainPass.Configure(fragmentSource, switches, WithPrologue(""));
    if (memory.Config().preEnabled) preText = AssemblePassText(fragmentSource, PassKind::Pre);
    if (memory.Config().stateEnabled) stateText = AssemblePassText(fragmentSource, PassKind::State);
    if (cells.Enabled()) {
        cellText = AssemblePassText(fragmentSource, PassKind::Cells);
        cellSize = GetParam(cells.Spec().sizeControl.c_str());
    }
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
    if (make3D) studioNoise.Build(set, vs);
    inertiaShift.Build(set, vs, genericInertia);
    cells.Build(set, WithIntegerOutput(WithPrologue(cellText)), effectVs);
    return ffgl::BuildPrograms(set);
}

ffgl::FFResult FXBase::Init() {
    if (!BuildFrameworkPrograms()) return ffgl::FF_FAIL;
    if (!runner.Initialise()) return ffgl::FF_FAIL;
    // The variant the present controls draw with (on an output below the big-output size), so that the
    // first frame finds it built or under way.
    // A driver that has finished already puts it in the program cache for the next instance.
    const FrameSettings now = controlTable.Read();
    if (const unsigned idle = IdleMainBlocks(now, false)) mainPass.BuildAhead(idle);
    // Where the driver builds in the background, so do the programs that a control switches on later:
    // the frame that first needs one then finds it built, or nearly, instead of compiling it.
    if (ffgl::ParallelCompileAvailable()) {
        if (hasMotionControls) stage.BuildAhead();
        if (now.hasRenderScale) scaled.BuildAhead();
        debris.BuildAhead();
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
    mainPass.Release();
    inertiaShift.Release();
    neutral.Release();
    stage.Release();
    fields.Release();
    memory.Release();
    cells.Release();
    scaled.Release();
    debris.Release();
    studioNoise.Release();
    perfLog.Release();
    // The timings keep one set per context and give up the current one's: only ours may be given up here.
    if (GLContextIsCurrent()) diagnostics::ReleaseFrameTimings();
    runner.Release();
}

}  // namespace quarn
