#include "framework/passes/FullResolutionStage.h"

#include "ShaderSources.h"
#include "framework/passes/MaskField.h"
#include "framework/passes/Motion.h"

namespace quarn {

void FullResolutionStage::Build(std::vector<ffgl::ProgramRequest>& set, const std::string& vertex) {
    set.push_back({&fullStabProgram, vertex, shaders::full_stab});
}

bool FullResolutionStage::Prepare(PassRunner& runner, const StageInputs& in) {
    FullStageState state{fullStageActive, revealActive, fullStab.WarmUp(), reveal.WarmUp()};
    const bool run = DecideFullStage(state, in.edgeRequested, in.revealRequested);
    fullStageActive = state.fullStageActive;
    revealActive = state.revealActive;
    fullStab.SetWarmUp(state.stabWarm);
    reveal.SetWarmUp(state.revealWarm);
    if (!run) return false;

    const Size size =
        FullStageSize(in.allocatedWidth, in.allocatedHeight, in.renderScale, in.renderWidth, in.renderHeight);
    // Cleared when made again, so that the previous-frame colour the pass falls back on under a transparent
    // current frame is never whatever a new texture holds; the reveal history, at the old size, starts again.
    // Without the pair the stage is skipped this frame and tried again on the next.
    if (fullStab.Ensure(size.width, size.height, GL_RGBA8)) {
        reveal = PingPong{};
        revealChanges.Release();
        runner.Clear(passes::kFullStab, fullStab[0]);
        runner.Clear(passes::kFullStab, fullStab[1]);
    }
    if (!fullStab.Exists()) {
        reveal = PingPong{};
        revealChanges.Release();
        return false;
    }
    return true;
}

void FullResolutionStage::BuildAhead() {
    revealChangesProgram.StartBuildOnce(shaders::framework_vs, shaders::reveal_changes);
    revealProgram.StartBuildOnce(shaders::framework_vs, shaders::reveal);
}

// The reveal program and targets are made on the first frame that needs them. A program that
// failed to build is not tried again until GL de-initialisation; targets that could not be made
// are tried again next frame.
bool FullResolutionStage::PrepareReveal(PassRunner& runner) {
    const bool changesBuilt = revealChangesProgram.BuildOnce(shaders::framework_vs, shaders::reveal_changes);
    if (!revealProgram.BuildOnce(shaders::framework_vs, shaders::reveal) || !changesBuilt) return false;
    if (reveal.Exists() && revealChanges.Exists()) return true;
    const Size size = StageSize();
    // A new history starts empty rather than from whatever a new texture holds.
    if (!reveal.Ensure(size.width, size.height, GL_RGBA8)) return false;
    if (!revealChanges.Ensure(size.width, size.height, GL_R8)) {
        reveal = PingPong{};
        return false;
    }
    runner.Clear(passes::kReveal, reveal[0]);
    runner.Clear(passes::kReveal, reveal[1]);
    return true;
}

GLuint FullResolutionStage::Run(PassRunner& runner, const StageInputs& in) {
    const bool withReveal = in.revealRequested && PrepareReveal(runner);
    DrawFullStab(fullStabProgram, runner, in.hostTexture, fullStab.Current().Texture(), fullStab.Next(),
                 1.0f - in.edgeFade, fullStab.WarmedUp());
    fullStab.Advance();
    if (withReveal) {
        const Size size = StageSize();
        RevealParams params;
        params.texelX = 1.0f / static_cast<float>(size.width);
        params.texelY = 1.0f / static_cast<float>(size.height);
        params.thr = RevealThreshold(in.motionSens);
        params.decay = in.motionDecay;
        // The stabilisation has already advanced this frame: its warm-up is the value after the pass.
        params.warm = reveal.WarmedUp() && fullStab.WarmedUp();
        DrawRevealHistory({revealChangesProgram, revealProgram}, runner, fullStab.Current().Texture(),
                          fullStab.Next().Texture(), reveal.Current().Texture(), revealChanges, reveal.Next(), params);
        reveal.Advance();
    }
    return fullStab.Current().Texture();
}

void FullResolutionStage::Release() {
    fullStabProgram.Release();
    revealChangesProgram.Release();
    revealProgram.Release();
    fullStab = PingPong{};
    reveal = PingPong{};
    revealChanges.Release();
    fullStageActive = false;
    revealActive = false;
}

}  // namespace quarn
