// A framebuffer with one 2D colour texture: linear filtering, clamp-to-edge, no mipmaps.
// A size of 0 x 0 means "not allocated". Move-only, released explicitly with the context current.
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
    RenderTarget& operator=(RenderTarget&& other) noexcept;
    ~RenderTarget() = default;

    // Fails without touching anything when the target already exists.
    bool Create(int width, int height, GLenum internalFormat);
    void Release();
    // Forgets the names without deleting them: they belong to a context that no longer exists, and the same
    // numbers may already name someone else's objects in the current one.
    void Abandon() { *this = RenderTarget(); }
    // Clears to transparent black; keeps the caller's framebuffer bindings and viewport.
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
};

// Number of GL objects created by render targets in this process; lets tests see allocations.
int RenderTargetCreateCount();

}  // namespace quarn
