// The one shape of every offscreen pass: bind the target in a framebuffer scope, set the viewport
// to it, bind the program, bind samplers to fixed units, set uniforms, draw the quad once, and
// leave everything as it was, in reverse order.
#pragma once

#include <initializer_list>

#include "ffgl/Program.h"
#include "ffgl/ScopedBindings.h"
#include "ffgl/ScreenQuad.h"
#include "framework/RenderTarget.h"

namespace quarn {

struct PassSampler {
    const char* name;  // sampler uniform
    GLuint unit;       // fixed texture unit
    GLuint texture;    // GL_TEXTURE_2D name
};

// Binds samplers for the length of a scope and binds back each unit's previous texture and the
// previously active unit on exit.
class ScopedSamplers {
public:
    ScopedSamplers(ffgl::ShaderProgram& program, std::initializer_list<PassSampler> samplers)
        : ScopedSamplers(program, samplers.begin(), static_cast<int>(samplers.size())) {}
    ScopedSamplers(ffgl::ShaderProgram& program, const PassSampler* samplers, int samplerCount);
    ~ScopedSamplers();
    ScopedSamplers(const ScopedSamplers&) = delete;
    ScopedSamplers& operator=(const ScopedSamplers&) = delete;

private:
    static constexpr int kMaxSamplers = 16;
    GLuint units[kMaxSamplers] = {};
    GLint previous[kMaxSamplers] = {};
    int count = 0;
    GLint previousActive = GL_TEXTURE0;
};

// Draws `program` over the whole of `target`. `setUniforms(program)` sets the non-sampler
// uniforms with the program bound.
template <typename SetUniforms>
void DrawPass(const RenderTarget& target, ffgl::ShaderProgram& program, const ffgl::ScreenQuad& quad,
              std::initializer_list<PassSampler> samplers, SetUniforms&& setUniforms) {
    if (!target.Exists() || !program.IsReady()) return;
    ffgl::ScopedFBOBinding fbo(target.Framebuffer());
    glViewport(0, 0, target.Width(), target.Height());
    ffgl::ScopedShaderBinding shader(program.Handle());
    ScopedSamplers bound(program, samplers);
    setUniforms(program);
    quad.Draw();
}

}  // namespace quarn
