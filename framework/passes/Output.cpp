// Render scale output: the pooled scaled target the main pass draws into, and the blit that
// brings it to the host's viewport.
#include "ShaderSources.h"
#include "framework/FXBase.h"
#include "framework/passes/PassUtil.h"

namespace quarn {

// At full scale nothing is prepared and no blit runs; the pool reference is kept for a return to a
// lower scale and given back at GL de-initialisation.
bool FXBase::PrepareScaledTarget() {
    if (frameValues.renderScale >= 0.999f) return false;
    const FrameValues& f = frameValues;
    if (blitProgram.BuildOnce(shaders::framework_vs, shaders::blit) &&
        scaledTarget.Acquire(f.renderWidth, f.renderHeight)) {
        scaledSize = Size{f.renderWidth, f.renderHeight};
        return true;
    }
    scaledSize = Size{};
    return false;
}

void FXBase::RunBlit() {
    if (!scaledTarget.Held()) return;
    runner.Draw(
        passes::kBlit, PassTarget::Host(frameValues.hostViewport), blitProgram,
        {{"src", 0, scaledTarget.Target().Texture()}}, [](ffgl::ShaderProgram&) {}, [] {});
}

}  // namespace quarn
