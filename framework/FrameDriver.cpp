// FXBase::RenderFrame: one host frame as a fixed sequence of passes.
#include <algorithm>
#include <climits>
#include <iterator>

#include "ffgl/ScopedBindings.h"
#include "framework/FXBase.h"
#include "framework/FrameMath.h"

namespace quarn {

namespace {
int AsInt(uint32_t v) {
    return static_cast<int>(std::min<uint32_t>(v, INT_MAX));
}

// The passes sample the input as a 2D texture. A host may hand over another kind (3D, rectangle, cube map): binding
// it as 2D fails with GL_INVALID_OPERATION and leaves the unit as it was, so whether the binding took shows the
// kind. Only when it did not is one error taken back, the one the attempt raised.
bool IsTexture2D(GLuint texture) {
    if (glIsTexture(texture) != GL_TRUE) return false;
    const auto previous = static_cast<GLuint>(ffgl::GetInteger(GL_TEXTURE_BINDING_2D));
    if (previous == texture) return true;
    glBindTexture(GL_TEXTURE_2D, texture);
    const bool bound = static_cast<GLuint>(ffgl::GetInteger(GL_TEXTURE_BINDING_2D)) == texture;
    if (!bound) {
        glGetError();
        return false;
    }
    glBindTexture(GL_TEXTURE_2D, previous);
    return true;
}
}  // namespace

// Runs inside Plugin::ProcessOpenGL, which has read the host's state and bound the main program;
// every pass binds through the runner, and the host's state is put back once when the call ends.
ffgl::FFResult FXBase::RenderFrame(const ffgl::ProcessOpenGLStruct* frame) {
    if (!ReadInput(frame)) return ffgl::FF_FAIL;
    frameValues.fieldHeight =
        CappedFieldHeight(FieldHeightFor(AsInt(currentViewport.width), AsInt(currentViewport.height)), maxTextureSize);
    if (!EnsureFieldTargets(kFieldWidth, frameValues.fieldHeight)) return ffgl::FF_FAIL;
    ReadMaskControls();
    const GLint* hostViewport = bindings.HostViewport();
    std::copy(hostViewport, hostViewport + 4, frameValues.hostViewport);
    perfLog.FrameStart();
    ChooseRenderScale();
    frameValues.beatClock = UpdateBarClock(barClock, barPhase);

    runner.StartFrame();
    RunFullResolutionStage();
    RunFieldPasses();
    const GLint* vp = frameValues.hostViewport;
    bindings.Viewport(vp[0], vp[1], vp[2], vp[3]);
    OnFieldsReady();
    RunEffectMemory();

    const OutputPath path = ChooseOutputPath();
    RunMainPass(path);
    if (path == OutputPath::Scaled) RunBlit();
    if (path == OutputPath::Debris) RunDebris();
    runner.FinishFrame();
    perfLog.FrameEnd(vp[2], vp[3], frameValues.renderScale);
    return ffgl::FF_SUCCESS;
}

bool FXBase::ReadInput(const ffgl::ProcessOpenGLStruct* frame) {
    if (!frame || frame->numInputTextures < 1 || !frame->inputTextures || !frame->inputTextures[0]) return false;
    const ffgl::FFGLTextureStruct& input = *frame->inputTextures[0];
    // A texture without a size or a GL name is no input: drawing with it would read garbage.
    if (input.Width == 0 || input.Height == 0 || input.HardwareWidth == 0 || input.HardwareHeight == 0) return false;
    if (input.Handle == 0 || !IsTexture2D(input.Handle)) return false;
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
    frameValues.maskMode = ValueOr(controls.maskSource, 0.0f);
    if (controls.scope && controls.scope->GetValueInRange() < 0.5f) frameValues.maskMode = 2.0f;
    frameValues.lumaKey = ValueOr(controls.lumaKey, 0.12f);
}

void FXBase::ChooseRenderScale() {
    FrameValues& f = frameValues;
    const ffglqs::Param* control = controls.renderScale;
    const int w = f.hostViewport[2];
    const int h = f.hostViewport[3];
    f.renderScale = RenderScaleFor(control ? control->GetValueInRange() : 0.0f, control != nullptr, w, h);
    f.renderWidth = RenderSideFor(w, f.renderScale);
    f.renderHeight = RenderSideFor(h, f.renderScale);
    f.bigOutput = IsBigOutput(genericInertia, f.renderWidth, f.renderHeight);
}

// The field group: every target 480 x height, GL_RGBA16F. Made again as a whole when the size
// changes or any of its targets is missing (a target that failed once would otherwise stay missing).
bool FXBase::EnsureFieldTargets(int width, int height) {
    const Size size{width, height};
    bool complete = fieldRaw.Exists() && fieldBlurTemp.Exists() && BothExist(fieldStab) && physics[0].phys.Exists() &&
                    physics[1].phys.Exists() && physics[0].spring.Exists() && physics[1].spring.Exists();
    if (hasMotionControls) complete = complete && BothExist(motion);
    if (genericInertia) complete = complete && inertiaTarget.Exists();
    if (size == fieldSize && complete) return true;

    for (RenderTarget* target : {&fieldRaw, &fieldBlurTemp}) {
        target->Release();
        if (!target->Create(width, height, GL_RGBA16F)) return false;
    }
    if (!CreatePair(fieldStab, width, height, GL_RGBA16F, nullptr)) return false;
    fieldSize = size;
    if (hasMotionControls && !CreatePair(motion, width, height, GL_RGBA16F, &passes::kMotionField)) return false;
    if (!CreatePhysicsTargets(width, height)) return false;
    analysisStep.lastHostTime = -1.0;
    return true;
}

// Both targets of a pair made again (and cleared, as part of `clearFor`, when its passes read the
// history from the start); the pair warms up again.
bool FXBase::CreatePair(PingPong& pair, int width, int height, GLenum format, const PassName* clearFor) {
    pair.RestartWarmUp();
    for (int i = 0; i < 2; ++i) {
        pair[i].Release();
        if (!pair[i].Create(width, height, format)) return false;
        if (clearFor) runner.Clear(*clearFor, pair[i]);
    }
    return true;
}

bool FXBase::CreatePhysicsTargets(int width, int height) {
    for (int i = 0; i < 2; ++i) {
        PhysicsSlot& slot = physics[i];
        slot.both.Release();
        slot.phys.Release();
        slot.spring.Release();
        if (!slot.phys.Create(width, height, GL_RGBA16F) || !slot.spring.Create(width, height, GL_RGBA16F))
            return false;
        // Without the pair the physics step falls back to two draws; the result is the same.
        slot.both.Create(slot.spring, slot.phys);
        if (i == 0 && genericInertia) {
            inertiaTarget.Release();
            if (!inertiaTarget.Create(width, height, GL_RGBA16F)) return false;
        }
        runner.Clear(passes::kPhysics, slot.phys);
        runner.Clear(passes::kSpring, slot.spring);
    }
    physics.RestartWarmUp();
    return true;
}

void FXBase::RunFieldPasses() {
    RunMaskField();
    RunFieldStabilisation();
    if (hasMotionControls) RunMotionField();
    UpdateAnalysisStep(analysisStep, hostTime);
    RunPhysics();
    if (frameValues.bigOutput && ValueOr(controls.inertia, 1.0f) > 0.0f && inertiaTarget.Exists())
        RunInertiaPrefilter();
}

// History capture, pre-pass and state passes, each group followed by the host viewport.
void FXBase::RunEffectMemory() {
    const MemoryFrame inputs = MemoryInputs();
    const UniformUpload upload = [this](ffgl::ShaderProgram& program) { UploadUniformsTo(program); };
    const GLint* vp = frameValues.hostViewport;
    memory.CaptureHistory(inputs, runner);
    bindings.Viewport(vp[0], vp[1], vp[2], vp[3]);
    memory.RunPrePass(inputs, runner, upload);
    bindings.Viewport(vp[0], vp[1], vp[2], vp[3]);
    memory.RunStatePasses(inputs, runner, upload);
    bindings.Viewport(vp[0], vp[1], vp[2], vp[3]);
}

MemoryFrame FXBase::MemoryInputs() const {
    const FrameValues& f = frameValues;
    MemoryFrame m;
    m.hostTime = hostTime;
    std::copy(std::begin(f.hostViewport), std::end(f.hostViewport), std::begin(m.hostViewport));
    m.renderWidth = f.renderWidth;
    m.renderHeight = f.renderHeight;
    m.frameInput = OrNeutral(f.frameInput);
    m.maskField = OrNeutral(fieldStab.Current().Texture());
    m.motionField = hasMotionControls ? OrNeutral(motion.Current().Texture()) : 0;
    m.physField = OrNeutral(physics.Current().phys.Texture());
    m.maxUVx = f.maxUVx;
    m.maxUVy = f.maxUVy;
    m.fieldTexelY = 1.0f / static_cast<float>(f.fieldHeight);
    m.beatClock = f.beatClock;
    m.delay = controls.delay ? std::max(controls.delay->GetValueInRange(), 0.0f) : -1.0f;
    return m;
}

OutputPath FXBase::ChooseOutputPath() {
    const FrameValues& f = frameValues;
    if (DebrisWanted(ValueOr(controls.material, 0.0f), ValueOr(controls.debris, 0.0f)) &&
        PrepareDebris(f.renderWidth, f.renderHeight))
        return OutputPath::Debris;
    if (PrepareScaledTarget()) return OutputPath::Scaled;
    return OutputPath::Host;
}

void FXBase::RunMainPass(OutputPath path) {
    const RenderTarget* offscreen = path == OutputPath::Scaled   ? &scaledTarget.Target()
                                    : path == OutputPath::Debris ? debris.Capture()
                                                                 : nullptr;
    if (offscreen) {
        runner.Clear(passes::kMain, *offscreen);
        DrawMainProgram(PassTarget::Of(*offscreen), true);
        return;
    }
    DrawMainProgram(PassTarget::Host(frameValues.hostViewport), false);
}

}  // namespace quarn
