// FXBase::RenderFrame: one host frame as a fixed sequence of passes.
#include <algorithm>
#include <climits>
#include <iterator>

#include "framework/FXBase.h"
#include "framework/FrameMath.h"
#include "framework/passes/MaskField.h"
#include "framework/passes/Motion.h"
#include "gl/GLLoader.h"
#include "gl/ScopedBindings.h"

namespace quarn {

namespace {
int AsInt(uint32_t v) {
    return static_cast<int>(std::min<uint32_t>(v, INT_MAX));
}

// The passes sample the input as a 2D texture. A host may hand over another kind (3D, rectangle, cube map). A 4.5
// context says the kind when asked. An older one cannot: binding the texture as 2D fails with GL_INVALID_OPERATION
// and leaves the unit as it was, so whether the binding took shows the kind, and then one error is taken back, the
// one the attempt raised (or, when the host left one pending, the host's: the GL keeps one).
bool IsTexture2D(GLuint texture, bool directQueries) {
    if (glIsTexture(texture) != GL_TRUE) return false;
    if (directQueries) return ffgl::TextureTargetOf(texture) == GL_TEXTURE_2D;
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
    settings = controlTable.Read();
    if (!ReadInput(frame)) return ffgl::FF_FAIL;
    const ffgl::FFGLViewportStruct& output = FrameViewport();
    frameValues.fieldHeight =
        CappedFieldHeight(FieldHeightFor(AsInt(output.width), AsInt(output.height)), maxTextureSize);
    if (!fields.Prepare(runner, frameValues.fieldHeight)) return ffgl::FF_FAIL;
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
    memory.Run(MemoryInputs(), runner, [this](ffgl::ShaderProgram& program) { UploadUniforms(program); });

    const OutputPath path = ChooseOutputPath();
    RunMainPass(path);
    if (path == OutputPath::Scaled) scaled.Run(runner, frameValues.hostViewport);
    if (path == OutputPath::Debris) debris.Draw(runner, DebrisInputs());
    runner.FinishFrame();
    perfLog.FrameEnd(vp[2], vp[3], frameValues.renderScale);
    return ffgl::FF_SUCCESS;
}

bool FXBase::ReadInput(const ffgl::ProcessOpenGLStruct* frame) {
    if (!frame || frame->numInputTextures < 1 || !frame->inputTextures || !frame->inputTextures[0]) return false;
    const ffgl::FFGLTextureStruct& input = *frame->inputTextures[0];
    // A texture without a size or a GL name is no input: drawing with it would read garbage.
    if (input.Width == 0 || input.Height == 0 || input.HardwareWidth == 0 || input.HardwareHeight == 0) return false;
    if (input.Handle == 0 || !IsTexture2D(input.Handle, GLContext().HasDirectQueries())) return false;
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
    frameValues.maskMode = settings.scope < 0.5f ? 2.0f : settings.maskSource;
    frameValues.lumaKey = settings.lumaKey;
}

void FXBase::ChooseRenderScale() {
    FrameValues& f = frameValues;
    const int w = f.hostViewport[2];
    const int h = f.hostViewport[3];
    f.renderScale = RenderScaleFor(settings.renderScale, settings.hasRenderScale, w, h);
    f.renderWidth = RenderSideFor(w, f.renderScale);
    f.renderHeight = RenderSideFor(h, f.renderScale);
    f.bigOutput = IsBigOutput(genericInertia, f.renderWidth, f.renderHeight);
}

// Both factors use the previous frame's step: the step is updated later in the frame. The field
// passes read them too, so they are refreshed whether or not the stage runs.
void FXBase::RunFullResolutionStage() {
    FrameValues& f = frameValues;
    const float dt = fields.Step().analysisDt;
    f.edgeFade = EdgeFadeFor(settings.edgeSmooth, dt);
    f.motionDecay = MotionDecayFor(settings.motionDecay, dt);
    StageInputs in;
    in.hostTexture = f.hostTexture;
    in.allocatedWidth = f.inputHardwareWidth;
    in.allocatedHeight = f.inputHardwareHeight;
    in.renderScale = f.renderScale;
    in.renderWidth = f.renderWidth;
    in.renderHeight = f.renderHeight;
    in.edgeRequested = EdgeRequested(settings.scope, settings.edgeSmooth);
    in.revealRequested = RevealRequested(hasMotionControls, settings.motionMode, settings.motion);
    in.edgeFade = f.edgeFade;
    in.motionSens = settings.motionSens;
    in.motionDecay = f.motionDecay;
    if (stage.Prepare(runner, in)) f.frameInput = stage.Run(runner, in);
}

void FXBase::RunFieldPasses() {
    const FrameValues& f = frameValues;
    FieldInputs in;
    in.frameInput = f.frameInput;
    in.maxUVx = f.maxUVx;
    in.maxUVy = f.maxUVy;
    in.maskMode = f.maskMode;
    in.lumaKey = f.lumaKey;
    in.edgeSmooth = settings.edgeSmooth;
    in.edgeFade = f.edgeFade;
    in.motionSens = settings.motionSens;
    in.motionDecay = f.motionDecay;
    in.inertia = settings.inertia;
    in.bigOutput = f.bigOutput;
    in.viewportWidth = f.hostViewport[2];
    in.viewportHeight = f.hostViewport[3];
    in.hostTime = hostTime;
    fields.Run(runner, in);
}

MemoryFrame FXBase::MemoryInputs() const {
    const FrameValues& f = frameValues;
    MemoryFrame m;
    m.hostTime = hostTime;
    std::copy(std::begin(f.hostViewport), std::end(f.hostViewport), std::begin(m.hostViewport));
    m.renderWidth = f.renderWidth;
    m.renderHeight = f.renderHeight;
    m.frameInput = OrNeutral(f.frameInput);
    m.maskField = OrNeutral(fields.MaskField().Texture());
    m.motionField = hasMotionControls ? OrNeutral(fields.MotionField().Texture()) : 0;
    m.physField = OrNeutral(fields.PhysicsField().Texture());
    m.maxUVx = f.maxUVx;
    m.maxUVy = f.maxUVy;
    m.fieldTexelY = 1.0f / static_cast<float>(f.fieldHeight);
    m.beatClock = f.beatClock;
    m.delay = settings.hasDelay ? std::max(settings.delay, 0.0f) : -1.0f;
    return m;
}

OutputPath FXBase::ChooseOutputPath() {
    const FrameValues& f = frameValues;
    if (DebrisWanted(settings.material, settings.debris) && debris.Prepare(runner, f.renderWidth, f.renderHeight))
        return OutputPath::Debris;
    if (scaled.Prepare(f.renderScale, f.renderWidth, f.renderHeight)) return OutputPath::Scaled;
    return OutputPath::Host;
}

void FXBase::RunMainPass(OutputPath path) {
    const RenderTarget* offscreen = path == OutputPath::Scaled   ? &scaled.Target()->target
                                    : path == OutputPath::Debris ? debris.Capture()
                                                                 : nullptr;
    // `resolution` in the main program: the offscreen target's size, else the host's frame viewport.
    const ffgl::FFGLViewportStruct& view = FrameViewport();
    const NoiseLattice* noise = RunStudioNoise(offscreen ? Size{offscreen->Width(), offscreen->Height()}
                                                         : Size{AsInt(view.width), AsInt(view.height)});
    if (offscreen) {
        runner.Clear(passes::kMain, *offscreen);
        DrawMainProgram(PassTarget::Of(*offscreen), true, noise);
        return;
    }
    DrawMainProgram(PassTarget::Host(frameValues.hostViewport), false, noise);
}

const NoiseLattice* FXBase::RunStudioNoise(Size resolution) {
    if (!make3D || !(settings.studio3D > 0.001f)) return nullptr;
    lattice =
        NoiseLatticeFor(static_cast<float>(resolution.width), static_cast<float>(resolution.height), ShaderTime());
    return studioNoise.Run(runner, lattice) ? &lattice : nullptr;
}

DebrisStepInputs FXBase::DebrisInputs() const {
    DebrisStepInputs in;
    in.fieldTex = fields.MaskField().Texture();
    in.physTex = fields.PhysicsField().Texture();
    in.useMotion = hasMotionControls;
    in.motionTex = hasMotionControls ? fields.MotionField().Texture() : in.fieldTex;
    in.dt = fields.Step().analysisDt;
    in.amount = settings.debris;
    in.inertia = settings.inertia;
    in.collide = settings.collide;
    in.ground = settings.ground;
    in.row = DebrisMaterialRow(settings.material, autoMaterial);
    std::copy(std::begin(frameValues.hostViewport), std::end(frameValues.hostViewport), std::begin(in.hostViewport));
    return in;
}

}  // namespace quarn
