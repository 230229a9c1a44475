// The sampler object the passes read every texture through.
#pragma once

#include "gl/GLName.h"

namespace ffgl {

// A sampler object with linear filtering (nearest on request, which integer textures need to be
// complete), clamp-to-edge and no mipmaps. Bound to a unit it
// overrides the texture's own parameters, so a host texture left at GL_NEAREST, GL_REPEAT or a
// mipmap filter reads the same as our own targets, and the host's texture is never modified.
class Sampler {
public:
    bool Create(GLint filter = GL_LINEAR) {
        sampler = SamplerName::Make();
        if (!sampler) return false;
        const GLuint name = sampler.get();
        glSamplerParameteri(name, GL_TEXTURE_MIN_FILTER, filter);
        glSamplerParameteri(name, GL_TEXTURE_MAG_FILTER, filter);
        glSamplerParameteri(name, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glSamplerParameteri(name, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        return true;
    }
    void Release() { sampler.reset(); }
    GLuint Handle() const { return sampler.get(); }
    bool Exists() const { return static_cast<bool>(sampler); }

private:
    SamplerName sampler;
};

}  // namespace ffgl
