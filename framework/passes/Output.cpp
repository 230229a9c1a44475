/*
 * Draws the main picture at a reduced size and stretches it over the host viewport. Prepare
 * decides this for each frame, and Run belongs only to frames where it returned true.
 */
#include "framework/passes/Output.h"

#include "ShaderSources.h"

namespace quarn {

bool ScaledOutput::Prepare(float renderScale, int renderWidth, int renderHeight) {
    if (renderScale >= 0.999f) return false;
    // A program that fails to build stops here, before a target is acquired.
    return blitProgram.BuildOnce(shaders::framework_vs, shaders::blit) && target.Acquire(renderWidth, renderHeight);
}

void ScaledOutput::BuildAhead() {
    blitProgram.StartBuildOnce(shaders::framework_vs, shaders::blit);
}

void ScaledOutput::Run(PassRunner& runner, const GLint hostViewport[4]) {
    // Held can stay true at full scale, so it doesn't replace Prepare's answer.
    if (!target.Held()) return;
    runner.Draw(
        passes::kBlit, PassTarget::Host(hostViewport), blitProgram, {{samplers::src, 0, target.Target().Texture()}},
        [](ffgl::ShaderProgram&) {}, [] {});
}

void ScaledOutput::Release() {
    blitProgram.Release();
    target.Release();
}

ControlRows OutputControls() {
    return {WithPresence(OptionControl("Render_Scale", {"Auto", "Full", "75%", "50%"}, 0, &FrameSettings::renderScale),
                         &FrameSettings::hasRenderScale)};
}

}  // namespace quarn
