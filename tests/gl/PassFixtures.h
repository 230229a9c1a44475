// Small owners and picture helpers shared by the pass tests.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <vector>

#include "GLTestContext.h"
#include "ShaderSources.h"
#include "framework/passes/PassRunner.h"
#include "gl/Program.h"
#include "gl/RenderTarget.h"
#include "gl/ScreenQuad.h"

namespace quarn::testing {

using Rgba = std::array<float, 4>;

// Owns a texture for the length of a test.
struct Texture {
    explicit Texture(GLuint t) : id(t) {}
    ~Texture() { glDeleteTextures(1, &id); }
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;
    GLuint id;
};

// A cleared render target for the length of a test.
struct Target {
    Target(int w, int h, GLenum format) {
        EXPECT_TRUE(rt.Create(w, h, format));
        rt.Clear();
    }
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;
    std::vector<float> Read() const { return ReadPixels(rt.Framebuffer(), rt.Width(), rt.Height()); }
    RenderTarget rt;
};

// RGBA floats of a w x h picture, rows bottom-up, from a function of the texel.
inline std::vector<float> Image(int w, int h, const std::function<Rgba(int, int)>& at) {
    std::vector<float> pixels(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgba c = at(x, y);
            for (int k = 0; k < 4; ++k) pixels[(static_cast<size_t>(y) * w + x) * 4 + k] = c[k];
        }
    return pixels;
}

inline void Upload(const RenderTarget& target, const std::vector<float>& pixels) {
    glBindTexture(GL_TEXTURE_2D, target.Texture());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, target.Width(), target.Height(), GL_RGBA, GL_FLOAT, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
}

inline float At(const std::vector<float>& pixels, int w, int x, int y, int c) {
    return pixels[(static_cast<size_t>(y) * w + x) * 4 + c];
}

// A suite of pass tests: one screen quad and pass runner, and each pass program built once for the
// whole suite.
class PassSuite : public GLTest {
protected:
    static void TearDownTestSuite() {
        Programs().clear();
        runner.Release();
        quad.Release();
    }
    void SetUp() override {
        GLTest::SetUp();
        if (!quad.IsReady()) {
            ASSERT_TRUE(quad.Initialise());
            ASSERT_TRUE(runner.Initialise());
        }
    }
    // `fragment` with the framework vertex stage.
    static ffgl::ShaderProgram& Program(const char* fragment) {
        ffgl::ShaderProgram& program = Programs()[fragment];
        if (!program.IsReady()) {
            EXPECT_TRUE(program.Build(shaders::framework_vs, fragment));
        }
        return program;
    }

    inline static ffgl::ScreenQuad quad;
    inline static ffgl::FrameBindings bindings;
    inline static PassRunner runner{bindings, quad};

private:
    static std::map<const char*, ffgl::ShaderProgram>& Programs() {
        static std::map<const char*, ffgl::ShaderProgram> programs;
        return programs;
    }
};

}  // namespace quarn::testing
