// The framework every effect of the family derives from: the common controls, the assembly of
// the effect's programs, every GL resource of an instance and the per-frame pass driver.
#pragma once

#include <string>

#include "ffgl/Quickstart.h"
#include "framework/RenderTarget.h"
#include "framework/ShaderAssembly.h"
#include "framework/SharedTargetPool.h"
#include "framework/passes/Debris.h"
#include "host/FrameClock.h"

namespace quarn {

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size& o) const { return width == o.width && height == o.height; }
    bool operator!=(const Size& o) const { return !(*this == o); }
};

// Values computed once at the start of a frame and read by every pass.
struct FrameValues {
    GLuint hostTexture = 0;
    int inputWidth = 0, inputHeight = 0;
    int inputHardwareWidth = 0, inputHardwareHeight = 0;
    float maxUVx = 1.0f, maxUVy = 1.0f;
    GLuint frameInput = 0;
    int fieldHeight = 0;
    GLint hostViewport[4] = {0, 0, 0, 0};
    float renderScale = 1.0f;
    int renderWidth = 0, renderHeight = 0;
    bool bigOutput = false;
    float maskMode = 0.0f;
    float lumaKey = 0.12f;
    float beatClock = 0.0f;
};

// Where the main pass draws this frame.
enum class OutputPath { Host, Scaled, Debris };

class FXBase : public ffglqs::Effect {
public:
    FXBase() = default;
    ~FXBase() override = default;

    ffgl::FFResult SetFloatParameter(unsigned index, float value) override;
    ffgl::FFResult SetTextParameter(unsigned index, const char* value) override;
    ffgl::FFResult Init() override;
    ffgl::FFResult RenderFrame(const ffgl::ProcessOpenGLStruct* frame) override;
    void ReleaseGLResources() override;

    // Extension hooks an effect may override; empty here.
    virtual void OnBeforeMainDraw() {}
    virtual void OnAfterMainDraw() {}
    virtual void OnFieldsReady() {}
    virtual void BindBrand(GLuint /*program*/) {}
    virtual void UnbindBrand() {}

    const std::string& MainText() const { return GetFragmentShaderText(); }
    const std::string& PreText() const { return preText; }
    const std::string& StateText() const { return stateText; }
    bool GenericInertia() const { return genericInertia; }
    bool HasMotionControls() const { return hasMotionControls; }
    int AutoMaterial() const { return autoMaterial; }
    const FrameValues& LastFrame() const { return frameValues; }
    const AnalysisStep& Step() const { return analysisStep; }
    Size FieldSize() const { return fieldSize; }
    const SharedTarget* ScaledTarget() const { return scaledTarget; }
    const Debris& DebrisSystem() const { return debris; }

    bool EnsureFieldTargets(int width, int height);

protected:
    void AddRange(const char* name, float defaultValue, float min, float max);
    void AddOption(const char* name, std::vector<std::string> labels, int defaultIndex);
    void AddBool(const char* name, bool defaultValue);
    void EnablePre() { preEnabled = true; }
    void EnableState() { stateEnabled = true; }
    // The last call of every effect constructor: appends the framework controls and assembles
    // the program texts.
    void FinishEffect(const std::string& fragmentSource, bool make3D, int autoMaterial, int scopePreset);

    // Control value by name, or `fallback` when the effect has no such control.
    float ControlOr(const char* name, float fallback) const;

private:
    friend struct PassAccess;

    // Frame steps, in order.
    bool ReadInput(const ffgl::ProcessOpenGLStruct* frame);
    void ReadMaskControls();
    void ChooseRenderScale();
    void RunFullResolutionStage();
    void RunFieldPasses();
    OutputPath ChooseOutputPath();
    void RunMainPass(OutputPath path);
    void RunBlit();
    void RunDebris();

    // Passes (framework/passes/).
    void RunMaskField();
    void RunFieldStabilisation();
    bool PrepareFullStabTargets();
    void RunFullStabilisation();
    void RunMotionField();
    void RunRevealHistory();
    void RunPhysics();
    void RunInertiaPrefilter();
    void DrawMainProgram(bool offscreen, int targetWidth, int targetHeight);
    bool PrepareScaledTarget();
    bool PrepareDebris(int width, int height);
    void SimulateDebris();
    void CaptureDebrisAtlas();
    void DrawDebris();

    bool BuildFrameworkPrograms();
    GLuint OrNeutral(GLuint texture) const { return texture ? texture : neutral.Texture(); }

    // Build switches and texts.
    bool genericInertia = false;
    bool make3D = false;
    bool hasMotionControls = false;
    bool brandEnabled = false;
    bool preEnabled = false;
    bool stateEnabled = false;
    int historyCount = 0;
    int autoMaterial = 0;
    std::string preText;
    std::string stateText;

    // Programs.
    ffgl::ShaderProgram maskFieldProgram;
    ffgl::ShaderProgram blurProgram;
    ffgl::ShaderProgram motionProgram;
    ffgl::ShaderProgram stateProgram;
    ffgl::ShaderProgram preProgram;
    ffgl::ShaderProgram historyCopyProgram;
    ffgl::ShaderProgram physicsProgram;
    ffgl::ShaderProgram fullStabProgram;
    ffgl::ShaderProgram fieldStabProgram;
    ffgl::ShaderProgram inertiaProgram;
    ffgl::ShaderProgram revealProgram;
    ffgl::ShaderProgram blitProgram;
    bool revealCompileFailed = false;
    bool blitCompileFailed = false;

    // A 1 x 1 transparent target whose texture stands in for a field that does not exist this frame.
    RenderTarget neutral;

    // Field group.
    Size fieldSize;
    RenderTarget fieldRaw;
    RenderTarget fieldBlurTemp;
    RenderTarget fieldStab[2];
    int fieldStabIndex = 0;
    int fieldStabWarm = 2;
    RenderTarget motionTargets[2];
    int motionIndex = 0;
    int motionWarm = 2;
    RenderTarget physTargets[2];
    RenderTarget springTargets[2];
    int physIndex = 0;
    int physWarm = 2;
    RenderTarget inertiaTarget;

    // Full-resolution stage.
    Size fullSize;
    RenderTarget fullStab[2];
    int fullStabIndex = 0;
    int stabWarm = 2;
    RenderTarget revealTargets[2];
    int revealIndex = 0;
    int revealWarm = 2;
    bool fullStageActive = false;
    bool revealActive = false;
    float edgeFade = 0.0f;
    float motionDecay = 0.0f;

    // Output.
    SharedTarget* scaledTarget = nullptr;
    Size scaledSize;
    Debris debris;

    FrameValues frameValues;
    AnalysisStep analysisStep;
    BarClock barClock;
};

}  // namespace quarn
