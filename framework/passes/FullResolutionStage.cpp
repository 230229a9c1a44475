// The full-resolution stage of a frame: the alpha stabilisation of the host picture and, while the
// motion reveal is on, the reveal history. It runs before the field passes, which then read the
// stabilised picture.
#include "ShaderSources.h"
#include "framework/FXBase.h"
#include "framework/passes/MaskField.h"
#include "framework/passes/Motion.h"

namespace quarn {

namespace {

// The reveal program and targets are made on the first frame that needs them. A program that
// failed to build is not tried again until GL de-initialisation; targets that could not be made
// are tried again next frame.
bool PrepareReveal(ffgl::ShaderProgram& program, bool& compileFailed, RenderTarget (&targets)[2], int& warm,
                   Size size) {
    if (!program.IsReady() && !compileFailed) compileFailed = !program.Build(shaders::framework_vs, shaders::reveal);
    if (!program.IsReady()) return false;
    if (targets[0].Exists() && targets[1].Exists()) return true;
    targets[0].Release();
    targets[1].Release();
    warm = 2;
    if (!targets[0].Create(size.width, size.height, GL_RGBA8) ||
        !targets[1].Create(size.width, size.height, GL_RGBA8)) {
        targets[0].Release();
        targets[1].Release();
        return false;
    }
    // A new history starts empty rather than from whatever a new texture holds.
    targets[0].Clear();
    targets[1].Clear();
    return true;
}

}  // namespace

void FXBase::RunFullResolutionStage() {
    // Both factors use the previous frame's step: the step is updated later in the frame. The field
    // passes read them too, so they are refreshed whether or not the stage runs.
    const float dt = analysisStep.analysisDt;
    const float edgeSmooth = ControlOr("Edge_Smooth", 0.8f);
    edgeFade = EdgeFadeFor(edgeSmooth, dt);
    motionDecay = MotionDecayFor(ControlOr("Motion_Decay", 0.92f), dt);

    const bool edgeRequested = EdgeRequested(ControlOr("Scope", 1.0f), edgeSmooth);
    const bool revealRequested =
        RevealRequested(hasMotionControls, ControlOr("Motion_Mode", 0.0f), ControlOr("Motion", 1.0f));
    FullStageState state{fullStageActive, revealActive, stabWarm, revealWarm};
    const bool run = DecideFullStage(state, edgeRequested, revealRequested);
    fullStageActive = state.fullStageActive;
    revealActive = state.revealActive;
    stabWarm = state.stabWarm;
    revealWarm = state.revealWarm;
    if (!run || !PrepareFullStabTargets()) return;

    const bool reveal =
        revealRequested && PrepareReveal(revealProgram, revealCompileFailed, revealTargets, revealWarm, fullSize);
    RunFullStabilisation();
    if (reveal) RunRevealHistory();
}

}  // namespace quarn
