// The host side of a frame: the output framebuffer the host binds for the plugin and the input texture it
// hands over (premultiplied RGBA8, content in the bottom-left corner of a possibly larger allocation).
#pragma once

#include <string>

#include "HostABI.h"
#include "Image.h"

namespace host {

class HostFramebuffer {
public:
    HostFramebuffer() = default;
    HostFramebuffer(const HostFramebuffer&) = delete;
    HostFramebuffer& operator=(const HostFramebuffer&) = delete;

    // RGBA8 colour texture of the given size. Leaves the new framebuffer bound.
    bool Create(int width, int height, std::string& error);
    void Release();
    void Clear(float r, float g, float b, float a);
    // The whole framebuffer as stored: premultiplied RGBA, rows top-down.
    Image Read() const;

    unsigned int framebuffer() const { return framebuffer_; }
    unsigned int texture() const { return texture_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    unsigned int spare_ = 0;  // makes the host framebuffer's name something other than 1
    unsigned int framebuffer_ = 0;
    unsigned int texture_ = 0;
    int width_ = 0;
    int height_ = 0;
};

class InputTexture {
public:
    InputTexture() = default;
    InputTexture(const InputTexture&) = delete;
    InputTexture& operator=(const InputTexture&) = delete;

    // Uploads a straight-alpha picture (rows top-down) premultiplied. A hardware size larger than the picture
    // allocates a bigger texture and fills only its bottom-left corner, as hosts with padded textures do.
    bool Upload(const Image& straight, int hardwareWidth, int hardwareHeight, std::string& error);
    void Release();
    hostabi::FFGLTextureStruct Describe() const;

private:
    unsigned int texture_ = 0;
    int width_ = 0, height_ = 0;
    int hardwareWidth_ = 0, hardwareHeight_ = 0;
};

}  // namespace host
