// Render scale output: the pooled scaled target the main pass draws into, and the blit that
// brings it to the host's viewport.
#include "ShaderSources.h"
#include "framework/FXBase.h"
#include "framework/passes/PassUtil.h"

namespace quarn {

bool FXBase::PrepareScaledTarget() {
    if (!blitProgram.IsReady() && !blitCompileFailed)
        blitCompileFailed = !blitProgram.Build(shaders::framework_vs, shaders::blit);
    const FrameValues& f = frameValues;
    if (blitProgram.IsReady() && AcquireSharedTarget(scaledTarget, f.renderWidth, f.renderHeight)) {
        scaledSize = Size{f.renderWidth, f.renderHeight};
        return true;
    }
    scaledSize = Size{};
    return false;
}

void FXBase::RunBlit() {
    if (!scaledTarget) return;
    const GLint* vp = frameValues.hostViewport;
    glViewport(vp[0], vp[1], vp[2], vp[3]);
    ffgl::ScopedShaderBinding binding(blitProgram.Handle());
    ScopedSamplers samplers(blitProgram, {{"src", 0, scaledTarget->target.Texture()}});
    quad.Draw();
}

}  // namespace quarn
