// A framebuffer with one 2D colour texture: linear filtering (nearest for GL_RGBA32UI, the one
// integer format), clamp-to-edge, no mipmaps.
// A size of 0 x 0 means "not allocated". Move-only and owning: released explicitly at GL
// de-initialisation with the context current, and otherwise on destruction and move-assignment.
#pragma once

#include "gl/GLName.h"

namespace quarn {

class RenderTarget {
public:
    RenderTarget() = default;
    RenderTarget(RenderTarget&& other) noexcept { *this = std::move(other); }
    // Releases what this target held, then takes over `other`'s objects.
    RenderTarget& operator=(RenderTarget&& other) noexcept;

    // Fails without touching anything when the target already exists.
    bool Create(int width, int height, GLenum internalFormat);
    // The one way a target follows a size: nothing happens while it exists at that size and format;
    // otherwise it is released and made again. True when it was made again (its texels are undefined
    // until drawn or cleared); false when it was kept or could not be made (then it does not exist).
    bool Ensure(int width, int height, GLenum internalFormat);
    // Deletes both objects when the context that made them is current; otherwise only forgets the
    // names (see ffgl::GLName).
    void Release();
    // Forgets the names without deleting them: they belong to a context that no longer exists under this
    // context's key, and the same numbers may already name someone else's objects in the current one.
    void Abandon();
    // Clears to transparent black; keeps the caller's framebuffer bindings and viewport. Passes
    // inside a frame clear through the pass runner instead, which queries nothing.
    void Clear() const;

    GLuint Framebuffer() const { return framebuffer.get(); }
    GLuint Texture() const { return texture.get(); }
    int Width() const { return width; }
    int Height() const { return height; }
    GLenum Format() const { return internalFormat; }
    bool Exists() const { return static_cast<bool>(framebuffer); }

private:
    int width = 0;
    int height = 0;
    GLenum internalFormat = GL_RGBA8;
    ffgl::FramebufferName framebuffer;
    ffgl::TextureName texture;
};

// One framebuffer drawing into the textures of two targets of the same size at once, as colour
// attachments 0 and 1, so a pass that computes both from the same reads draws once. Owns only the
// framebuffer: the targets keep their textures. Move-only and owning, like RenderTarget.
class TargetPair {
public:
    TargetPair() = default;
    TargetPair(TargetPair&& other) noexcept { *this = std::move(other); }
    // Releases what this pair held, then takes over `other`'s framebuffer.
    TargetPair& operator=(TargetPair&& other) noexcept;

    // Fails, leaving nothing behind, when either target is missing, the sizes differ or the driver
    // refuses the combination.
    bool Create(const RenderTarget& first, const RenderTarget& second);
    // Deletes the framebuffer when the context that made it is current; otherwise forgets the name.
    void Release();

    GLuint Framebuffer() const { return framebuffer.get(); }
    // The texture on colour attachment 0 or 1 (the targets'), for the pass runner's feedback-loop check.
    GLuint Texture(int attachment) const { return textures[attachment]; }
    int Width() const { return width; }
    int Height() const { return height; }
    bool Exists() const { return static_cast<bool>(framebuffer); }

private:
    int width = 0;
    int height = 0;
    ffgl::FramebufferName framebuffer;
    GLuint textures[2] = {0, 0};  // the targets' own, not owned here
};

// Number of GL objects created by render targets in this process; lets tests see allocations.
int RenderTargetCreateCount();

}  // namespace quarn
