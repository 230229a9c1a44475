// The framework every effect of the family derives from: the common controls, the assembly of
// the effect's programs, every GL resource of an instance and the per-frame pass driver.
#pragma once

#include <string>

#include "diagnostics/PerfLog.h"
#include "ffgl/Quickstart.h"
#include "framework/PingPong.h"
#include "framework/RenderTarget.h"
#include "framework/ShaderAssembly.h"
#include "framework/SharedTargetPool.h"
#include "framework/passes/Debris.h"
#include "framework/passes/EffectMemory.h"
#include "framework/passes/PassRunner.h"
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

// One step of the body physics: the physics field and the spring state it was computed with.
struct PhysicsSlot {
    RenderTarget phys;
    RenderTarget spring;
    TargetPair both;  // spring and phys drawn at once; without it the step takes two draws
};

// The main program without the wrapper blocks that are idle this frame, made on first need.
struct MainVariant {
    ffgl::ShaderProgram program;
    ffglqs::UniformLocations locations;
    bool failed = false;  // not tried again until GL de-initialisation
};

// Every GL resource of an instance beyond the main program and the quad, with the sizes and flags
// that describe them. Each member owns what it holds, so GL de-initialisation releases the lot by
// resetting this record; a resource added here needs no release code of its own.
struct FXResources {
    // Programs.
    ffgl::ShaderProgram maskFieldProgram;
    ffgl::ShaderProgram blurProgram;
    ffgl::ShaderProgram motionProgram;
    ffgl::ShaderProgram physicsProgram;
    ffgl::ShaderProgram fullStabProgram;
    ffgl::ShaderProgram fieldStabProgram;
    ffgl::ShaderProgram inertiaProgram;
    ffgl::ShaderProgram revealProgram;
    ffgl::ShaderProgram blitProgram;
    bool revealCompileFailed = false;
    bool blitCompileFailed = false;
    MainVariant mainVariants[kWrapperBlockSets];  // indexed by the blocks left out

    // A 1 x 1 transparent target whose texture stands in for a field that does not exist this frame.
    RenderTarget neutral;

    // Field group, 480 x fieldHeight.
    Size fieldSize;
    RenderTarget fieldRaw;
    RenderTarget fieldBlurTemp;
    PingPong fieldStab;
    PingPong motion;
    PingPongOf<PhysicsSlot> physics;
    RenderTarget inertiaTarget;

    // Full-resolution stage.
    Size fullSize;
    PingPong fullStab;
    PingPong reveal;
    bool fullStageActive = false;
    bool revealActive = false;

    // Output.
    SharedTargetLease scaledTarget;
    Size scaledSize;
};

// The controls the frame reads, found by name once when the effect is finished; null where the
// effect has no such control.
struct FrameControls {
    const ffglqs::Param* maskSource = nullptr;
    const ffglqs::Param* scope = nullptr;
    const ffglqs::Param* lumaKey = nullptr;
    const ffglqs::Param* renderScale = nullptr;
    const ffglqs::Param* edgeSmooth = nullptr;
    const ffglqs::Param* motionMode = nullptr;
    const ffglqs::Param* motion = nullptr;
    const ffglqs::Param* motionSens = nullptr;
    const ffglqs::Param* motionDecay = nullptr;
    const ffglqs::Param* inertia = nullptr;
    const ffglqs::Param* material = nullptr;
    const ffglqs::Param* debris = nullptr;
    const ffglqs::Param* collide = nullptr;
    const ffglqs::Param* ground = nullptr;
    const ffglqs::Param* studio3D = nullptr;
    const ffglqs::Param* delay = nullptr;
    const ffglqs::Param* volume3D = nullptr;  // an effect control, for the effects that have it
};

inline float ValueOr(const ffglqs::Param* control, float fallback) {
    return control ? control->GetValueInRange() : fallback;
}

class FXBase : public ffglqs::Effect, private FXResources {
public:
    FXBase() : runner(bindings, quad) { uniformsAtDraw = true; }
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
    const SharedTarget* ScaledTarget() const { return scaledTarget.Get(); }
    const Debris& DebrisSystem() const { return debris; }
    const EffectMemory& Memory() const { return memory; }
    const diagnostics::PerfLog& PerfLogState() const { return perfLog; }

    bool EnsureFieldTargets(int width, int height);

protected:
    void AddRange(const char* name, float defaultValue, float min, float max);
    void AddOption(const char* name, std::vector<std::string> labels, int defaultIndex);
    void AddBool(const char* name, bool defaultValue);
    // Effect memory; called in the constructor before FinishEffect. A fixed pre size of 0 x 0 derives
    // the size from the render size; more than four history frames are limited to four.
    void EnablePre(float scale = 0.5f, double pixelBudget = 1036800.0, int fixedWidth = 0, int fixedHeight = 0) {
        memory.EnablePre(scale, pixelBudget, fixedWidth, fixedHeight);
    }
    void EnableState(float scale = 1.0f, int iterations = 1) { memory.EnableState(scale, iterations); }
    void EnableHistory(int frames = EffectMemory::kEchoSlots, float scale = 0.5f, float interval = 0.1f) {
        memory.EnableHistory(frames, scale, interval);
    }
    // The last call of every effect constructor: appends the framework controls and assembles
    // the program texts.
    void FinishEffect(const std::string& fragmentSource, bool make3D, int autoMaterial, int scopePreset);

    // Control value by name, or `fallback` when the effect has no such control. Looks the name up:
    // for controls read every frame keep the handle (see FrameControls).
    float ControlOr(const char* name, float fallback) const;

    PassRunner runner;

private:
    friend struct PassAccess;

    // Frame steps, in order.
    bool ReadInput(const ffgl::ProcessOpenGLStruct* frame);
    void ReadMaskControls();
    void ChooseRenderScale();
    void RunFullResolutionStage();
    void RunFieldPasses();
    void RunEffectMemory();
    MemoryFrame MemoryInputs() const;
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
    void DrawMainProgram(const PassTarget& target, bool offscreen);
    bool PrepareScaledTarget();
    bool PrepareReveal();
    bool PrepareDebris(int width, int height);
    void SimulateDebris();
    void CaptureDebrisAtlas();
    void DrawDebris();

    bool BuildFrameworkPrograms();
    // The main program for this frame's controls: a variant without the wrapper blocks the controls
    // leave idle, built on first need (the full program draws while the driver builds it in the
    // background), or the full program when there is nothing to leave out or the
    // variant failed to build, with the locations of its per-frame uniforms.
    ffgl::ShaderProgram& MainProgramForFrame(const ffglqs::UniformLocations*& locations);
    // The wrapper blocks the controls leave idle at an output of that kind, of those compiled in.
    unsigned IdleMainBlocks(bool bigOutput) const;
    // Starts building the variant without `idle` unless it exists, is being built or failed.
    void StartMainVariant(unsigned idle);
    // Starts or advances the build of that variant; true once it can draw (built, uniforms looked up).
    bool MainVariantDrawable(unsigned idle);
    void ResolveControls();
    bool CreatePair(PingPong& pair, int width, int height, GLenum format, const PassName* clearFor);
    bool CreatePhysicsTargets(int width, int height);
    GLuint OrNeutral(GLuint texture) const { return texture ? texture : neutral.Texture(); }

    // Build switches and texts.
    bool genericInertia = false;
    bool make3D = false;
    bool hasMotionControls = false;
    bool brandEnabled = false;
    int autoMaterial = 0;
    std::string preText;
    std::string stateText;
    std::string effectSource;  // kept to assemble the main program's variants
    BuildSwitches mainSwitches;

    FrameControls controls;
    float edgeFade = 0.0f;
    float motionDecay = 0.0f;

    // Kept apart from FXResources: the memory's configuration outlives GL de-initialisation.
    EffectMemory memory;
    diagnostics::PerfLog perfLog;

    FrameValues frameValues;
    int maxTextureSize = 0;  // GL_MAX_TEXTURE_SIZE, read at GL initialisation
    AnalysisStep analysisStep;
    BarClock barClock;

    // Outside FXResources: its index, clock and counter outlive GL de-initialisation.
    Debris debris;
};

}  // namespace quarn
