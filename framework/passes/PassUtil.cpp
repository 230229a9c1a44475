/*
 * Binds textures to their units for an object's lifetime, then restores the earlier 2D bindings
 * and active unit.
 */
#include "framework/passes/PassUtil.h"

namespace quarn {

ScopedSamplers::ScopedSamplers(ffgl::ShaderProgram& program, const PassSampler* samplers, int samplerCount)
    : previousActive(ffgl::GetInteger(GL_ACTIVE_TEXTURE)) {
    for (int i = 0; i < samplerCount; ++i) {
        const PassSampler& sampler = samplers[i];
        // Samplers beyond kMaxSamplers are left unbound.
        if (count == kMaxSamplers) break;
        glActiveTexture(GL_TEXTURE0 + sampler.unit);
        units[count] = sampler.unit;
        previous[count] = ffgl::GetInteger(GL_TEXTURE_BINDING_2D);
        ++count;
        glBindTexture(GL_TEXTURE_2D, sampler.texture);
        program.SetInt(sampler.name, static_cast<int>(sampler.unit));
    }
}

ScopedSamplers::~ScopedSamplers() {
    // Reverse order matters if a unit was listed twice: its first saved binding is the original
    // one and must land last.
    for (int i = count - 1; i >= 0; --i) {
        glActiveTexture(GL_TEXTURE0 + units[i]);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous[i]));
    }
    glActiveTexture(static_cast<GLenum>(previousActive));
}

}  // namespace quarn
