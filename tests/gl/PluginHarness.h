// Drives one effect instance directly (not through plugMain) the way the dispatcher does: defaults
// pushed through the setters, GL initialisation with the viewport, frames into an RGBA8 target.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "GLTestContext.h"
#include "framework/FXBase.h"
#include "gl/RenderTarget.h"

namespace quarn::testing {

template <typename Effect>
class PluginHarness {
public:
    PluginHarness(int width, int height) : w(width), h(height) {
        for (unsigned i = 0; i < effect.GetNumParams(); ++i)
            effect.SetFloatParameter(i, effect.GetParamAt(i)->GetDefault());
    }
    ~PluginHarness() {
        if (initialised) effect.DeInitGL();
        output.Release();
    }

    bool Init() {
        if (!output.Create(w, h, GL_RGBA8)) return false;
        output.Clear();
        const ffgl::FFGLViewportStruct viewport{0, 0, static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
        initialised = effect.InitGL(&viewport) == ffgl::FF_SUCCESS;
        return initialised;
    }

    void Set(const char* name, float value) {
        for (unsigned i = 0; i < effect.GetNumParams(); ++i)
            if (effect.GetParamAt(i)->GetName() == name) {
                ASSERT_EQ(effect.SetFloatParameter(i, value), ffgl::FF_SUCCESS) << name;
                return;
            }
        FAIL() << "no control " << name;
    }

    // One host frame with `input` (w x h unless given) at host time `time`.
    ffgl::FFResult Frame(GLuint input, double time, int inputW = 0, int inputH = 0) {
        ffgl::FFGLTextureStruct texture{
            static_cast<uint32_t>(inputW ? inputW : w), static_cast<uint32_t>(inputH ? inputH : h),
            static_cast<uint32_t>(inputW ? inputW : w), static_cast<uint32_t>(inputH ? inputH : h), input};
        ffgl::FFGLTextureStruct* textures[1] = {&texture};
        ffgl::ProcessOpenGLStruct frame{1, textures, output.Framebuffer()};
        glBindFramebuffer(GL_FRAMEBUFFER, output.Framebuffer());
        glViewport(0, 0, w, h);
        effect.SetTime(time);
        const ffgl::FFResult result = effect.ProcessOpenGL(&frame);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return result;
    }

    std::vector<float> Read() { return ReadPixels(output.Framebuffer(), w, h); }

    Effect effect;
    RenderTarget output;
    int w, h;
    bool initialised = false;
};

}  // namespace quarn::testing
