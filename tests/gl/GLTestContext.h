// A windowless OpenGL 4.1 core debug context on Mesa (EGL surfaceless) for GL tests, whose driver
// messages fail or annotate the running test (GLDebugListener), with small helpers to make textures
// and read pixels back.
#pragma once

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../common/GLDebugListener.h"
#include "gl/GL.h"
#include "gl/GLLoader.h"
#include "gl/Program.h"

namespace quarn::testing {

class GLTestContext {
public:
    static GLTestContext& Get() {
        static GLTestContext context;
        return context;
    }
    bool Ready() const { return ready; }
    // Takes the context off this thread (as a host may before destroying an instance) and back.
    bool Detach() { return eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) == EGL_TRUE; }
    bool Attach() { return eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE; }

private:
    GLTestContext() {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay) return;
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return;
        if (!eglBindAPI(EGL_OPENGL_API)) return;
        const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                     4,
                                     EGL_CONTEXT_MINOR_VERSION,
                                     1,
                                     EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                     EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                     EGL_CONTEXT_OPENGL_DEBUG,
                                     EGL_TRUE,
                                     EGL_NONE};
        context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
        if (context == EGL_NO_CONTEXT) return;
        if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) return;
        ready = ffgl::LoadGL();
        if (ready) GLDebugListener::Install(debugOutput);
    }
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    host::GLDebugOutput debugOutput;
    bool ready = false;

public:
    // The debug output of the shared context: installed when the driver offers it.
    host::GLDebugOutput& DebugOutput() { return debugOutput; }
};

// Base fixture: skips nothing — a missing context is a failure, since CI installs Mesa.
// A program of ours that builds with a compiler or linker warning fails the test that built it, as an error would.
class GLTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(GLTestContext::Get().Ready()) << "no OpenGL 4.1 core context";
        ffgl::TakeBuildWarnings();  // a build of an earlier test is that test's business
    }
    void TearDown() override {
        for (const std::string& warning : ffgl::TakeBuildWarnings()) ADD_FAILURE() << warning;
    }
};

#define EXPECT_NO_GL_ERROR() EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR))

// RGBA float texture from rows bottom-up, `w * h * 4` values.
inline GLuint MakeTexture(int w, int h, const std::vector<float>& rgba, GLenum internalFormat = GL_RGBA32F) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), w, h, 0, GL_RGBA, GL_FLOAT, rgba.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

inline GLuint MakeSolidTexture(int w, int h, float r, float g, float b, float a) {
    std::vector<float> pixels(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = r;
        pixels[i + 1] = g;
        pixels[i + 2] = b;
        pixels[i + 3] = a;
    }
    return MakeTexture(w, h, pixels);
}

// Float read-back of the framebuffer's colour attachment, rows bottom-up.
inline std::vector<float> ReadPixels(GLuint framebuffer, int w, int h) {
    std::vector<float> pixels(static_cast<size_t>(w) * h * 4);
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_FLOAT, pixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
    return pixels;
}

}  // namespace quarn::testing
