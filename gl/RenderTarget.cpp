/*
 * Allocates, clears and frees the framebuffers that draws go into. A RenderTarget makes its own
 * texture and attaches it; a TargetPair makes only a framebuffer and attaches the textures of two
 * targets, which must therefore exist first. Both take the framebuffer's presence to mean
 * "exists", are left at 0 x 0 when a new framebuffer proves incomplete, and add to one shared
 * count.
 */
#include "gl/RenderTarget.h"

#include <utility>

#include "gl/ScopedBindings.h"

namespace quarn {
namespace {
// Goes up once per framebuffer made by either class, before its completeness is checked, so a
// refused one counts too; releasing does not lower it.
int createCount = 0;
}

RenderTarget& RenderTarget::operator=(RenderTarget&& other) noexcept {
    if (this != &other) {
        width = std::exchange(other.width, 0);
        height = std::exchange(other.height, 0);
        // `other` keeps its format: Ensure() tests Exists() first, so an emptied target is made
        // again whatever its format says.
        internalFormat = other.internalFormat;
        framebuffer = std::move(other.framebuffer);
        texture = std::move(other.texture);
    }
    return *this;
}

bool RenderTarget::Create(int w, int h, GLenum format) {
    if (framebuffer) return false;
    // Sizes the driver cannot allocate fail here instead of leaving a GL error for the host to find.
    if (w <= 0 || h <= 0 || w > ffgl::GetInteger(GL_MAX_TEXTURE_SIZE) || h > ffgl::GetInteger(GL_MAX_TEXTURE_SIZE))
        return false;
    width = w;
    height = h;
    internalFormat = format;
    framebuffer = ffgl::FramebufferName::Make();
    if (!framebuffer) {
        Release();
        return false;
    }
    ++createCount;
    texture = ffgl::TextureName::Make();
    {
        ffgl::Scoped2DTextureBinding binding(texture.get());
        // With a host's pixel-unpack buffer bound, the null data pointer would read from that buffer.
        ffgl::ScopedBufferBinding unpack(GL_PIXEL_UNPACK_BUFFER, GL_PIXEL_UNPACK_BUFFER_BINDING, 0);
        // An integer texture is complete only without filtering.
        const bool integer = format == GL_RGBA32UI;
        // The upload type must suit the format even with no data: GL_RGBA8 takes bytes,
        // GL_RGBA32UI takes unsigned ints with GL_RGBA_INTEGER, and any other, such as GL_RGBA16F,
        // takes floats with GL_RGBA.
        const GLenum type = format == GL_RGBA8 ? GL_UNSIGNED_BYTE : integer ? GL_UNSIGNED_INT : GL_FLOAT;
        const GLint filter = integer ? GL_NEAREST : GL_LINEAR;
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), w, h, 0, integer ? GL_RGBA_INTEGER : GL_RGBA, type,
                     nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        // The default minifying filter expects mipmaps; with level 0 alone the texture would be
        // incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    GLenum status = GL_FRAMEBUFFER_UNSUPPORTED;
    {
        ffgl::ScopedFBOBinding binding(framebuffer.get());
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.get(), 0);
        status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    }
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        Release();
        return false;
    }
    return true;
}

bool RenderTarget::Ensure(int w, int h, GLenum format) {
    if (Exists() && width == w && height == h && internalFormat == format) return false;
    // Create() refuses a target that exists, so the old objects go first. A failure leaves no
    // framebuffer, so the next call tries again even at the same size.
    Release();
    return Create(w, h, format);
}

void RenderTarget::Release() {
    framebuffer.reset();
    texture.reset();
    width = 0;
    height = 0;
}

void RenderTarget::Abandon() {
    // release() gives up the name undeleted, unlike the reset() in Release().
    framebuffer.release();
    texture.release();
    width = 0;
    height = 0;
}

void RenderTarget::Clear() const {
    if (!framebuffer) return;
    ffgl::ScopedFBOBinding binding(framebuffer.get());
    ffgl::ScopedViewport viewport;
    glViewport(0, 0, width, height);
    // The clear colour is context state with no scoped helper, so it is saved and put back by
    // hand.
    GLfloat previous[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, previous);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(previous[0], previous[1], previous[2], previous[3]);
}

TargetPair& TargetPair::operator=(TargetPair&& other) noexcept {
    if (this != &other) {
        width = std::exchange(other.width, 0);
        height = std::exchange(other.height, 0);
        framebuffer = std::move(other.framebuffer);
        textures[0] = std::exchange(other.textures[0], 0);
        textures[1] = std::exchange(other.textures[1], 0);
    }
    return *this;
}

bool TargetPair::Create(const RenderTarget& first, const RenderTarget& second) {
    if (framebuffer || !first.Exists() || !second.Exists()) return false;
    if (first.Width() != second.Width() || first.Height() != second.Height()) return false;
    framebuffer = ffgl::FramebufferName::Make();
    if (!framebuffer) return false;
    ++createCount;
    GLenum status = GL_FRAMEBUFFER_UNSUPPORTED;
    {
        ffgl::ScopedFBOBinding binding(framebuffer.get());
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, first.Texture(), 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, second.Texture(), 0);
        // The draw buffers belong to the framebuffer object, so they are set once here.
        const GLenum buffers[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
        glDrawBuffers(2, buffers);
        status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    }
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        Release();
        return false;
    }
    width = first.Width();
    height = first.Height();
    // Plain copies of the names, taken only once the framebuffer is complete. They do not follow a
    // target that is later remade, so the pair must then be released and created again.
    textures[0] = first.Texture();
    textures[1] = second.Texture();
    return true;
}

void TargetPair::Release() {
    framebuffer.reset();
    textures[0] = textures[1] = 0;
    width = 0;
    height = 0;
}

int RenderTargetCreateCount() {
    return createCount;
}

}  // namespace quarn
