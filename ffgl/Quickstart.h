// The quick-start layer an effect is written against: controls added by name, one fragment
// shader drawn over a screen quad, the standard uniforms and the frame clock.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ffgl/FrameBindings.h"
#include "ffgl/FrameClock.h"
#include "ffgl/Params.h"
#include "ffgl/Plugin.h"
#include "ffgl/Program.h"
#include "ffgl/ScreenQuad.h"

namespace ffglqs {

// "#version 410 core" and the declarations every effect program starts with.
extern const char* const kFragmentPrologue;
// Vertex shader of the effect programs: i_uv = vUV * maxUV.
extern const char* const kEffectVertexShader;

// Where one effect program takes the standard uniforms and one uniform per control, looked up once per
// linked program.
struct UniformLocations {
    std::vector<GLint> params;
    GLint standard[6] = {-1, -1, -1, -1, -1, -1};
};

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
    // The standard and parameter uniforms of this frame into another program built with the
    // prologue, which must be bound.
    void UploadUniformsTo(ffgl::ShaderProgram& program) const;

    // Every effect program built from the fragment text takes the same per-frame uniforms.
    void ResolveUniforms(ffgl::ShaderProgram& program, UniformLocations& locations) const;
    // Uploads this frame's standard and control values into the bound program.
    void UploadUniforms(const UniformLocations& locations) const;
    const UniformLocations& MainLocations() const { return mainLocations; }
    // Whether the context the instance was initialised in is the current one.
    bool GLContextIsCurrent() const { return glContext.IsCurrent(); }
    const ffgl::ContextRef& GLContext() const { return glContext; }
    // The output size this frame draws for: the viewport the host last gave, or, while it has given none with
    // both sides, the viewport the frame is bound with.
    const ffgl::FFGLViewportStruct& FrameViewport() const { return frameViewport; }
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
    UniformLocations mainLocations;
    ffgl::FFGLViewportStruct frameViewport{0, 0, 0, 0};
};

class Effect : public Plugin {
public:
    Effect();
};

}  // namespace ffglqs
