// The pass runner: every draw of a frame goes through it, by name. It binds through the frame's
// record of GL state (ffgl::FrameBindings), so no pass queries GL, reads every texture through
// its own sampler object, and starts the timing group of each named pass in frame order.
#pragma once

#include <initializer_list>

#include "framework/passes/PassTable.h"
#include "gl/FrameBindings.h"
#include "gl/GLObjects.h"
#include "gl/Program.h"
#include "gl/RenderTarget.h"
#include "gl/ScreenQuad.h"

namespace quarn {

struct PassSampler {
    const char* name;      // sampler uniform
    GLuint unit;           // fixed texture unit, below ffgl::FrameBindings::kUnits
    GLuint texture;        // GL_TEXTURE_2D name
    bool nearest = false;  // read without filtering (integer textures)
};

// The samplers of one pass: a braced list at the call, or an array whose length is known only at
// run time (passes whose inputs exist only in some frames).
class PassSamplers {
public:
    // Used only for the length of the call the braced list is written in, which keeps the list alive.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winit-list-lifetime"
#endif
    PassSamplers(std::initializer_list<PassSampler> list) : first(list.begin()), count(list.size()) {}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    PassSamplers(const PassSampler* samplers, int n) : first(samplers), count(n > 0 ? static_cast<size_t>(n) : 0) {}
    const PassSampler* begin() const {
        return first;
    }
    const PassSampler* end() const {
        return first + count;
    }

private:
    const PassSampler* first;
    size_t count;
};

// Where a pass draws: a framebuffer and the viewport on it.
struct PassTarget {
    GLuint framebuffer = 0;
    GLint viewport[4] = {0, 0, 0, 0};
    bool host = false;        // the host's own framebuffers
    GLuint attached[2] = {};  // our textures the framebuffer draws into (none for the host's)

    static PassTarget Of(const RenderTarget& target) {
        return PassTarget{target.Framebuffer(), {0, 0, target.Width(), target.Height()}, false, {target.Texture(), 0}};
    }
    static PassTarget Of(const TargetPair& pair) {
        return PassTarget{
            pair.Framebuffer(), {0, 0, pair.Width(), pair.Height()}, false, {pair.Texture(0), pair.Texture(1)}};
    }
    static PassTarget Host(const GLint* viewport) {
        return PassTarget{0, {viewport[0], viewport[1], viewport[2], viewport[3]}, true};
    }
};

// Builds with QUARN_GL_CHECKS (debug and test builds) check before every draw that no texture a pass samples
// is attached to the framebuffer it draws into: a feedback loop that one driver tolerates and another turns
// into garbage. The check reads only the runner's own record. A fault goes to the handler, which by default
// prints the pass and the texture and aborts; a test installs its own to see the fault.
#if defined(QUARN_GL_CHECKS)
inline constexpr bool kFeedbackLoopChecks = true;
#else
inline constexpr bool kFeedbackLoopChecks = false;
#endif
using FeedbackLoopHandler = void (*)(const char* pass, GLuint texture, GLuint framebuffer);
// Returns the handler in place before; null restores the default.
FeedbackLoopHandler SetFeedbackLoopHandler(FeedbackLoopHandler handler);

class PassRunner {
public:
    PassRunner(ffgl::FrameBindings& bindings, const ffgl::ScreenQuad& quad) : bindings(bindings), quad(quad) {}
    PassRunner(const PassRunner&) = delete;
    PassRunner& operator=(const PassRunner&) = delete;

    // The sampler objects; made at GL initialisation, released at de-initialisation. Also notes whether the
    // host's context is a debug context, where each pass is drawn inside a debug group of its name so a
    // debugger or the host's own message callback sees which pass a message came from.
    bool Initialise();
    void Release() {
        sampler.Release();
        nearestSampler.Release();
    }

    // The timed part of a frame: passes drawn between these start their groups in order; a group
    // whose passes are all skipped is not started and measures nothing.
    void StartFrame();
    void FinishFrame();

    // One pass. `setUniforms(program)` runs with the program and textures bound, `afterDraw()`
    // right after the draw. Outside a drawing call the pass opens and closes one of its own.
    template <typename SetUniforms, typename AfterDraw>
    void Draw(const PassName& pass, const PassTarget& target, ffgl::ShaderProgram& program, PassSamplers samplers,
              SetUniforms&& setUniforms, AfterDraw&& afterDraw) {
        if (!program.IsReady() || !quad.IsReady()) return;
        const bool ownCall = !bindings.Active();
        if (ownCall) bindings.Begin();
        if (debugGroups) PushGroup(pass);
        Bind(pass, target, program, samplers);
        setUniforms(program);
        DrawQuad();
        afterDraw();
        if (debugGroups) PopGroup();
        if (ownCall) bindings.End();
    }

    // Clears `target` to (0, 0, 0, 0), timed in the group of `pass`, the pass the clear belongs to.
    void Clear(const PassName& pass, const RenderTarget& target);

    ffgl::FrameBindings& Bindings() { return bindings; }
    // The pass being drawn or last drawn, for diagnostics; null before the first.
    const char* LastPass() const { return lastPass; }

private:
    void Bind(const PassName& pass, const PassTarget& target, ffgl::ShaderProgram& program, PassSamplers samplers);
    void EnterGroup(PassGroup group);
    void DrawQuad();
    void PushGroup(const PassName& pass);
    void PopGroup();

    ffgl::FrameBindings& bindings;
    const ffgl::ScreenQuad& quad;
    ffgl::Sampler sampler;
    ffgl::Sampler nearestSampler;
    bool frameOpen = false;
    int nextGroup = 0;  // the first group not yet started this frame
    const char* lastPass = nullptr;
    bool debugGroups = false;
};

}  // namespace quarn
