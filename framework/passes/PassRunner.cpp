#include "framework/passes/PassRunner.h"

namespace quarn {

using diagnostics::PassSlot;

namespace {
constexpr int kSlotCount = static_cast<int>(PassSlot::Debris) + 1;
}

void PassRunner::StartFrame() {
    frameOpen = true;
    nextSlot = 0;
}

void PassRunner::FinishFrame() {
    if (!frameOpen) return;
    EnterSlot(PassSlot::Debris);
    frameOpen = false;
    diagnostics::EndFrameTimings();
}

// Starts every slot up to and including `slot` that has not started yet, in order. A pass whose
// slot is behind the running one is measured in the running one.
void PassRunner::EnterSlot(PassSlot slot) {
    if (!frameOpen) return;
    for (; nextSlot <= static_cast<int>(slot) && nextSlot < kSlotCount; ++nextSlot)
        diagnostics::BeginPassSlot(static_cast<PassSlot>(nextSlot));
}

void PassRunner::Bind(const PassName& pass, const PassTarget& target, ffgl::ShaderProgram& program,
                      PassSamplers samplers) {
    EnterSlot(pass.slot);
    lastPass = pass.name;
    if (target.host)
        bindings.BindHostFramebuffers();
    else
        bindings.BindFramebuffer(target.framebuffer);
    const GLint* vp = target.viewport;
    bindings.Viewport(vp[0], vp[1], vp[2], vp[3]);
    bindings.UseProgram(program.Handle());
    for (const PassSampler& s : samplers) {
        bindings.BindTexture(s.unit, s.texture, s.nearest ? nearestSampler.Handle() : sampler.Handle());
        program.SetInt(s.name, static_cast<int>(s.unit));
    }
}

void PassRunner::DrawQuad() {
    bindings.BindVertexArray(quad.VertexArray());
    glDrawArrays(GL_TRIANGLES, 0, ffgl::ScreenQuad::kVertexCount);
}

void PassRunner::Clear(const RenderTarget& target) {
    if (!target.Exists()) return;
    const bool ownCall = !bindings.Active();
    if (ownCall) bindings.Begin();
    bindings.BindFramebuffer(target.Framebuffer());
    bindings.Viewport(0, 0, target.Width(), target.Height());
    bindings.ClearTransparent();
    if (ownCall) bindings.End();
}

}  // namespace quarn
