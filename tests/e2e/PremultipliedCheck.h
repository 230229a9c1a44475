// The premultiplied check of a plugin's output, shared by the end-to-end tests of every plugin.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "gl/GL.h"

namespace e2e {

// A float framebuffer, so values outside 0..1 and NaN reach the check instead of being clamped by RGBA8.
struct FloatFramebuffer {
    GLuint framebuffer = 0;
    GLuint texture = 0;
    int width = 0, height = 0;

    void Create(int w, int h) {
        width = w;
        height = h;
        GLint previousTexture = 0, previousFramebuffer = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, w, h, 0, GL_RGBA, GL_FLOAT, nullptr);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
    }
    void Release() {
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &texture);
    }
    std::vector<float> Read() const {
        std::vector<float> pixels(static_cast<size_t>(width) * height * 4);
        GLint previous = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, pixels.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
        return pixels;
    }
};

// The first pixel that is not a finite premultiplied colour (alpha in 0..1, each channel in 0..alpha), or "".
inline std::string FirstBadPixel(const std::vector<float>& pixels, int width) {
    for (size_t i = 0; i < pixels.size(); i += 4) {
        const float r = pixels[i], g = pixels[i + 1], b = pixels[i + 2], a = pixels[i + 3];
        const bool finite = std::isfinite(r) && std::isfinite(g) && std::isfinite(b) && std::isfinite(a);
        const bool valid =
            finite && a >= 0.0f && a <= 1.0f && r >= 0.0f && g >= 0.0f && b >= 0.0f && r <= a && g <= a && b <= a;
        if (!valid) {
            const size_t p = i / 4;
            return "pixel (" + std::to_string(p % width) + ", " + std::to_string(p / width) + ") = (" +
                   std::to_string(r) + ", " + std::to_string(g) + ", " + std::to_string(b) + ", " + std::to_string(a) +
                   ")";
        }
    }
    return "";
}

}  // namespace e2e
