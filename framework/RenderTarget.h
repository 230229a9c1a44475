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

// One framebuffer drawing into the textures of two targets of the same size at once, as colour
// attachments 0 and 1, so a pass that computes both from the same reads draws once. Owns only the
// framebuffer: the targets keep their textures and must outlive it. Move-only, released explicitly.
class TargetPair {
public:
    TargetPair() = default;
    TargetPair(const TargetPair&) = delete;
    TargetPair& operator=(const TargetPair&) = delete;
    TargetPair(TargetPair&& other) noexcept { *this = std::move(other); }
    TargetPair& operator=(TargetPair&& other) noexcept;
    ~TargetPair() = default;

    // Fails, leaving nothing behind, when either target is missing, the sizes differ or the driver
    // refuses the combination.
    bool Create(const RenderTarget& first, const RenderTarget& second);
    void Release();

    GLuint Framebuffer() const { return framebuffer; }
    int Width() const { return width; }
    int Height() const { return height; }
    bool Exists() const { return framebuffer != 0; }

private:
    int width = 0;
    int height = 0;
    GLuint framebuffer = 0;
};

// Number of GL objects created by render targets in this process; lets tests see allocations.
int RenderTargetCreateCount();

}  // namespace quarn
