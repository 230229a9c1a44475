// The full-resolution stage of a frame: the alpha stabilisation of the host picture and, while the
// motion reveal is on, the reveal history, with the targets they need. It runs before the field
// passes, which then read the stabilised picture.
#include "ShaderSources.h"
#include "framework/FXBase.h"
#include "framework/passes/MaskField.h"
#include "framework/passes/Motion.h"

namespace quarn {

void FXBase::RunFullResolutionStage() {
    // Both factors use the previous frame's step: the step is updated later in the frame. The field
    // passes read them too, so they are refreshed whether or not the stage runs.
    const float dt = analysisStep.analysisDt;
    const float edgeSmooth = ValueOr(controls.edgeSmooth, 0.8f);
    edgeFade = EdgeFadeFor(edgeSmooth, dt);
    motionDecay = MotionDecayFor(ValueOr(controls.motionDecay, 0.92f), dt);

    const bool edgeRequested = EdgeRequested(ValueOr(controls.scope, 1.0f), edgeSmooth);
    const bool revealRequested =
        RevealRequested(hasMotionControls, ValueOr(controls.motionMode, 0.0f), ValueOr(controls.motion, 1.0f));
    FullStageState state{fullStageActive, revealActive, fullStab.WarmUp(), reveal.WarmUp()};
    const bool run = DecideFullStage(state, edgeRequested, revealRequested);
    fullStageActive = state.fullStageActive;
    revealActive = state.revealActive;
    fullStab.SetWarmUp(state.stabWarm);
    reveal.SetWarmUp(state.revealWarm);
    if (!run || !PrepareFullStabTargets()) return;

    const bool withReveal = revealRequested && PrepareReveal();
    RunFullStabilisation();
    if (withReveal) RunRevealHistory();
}

// The stabilised pair and the reveal history always share one size; a new size makes both again
// and restarts both warm-ups.
bool FXBase::PrepareFullStabTargets() {
    const FrameValues& f = frameValues;
    const Size size =
        FullStageSize(f.inputHardwareWidth, f.inputHardwareHeight, f.renderScale, f.renderWidth, f.renderHeight);
    if (size == fullSize && BothExist(fullStab)) return true;

    reveal = PingPong{};
    // Cleared, so that the previous-frame colour the pass falls back on under a transparent current
    // frame is never whatever a new texture holds.
    if (!CreatePair(fullStab, size.width, size.height, GL_RGBA8, &passes::kFullStab)) {
        // Skip the stage this frame; the empty size makes the next frame try again.
        fullStab = PingPong{};
        fullSize = Size{};
        return false;
    }
    fullSize = size;
    return true;
}

// The reveal program and targets are made on the first frame that needs them. A program that
// failed to build is not tried again until GL de-initialisation; targets that could not be made
// are tried again next frame.
bool FXBase::PrepareReveal() {
    if (!revealProgram.BuildOnce(shaders::framework_vs, shaders::reveal)) return false;
    if (BothExist(reveal)) return true;
    // A new history starts empty rather than from whatever a new texture holds.
    if (!CreatePair(reveal, fullSize.width, fullSize.height, GL_RGBA8, &passes::kReveal)) {
        reveal[0].Release();
        reveal[1].Release();
        return false;
    }
    return true;
}

void FXBase::RunFullStabilisation() {
    DrawFullStab(fullStabProgram, runner, frameValues.hostTexture, fullStab.Current().Texture(), fullStab.Next(),
                 1.0f - edgeFade, fullStab.WarmedUp());
    fullStab.Advance();
    frameValues.frameInput = fullStab.Current().Texture();
}

void FXBase::RunRevealHistory() {
    if (!BothExist(reveal)) return;
    RevealParams params;
    params.texelX = 1.0f / static_cast<float>(fullSize.width);
    params.texelY = 1.0f / static_cast<float>(fullSize.height);
    params.thr = RevealThreshold(ValueOr(controls.motionSens, 0.6f));
    params.decay = motionDecay;
    // The stabilisation has already advanced this frame: its warm-up is the value after the pass.
    params.warm = reveal.WarmedUp() && fullStab.WarmedUp();
    DrawRevealHistory(revealProgram, runner, fullStab.Current().Texture(), fullStab.Next().Texture(),
                      reveal.Current().Texture(), reveal.Next(), params);
    reveal.Advance();
}

}  // namespace quarn
