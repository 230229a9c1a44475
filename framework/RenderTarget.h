// A framebuffer with one 2D colour texture: linear filtering, clamp-to-edge, no mipmaps.
// A size of 0 x 0 means "not allocated". Move-only and owning: released explicitly at GL
// de-initialisation with the context current, and otherwise on destruction and move-assignment.
#pragma once

#include <utility>

#include "ffgl/GL.h"

namespace quarn {

class RenderTarget {
public:
    RenderTarget() = default;
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;
    RenderTarget(RenderTarget&& other) noexcept { *this = std::move(other); }
    // Releases what this target held, then takes over `other`'s objects.
    RenderTarget& operator=(RenderTarget&& other) noexcept;
    ~RenderTarget() { Release(); }

    // Fails without touching anything when the target already exists.
    bool Create(int width, int height, GLenum internalFormat);
    // Deletes both objects when the context that made them is current; otherwise only forgets the
    // names (see ffgl::ContextIsCurrent).
    void Release();
    // Clears to transparent black; keeps the caller's framebuffer bindings and viewport. Passes
    // inside a frame clear through the pass runner instead, which queries nothing.
    void Clear() const;

    GLuint Framebuffer() const { return framebuffer; }
    GLuint Texture() const { return texture; }
    int Width() const { return width; }
    int Height() const { return height; }
    GLenum Format() const { return internalFormat; }
    bool Exists() const { return framebuffer != 0; }

private:
    int width = 0;
    int height = 0;
    GLenum internalFormat = GL_RGBA8;
    GLuint framebuffer = 0;
    GLuint texture = 0;
    const void* context = nullptr;
};

// Number of GL objects created by render targets in this process; lets tests see allocations.
int RenderTargetCreateCount();

}  // namespace quarn
