#include "framework/passes/PassRunner.h"

#include <cstdio>
#include <cstdlib>

namespace quarn {

namespace {

void AbortOnFeedbackLoop(const char* pass, GLuint texture, GLuint framebuffer) {
    std::fprintf(stderr, "pass \"%s\" samples texture %u, which framebuffer %u draws into (a feedback loop)\n", pass,
                 texture, framebuffer);
    std::abort();
}

FeedbackLoopHandler feedbackLoopHandler = AbortOnFeedbackLoop;

#if defined(QUARN_GL_CHECKS)
void CheckFeedbackLoop(const PassName& pass, const PassTarget& target, PassSamplers samplers) {
    for (const PassSampler& s : samplers)
        for (GLuint attached : target.attached)
            if (attached != 0 && s.texture == attached) feedbackLoopHandler(pass.name, s.texture, target.framebuffer);
}
#endif
}  // namespace

FeedbackLoopHandler SetFeedbackLoopHandler(FeedbackLoopHandler handler) {
    const FeedbackLoopHandler previous = feedbackLoopHandler;
    feedbackLoopHandler = handler ? handler : AbortOnFeedbackLoop;
    return previous;
}

bool PassRunner::Initialise() {
    // One query at GL initialisation. NOTE: only a debug context, so hosts' release contexts pay nothing.
    debugGroups = false;
    if (GLAD_GL_KHR_debug && glPushDebugGroup && glPopDebugGroup) {
        GLint flags = 0;
        glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
        debugGroups = (flags & GL_CONTEXT_FLAG_DEBUG_BIT) != 0;
    }
    return sampler.Create() && nearestSampler.Create(GL_NEAREST);
}

void PassRunner::PushGroup(const PassName& pass) {
    glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 0, -1, pass.name);
}

void PassRunner::PopGroup() {
    glPopDebugGroup();
}

void PassRunner::StartFrame() {
    frameOpen = true;
    nextGroup = 0;
    diagnostics::StartFrameTimings(kPassGroups);
}

void PassRunner::FinishFrame() {
    if (!frameOpen) return;
    frameOpen = false;
    diagnostics::EndFrameTimings();
}

// Starts the group of a pass about to run, unless it or a later one has started. A pass whose group
// is behind the running one is measured in the running one; a group without a pass never starts,
// so it measures nothing rather than whatever the driver reports for an empty query.
void PassRunner::EnterGroup(PassGroup group) {
    if (!frameOpen || static_cast<int>(group) < nextGroup) return;
    diagnostics::BeginPassGroup(static_cast<int>(group));
    nextGroup = static_cast<int>(group) + 1;
}

void PassRunner::Bind(const PassName& pass, const PassTarget& target, ffgl::ShaderProgram& program,
                      PassSamplers samplers) {
    EnterGroup(pass.group);
    lastPass = pass.name;
#if defined(QUARN_GL_CHECKS)
    CheckFeedbackLoop(pass, target, samplers);
#endif
    if (target.host)
        bindings.BindHostFramebuffers();
    else
        bindings.BindFramebuffer(target.framebuffer);
    const GLint* vp = target.viewport;
    bindings.Viewport(vp[0], vp[1], vp[2], vp[3]);
    bindings.UseProgram(program.Handle());
    for (const PassSampler& s : samplers) {
        bindings.BindTexture(s.unit, s.texture, s.nearest ? nearestSampler.Handle() : sampler.Handle());
        program.SetSamplerUnit(s.name, static_cast<int>(s.unit));
    }
}

void PassRunner::DrawQuad() {
    bindings.BindVertexArray(quad.VertexArray());
    glDrawArrays(GL_TRIANGLES, 0, ffgl::ScreenQuad::kVertexCount);
}

void PassRunner::Clear(const PassName& pass, const RenderTarget& target) {
    if (!target.Exists()) return;
    EnterGroup(pass.group);
    const bool ownCall = !bindings.Active();
    if (ownCall) bindings.Begin();
    bindings.BindFramebuffer(target.Framebuffer());
    bindings.Viewport(0, 0, target.Width(), target.Height());
    if (target.Format() == GL_RGBA32UI) {
        // glClear leaves an integer buffer undefined; this clear touches no clear-colour state either.
        const GLuint zero[4] = {0, 0, 0, 0};
        glClearBufferuiv(GL_COLOR, 0, zero);
    } else {
        bindings.ClearTransparent();
    }
    if (ownCall) bindings.End();
}

}  // namespace quarn
