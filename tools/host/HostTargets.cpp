/*
 * Owns the GL objects on both sides of a rendered frame: a framebuffer with one colour texture
 * that can be cleared and read back, and a texture filled from a picture. Pictures are top-down
 * while GL rows run bottom-up, so rows are flipped on the way in and on the way out. Helper calls
 * run under SaveBindings, which puts the caller's bindings back at the end of the scope. All of it
 * needs a current context with its functions loaded.
 */
#include "HostTargets.h"

#include <glad/gl.h>

#include <algorithm>

namespace host {

namespace {

// The host's own calls must not disturb the state it hands to the plugin: keep bindings around them.
class SaveBindings {
public:
    SaveBindings() {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture_);
        glGetIntegerv(GL_PACK_ALIGNMENT, &pack_);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack_);
    }
    ~SaveBindings() {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw_));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_));
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture_));
        glPixelStorei(GL_PACK_ALIGNMENT, pack_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, unpack_);
    }
    SaveBindings(const SaveBindings&) = delete;
    SaveBindings& operator=(const SaveBindings&) = delete;

private:
    GLint draw_ = 0, read_ = 0, texture_ = 0, pack_ = 4, unpack_ = 4;
};

// Leaves the new texture bound, so callers hold a SaveBindings around it. Null pixels allocate
// storage without filling it.
GLuint NewTexture(int width, int height, const void* pixels) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The default minifying filter expects mipmaps; with only level 0 present the texture would be
    // incomplete and sample as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    return texture;
}

}  // namespace

bool HostFramebuffer::Create(int width, int height, std::string& error) {
    Release();
    if (width <= 0 || height <= 0) {
        error = "framebuffer size must be positive";
        return false;
    }
    {
        // This scope must close before the final bind below, or its destructor would undo that
        // bind.
        SaveBindings keep;
        glGenFramebuffers(1, &spare_);
        glGenFramebuffers(1, &framebuffer_);
        texture_ = NewTexture(width, height, nullptr);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            error = "host framebuffer incomplete";
        }
    }
    if (!error.empty()) {
        Release();
        return false;
    }
    width_ = width;
    height_ = height;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    return true;
}

// Safe to repeat, since names are zeroed after deletion. The class has no destructor to do this,
// so the owner calls it while the context is still current.
void HostFramebuffer::Release() {
    if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
    if (spare_) glDeleteFramebuffers(1, &spare_);
    if (texture_) glDeleteTextures(1, &texture_);
    framebuffer_ = spare_ = texture_ = 0;
    width_ = height_ = 0;
}

void HostFramebuffer::Clear(float r, float g, float b, float a) {
    SaveBindings keep;
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    // glClear obeys the scissor box, which would leave the area outside it uncleared.
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer_);
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
    if (scissor) glEnable(GL_SCISSOR_TEST);
}

Image HostFramebuffer::Read() const {
    Image image(width_, height_);
    SaveBindings keep;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    // With an alignment of 8 left by other code, a row 5 pixels wide (20 bytes) would be padded to
    // 24 and the read would run past the image.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
    FlipRows(image);
    return image;
}

bool InputTexture::Upload(const Image& straight, int hardwareWidth, int hardwareHeight, std::string& error) {
    // The allocation is never smaller than the picture, so a hardware size of 0 means an exact
    // fit.
    hardwareWidth = std::max(hardwareWidth, straight.width);
    hardwareHeight = std::max(hardwareHeight, straight.height);
    Image pixels = straight;
    Premultiply(pixels);
    FlipRows(pixels);
    SaveBindings keep;
    // Drops errors left by earlier calls, so the check at the end reports only this upload.
    while (glGetError() != GL_NO_ERROR) {}
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The storage is reused while the hardware size stays the same, even if the picture's size
    // changes.
    if (!texture_ || hardwareWidth != hardwareWidth_ || hardwareHeight != hardwareHeight_) {
        Release();
        texture_ = NewTexture(hardwareWidth, hardwareHeight, nullptr);
        hardwareWidth_ = hardwareWidth;
        hardwareHeight_ = hardwareHeight;
    }
    glBindTexture(GL_TEXTURE_2D, texture_);
    // Row 0 is the picture's bottom row after the flip, so offset 0, 0 puts it in the bottom-left
    // corner. Texels outside the picture are not written.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, pixels.width, pixels.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.rgba.data());
    width_ = straight.width;
    height_ = straight.height;
    if (glGetError() != GL_NO_ERROR) {
        error = "input texture upload failed";
        return false;
    }
    return true;
}

void InputTexture::Release() {
    if (texture_) glDeleteTextures(1, &texture_);
    texture_ = 0;
    width_ = height_ = hardwareWidth_ = hardwareHeight_ = 0;
}

// Content and allocation sizes are both given so the reader can scale its coordinates: 640 wide in
// 1024 ends at 640 / 1024 = 0.625. Before an upload every field is 0.
hostabi::FFGLTextureStruct InputTexture::Describe() const {
    hostabi::FFGLTextureStruct t;
    t.Width = static_cast<uint32_t>(width_);
    t.Height = static_cast<uint32_t>(height_);
    t.HardwareWidth = static_cast<uint32_t>(hardwareWidth_);
    t.HardwareHeight = static_cast<uint32_t>(hardwareHeight_);
    t.Handle = texture_;
    return t;
}

}  // namespace host
