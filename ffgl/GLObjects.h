// What the owning GL handles share: the check that the context which made an object is current,
// and the sampler object the passes read every texture through.
#pragma once

#include <utility>

#include "ffgl/GL.h"
#include "platform/Platform.h"

namespace ffgl {

// GL names belong to the context that made them. Hosts may destroy an instance with no context
// current (after a failed initialisation) or with another one current; a handle then forgets its
// names instead of deleting: a call without a context fails, and in another context the same
// number can name someone else's object.
inline bool ContextIsCurrent(const void* context) {
    return context != nullptr && platform::CurrentGLContextKey() == context;
}

// A sampler object with linear filtering (nearest on request, which integer textures need to be
// complete), clamp-to-edge and no mipmaps. Bound to a unit it
// overrides the texture's own parameters, so a host texture left at GL_NEAREST, GL_REPEAT or a
// mipmap filter reads the same as our own targets, and the host's texture is never modified.
class Sampler {
public:
    Sampler() = default;
    Sampler(const Sampler&) = delete;
    Sampler& operator=(const Sampler&) = delete;
    Sampler(Sampler&& other) noexcept
        : sampler(std::exchange(other.sampler, 0)), context(std::exchange(other.context, nullptr)) {}
    Sampler& operator=(Sampler&& other) noexcept {
        if (this != &other) {
            Release();
            sampler = std::exchange(other.sampler, 0);
            context = std::exchange(other.context, nullptr);
        }
        return *this;
    }
    ~Sampler() { Release(); }

    bool Create(GLint filter = GL_LINEAR) {
        Release();
        glGenSamplers(1, &sampler);
        if (sampler == 0) return false;
        context = platform::CurrentGLContextKey();
        glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, filter);
        glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, filter);
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        return true;
    }
    void Release() {
        if (sampler != 0 && ContextIsCurrent(context)) glDeleteSamplers(1, &sampler);
        sampler = 0;
        context = nullptr;
    }
    GLuint Handle() const { return sampler; }
    bool Exists() const { return sampler != 0; }

private:
    GLuint sampler = 0;
    const void* context = nullptr;
};

}  // namespace ffgl
