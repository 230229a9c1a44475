// The quick-start layer an effect is written against: controls added by name, one fragment
// shader drawn over a screen quad, the standard uniforms and the frame clock.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ffgl/Params.h"
#include "ffgl/Plugin.h"
#include "ffgl/ShaderClock.h"
#include "gl/FrameBindings.h"
#include "gl/Program.h"
#include "gl/ScreenQuad.h"

namespace ffglqs {

// "#version 410 core" and the declarations every effect program starts with.
extern const char* const kFragmentPrologue;
// Vertex shader of the effect programs: i_uv = vUV * maxUV.
extern const char* const kEffectVertexShader;

class Plugin : public ffgl::CFFGLPlugin {
public:
    Plugin(unsigned minInputs, unsigned maxInputs);
    ~Plugin() override = default;

    ffgl::FFResult InitGL(const ffgl::FFGLViewportStruct* viewport) override;
    ffgl::FFResult DeInitGL() override;
    ffgl::FFResult SetFloatParameter(unsigned index, float value) override;
    ffgl::FFResult ProcessOpenGL(const ffgl::ProcessOpenGLStruct* frame) override;

    // Called once the main program is built and the quad exists.
    virtual ffgl::FFResult Init() { return ffgl::FF_SUCCESS; }
    // Before every render; nothing to do by default.
    virtual void Update() {}
    virtual ffgl::FFResult RenderFrame(const ffgl::ProcessOpenGLStruct*) { return ffgl::FF_SUCCESS; }
    // After the main program and the quad are released.
    virtual void ReleaseGLResources() {}

    void AddParam(std::shared_ptr<Param> param);
    // Exact, case-sensitive lookup in list order; null when absent.
    Param* GetParam(const char* name) const;
    ParamOption* GetParamOption(const char* name) const;

    // The prologue, one uniform per control in host order, then `body`.
    std::string WithPrologue(const std::string& body) const;
    const std::string& GetFragmentShaderText() const { return fragmentShaderCode; }

protected:
    void SetFragmentShader(std::string text) { fragmentShaderCode = std::move(text); }
    void SetVertexShader(std::string text) { vertexShaderCode = std::move(text); }
    // This frame's standard values and every control's value into a program built with the prologue, which must
    // be bound. Effect code decides which of them it reads; the compiler drops the rest, so a missing name is no
    // fault.
    void UploadUniforms(ffgl::ShaderProgram& program) const;
    // Whether the context the instance was initialised in is the current one.
    bool GLContextIsCurrent() const { return glContext.IsCurrent(); }
    const ffgl::ContextRef& GLContext() const { return glContext; }
    // The output size this frame draws for: the viewport the host last gave, or, while it has given none with
    // both sides, the viewport the frame is bound with.
    const ffgl::FFGLViewportStruct& FrameViewport() const { return frameViewport; }
    // The `time` uniform of this frame.
    float ShaderTime() const { return clock.time; }
    // Set by an effect that draws the frame with one of several programs and uploads the values to the
    // one that draws; otherwise the main program takes them before the frame.
    bool uniformsAtDraw = false;

    ffgl::ShaderProgram shader;
    ffgl::ScreenQuad quad;
    // The host's state for the length of one ProcessOpenGL call: read when it starts, put back
    // when it ends, and the record every binding of the frame goes through.
    ffgl::FrameBindings bindings;

private:
    // Every object of the instance lives in this context; a frame runs only while it is current.
    ffgl::ContextRef glContext;
    void ChooseFrameViewport();

    std::string vertexShaderCode;
    std::string fragmentShaderCode;
    quarn::ShaderClock clock;
    // The controls' uniform names, in host order; made at GL initialisation, when the list is complete.
    std::unique_ptr<ffgl::UniformTable> controlUniforms;
    ffgl::FFGLViewportStruct frameViewport{0, 0, 0, 0};
};

class Effect : public Plugin {
public:
    Effect();
};

}  // namespace ffglqs
