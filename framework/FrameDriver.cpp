// FXBase::RenderFrame: one host frame as a fixed sequence of passes.
#include <algorithm>
#include <climits>

#include "diagnostics/PassTimings.h"
#include "ffgl/ScopedBindings.h"
#include "framework/FXBase.h"
#include "framework/FrameMath.h"

namespace quarn {

using diagnostics::BeginPassSlot;
using diagnostics::PassSlot;

namespace {
int AsInt(uint32_t v) {
    return static_cast<int>(std::min<uint32_t>(v, INT_MAX));
}
}  // namespace

ffgl::FFResult FXBase::RenderFrame(const ffgl::ProcessOpenGLStruct* frame) {
    if (!ReadInput(frame)) return ffgl::FF_FAIL;
    frameValues.fieldHeight = FieldHeightFor(AsInt(currentViewport.width), AsInt(currentViewport.height));
    if (!EnsureFieldTargets(kFieldWidth, frameValues.fieldHeight)) return ffgl::FF_FAIL;
    ReadMaskControls();
    glGetIntegerv(GL_VIEWPORT, frameValues.hostViewport);
    ChooseRenderScale();
    frameValues.beatClock = UpdateBarClock(barClock, barPhase);
    ffgl::ScopedPassState passState;

    BeginPassSlot(PassSlot::Stab);
    RunFullResolutionStage();
    BeginPassSlot(PassSlot::Fields);
    RunFieldPasses();
    const GLint* vp = frameValues.hostViewport;
    glViewport(vp[0], vp[1], vp[2], vp[3]);
    OnFieldsReady();

    BeginPassSlot(PassSlot::Hist);
    BeginPassSlot(PassSlot::Pre);
    BeginPassSlot(PassSlot::State);
    BeginPassSlot(PassSlot::Main);
    const OutputPath path = ChooseOutputPath();
    RunMainPass(path);
    BeginPassSlot(PassSlot::Blit);
    if (path == OutputPath::Scaled) RunBlit();
    BeginPassSlot(PassSlot::Debris);
    if (path == OutputPath::Debris) RunDebris();
    glViewport(vp[0], vp[1], vp[2], vp[3]);
    diagnostics::EndFrameTimings();
    return ffgl::FF_SUCCESS;
}

bool FXBase::ReadInput(const ffgl::ProcessOpenGLStruct* frame) {
    if (!frame || frame->numInputTextures < 1 || !frame->inputTextures || !frame->inputTextures[0]) return false;
    const ffgl::FFGLTextureStruct& input = *frame->inputTextures[0];
    // A texture without a size or a GL name is no input: drawing with it would read garbage.
    if (input.Width == 0 || input.Height == 0 || input.HardwareWidth == 0 || input.HardwareHeight == 0) return false;
    if (input.Handle == 0 || glIsTexture(input.Handle) != GL_TRUE) return false;
    FrameValues& f = frameValues;
    f.hostTexture = input.Handle;
    f.inputWidth = AsInt(input.Width);
    f.inputHeight = AsInt(input.Height);
    f.inputHardwareWidth = AsInt(input.HardwareWidth);
    f.inputHardwareHeight = AsInt(input.HardwareHeight);
    f.maxUVx = static_cast<float>(input.Width) / static_cast<float>(input.HardwareWidth);
    f.maxUVy = static_cast<float>(input.Height) / static_cast<float>(input.HardwareHeight);
    f.frameInput = input.Handle;
    return true;
}

void FXBase::ReadMaskControls() {
    frameValues.maskMode = ControlOr("Mask_Source", 0.0f);
    const ffglqs::Param* scope = GetParam("Scope");
    if (scope && scope->GetValue() < 0.5f) frameValues.maskMode = 2.0f;
    frameValues.lumaKey = ControlOr("Luma_Key", 0.12f);
}

void FXBase::ChooseRenderScale() {
    FrameValues& f = frameValues;
    const ffglqs::Param* control = GetParam("Render_Scale");
    const int w = f.hostViewport[2];
    const int h = f.hostViewport[3];
    f.renderScale = RenderScaleFor(control ? control->GetValue() : 0.0f, control != nullptr, w, h);
    f.renderWidth = RenderSideFor(w, f.renderScale);
    f.renderHeight = RenderSideFor(h, f.renderScale);
    f.bigOutput = IsBigOutput(genericInertia, f.renderWidth, f.renderHeight);
}

bool FXBase::EnsureFieldTargets(int width, int height) {
    const Size size{width, height};
    // The whole group is made again when any of its targets is missing, not only the first two:
    // a motion or physics target that failed once would otherwise stay missing for good.
    bool complete = fieldRaw.Exists() && fieldBlurTemp.Exists() && fieldStab[0].Exists() && fieldStab[1].Exists() &&
                    physTargets[0].Exists() && physTargets[1].Exists() && springTargets[0].Exists() &&
                    springTargets[1].Exists();
    if (hasMotionControls) complete = complete && motionTargets[0].Exists() && motionTargets[1].Exists();
    if (genericInertia) complete = complete && inertiaTarget.Exists();
    if (size == fieldSize && complete) return true;

    for (RenderTarget* target : {&fieldRaw, &fieldBlurTemp, &fieldStab[0], &fieldStab[1]}) {
        target->Release();
        if (!target->Create(width, height, GL_RGBA16F)) return false;
    }
    fieldSize = size;
    fieldStabWarm = 2;
    if (hasMotionControls) {
        for (RenderTarget& target : motionTargets) {
            target.Release();
            if (!target.Create(width, height, GL_RGBA16F)) return false;
            target.Clear();
        }
        motionWarm = 2;
    }
    for (int i = 0; i < 2; ++i) {
        physTargets[i].Release();
        springTargets[i].Release();
        if (!physTargets[i].Create(width, height, GL_RGBA16F) || !springTargets[i].Create(width, height, GL_RGBA16F))
            return false;
        if (i == 0 && genericInertia) {
            inertiaTarget.Release();
            if (!inertiaTarget.Create(width, height, GL_RGBA16F)) return false;
        }
        physTargets[i].Clear();
        springTargets[i].Clear();
    }
    physWarm = 2;
    analysisStep.lastHostTime = -1.0;
    return true;
}

void FXBase::RunFieldPasses() {
    RunMaskField();
    RunFieldStabilisation();
    if (hasMotionControls) RunMotionField();
    UpdateAnalysisStep(analysisStep, hostTime);
    RunPhysics();
    if (frameValues.bigOutput && ControlOr("Inertia", 1.0f) > 0.0f && inertiaTarget.Exists()) RunInertiaPrefilter();
}

OutputPath FXBase::ChooseOutputPath() {
    const FrameValues& f = frameValues;
    if (DebrisWanted(ControlOr("Material", 0.0f), ControlOr("Debris", 0.0f)) &&
        PrepareDebris(f.renderWidth, f.renderHeight))
        return OutputPath::Debris;
    if (f.renderScale < 0.999f && PrepareScaledTarget()) return OutputPath::Scaled;
    return OutputPath::Host;
}

void FXBase::RunMainPass(OutputPath path) {
    const RenderTarget* offscreen = path == OutputPath::Scaled   ? &scaledTarget->target
                                    : path == OutputPath::Debris ? debris.Capture()
                                                                 : nullptr;
    if (offscreen) {
        const RenderTarget& target = *offscreen;
        ffgl::ScopedFBOBinding fbo(target.Framebuffer());
        glViewport(0, 0, target.Width(), target.Height());
        target.Clear();
        DrawMainProgram(true, target.Width(), target.Height());
        return;
    }
    DrawMainProgram(false, frameValues.hostViewport[2], frameValues.hostViewport[3]);
}

}  // namespace quarn
