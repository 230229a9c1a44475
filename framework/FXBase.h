// The framework every effect of the family derives from: the common controls, the assembly of
// the effect's programs, every GL resource of an instance and the per-frame pass driver.
#pragma once

#include <string>

#include "diagnostics/PerfLog.h"
#include "ffgl/Quickstart.h"
#include "framework/Controls.h"
#include "framework/FrameClock.h"
#include "framework/FrameMath.h"
#include "framework/ShaderAssembly.h"
#include "framework/passes/AnalysisFields.h"
#include "framework/passes/CellPass.h"
#include "framework/passes/Debris.h"
#include "framework/passes/EffectMemory.h"
#include "framework/passes/FullResolutionStage.h"
#include "framework/passes/MainPass.h"
#include "framework/passes/Output.h"
#include "framework/passes/PassRunner.h"
#include "gl/PingPong.h"
#include "gl/RenderTarget.h"

namespace quarn {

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
    float lumaKey = 0.0f;
    float beatClock = 0.0f;
    // Persistence of the edge and motion stabilisations, from the previous analysis step.
    float edgeFade = 0.0f;
    float motionDecay = 0.0f;
};

// Where the main pass draws this frame.
enum class OutputPath { Host, Scaled, Debris };

class FXBase : public ffglqs::Effect {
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
    const std::string& CellText() const { return cellText; }
    bool GenericInertia() const { return genericInertia; }
    bool HasMotionControls() const { return hasMotionControls; }
    int AutoMaterial() const { return autoMaterial; }
    const FrameValues& LastFrame() const { return frameValues; }
    // The components, for diagnostics and tests.
    const AnalysisFields& Fields() const { return fields; }
    const FullResolutionStage& Stage() const { return stage; }
    const ScaledOutput& Scaled() const { return scaled; }
    const EffectMemory& Memory() const { return memory; }
    const CellPass& Cells() const { return cells; }
    const diagnostics::PerfLog& PerfLogState() const { return perfLog; }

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
    // Per-cell data for an effect drawn as a grid (framework/passes/CellPass.h); called in the constructor before
    // FinishEffect. The cell is `sizeControl` pixels high on an output `referenceHeight` pixels high, and
    // `widthRatio` times that wide.
    void EnableCells(const char* sizeControl, float widthRatio, float referenceHeight) {
        cells.Enable(CellGridSpec{sizeControl, widthRatio, referenceHeight});
    }
    // The last call of every effect constructor: appends the framework controls and assembles
    // the program texts. The three choices have names in framework/EffectPresets.h.
    void FinishEffect(const std::string& fragmentSource, bool make3D, int autoMaterial, int scopePreset);

    PassRunner runner;

private:
    friend struct PassAccess;

    // Frame steps, in order; each gathers what one component reads from the frame and the controls' snapshot.
    bool ReadInput(const ffgl::ProcessOpenGLStruct* frame);
    void ReadMaskControls();
    void ChooseRenderScale();
    void RunFullResolutionStage();
    void RunFieldPasses();
    MemoryFrame MemoryInputs() const;
    OutputPath ChooseOutputPath();
    void RunMainPass(OutputPath path);
    DebrisStepInputs DebrisInputs() const;
    void DrawMainProgram(const PassTarget& target, bool offscreen, const NoiseLattice* lattice);
    // The Studio 3D noise lattice for a main pass drawing at `resolution`, when Studio 3D draws this frame;
    // null otherwise.
    const NoiseLattice* RunStudioNoise(Size resolution);
    // The effect's per-cell data for a main pass drawing into `target` with `main`; false when it has none this
    // frame.
    bool RunCellPass(const MainInputs& main, const PassTarget& target);

    bool BuildFrameworkPrograms();
    // The wrapper blocks the controls leave idle at an output of that kind, of those compiled in.
    unsigned IdleMainBlocks(const FrameSettings& controls, bool bigOutput) const;
    GLuint OrNeutral(GLuint texture) const { return texture ? texture : neutral.Texture(); }

    // Build switches and texts.
    bool genericInertia = false;
    bool make3D = false;
    bool hasMotionControls = false;
    bool brandEnabled = false;
    int autoMaterial = 0;
    std::string preText;
    std::string stateText;
    std::string cellText;
    const ffglqs::Param* cellSize = nullptr;  // the control EnableCells named

    ControlTable controlTable;
    FrameSettings settings;  // the controls of this frame, read once at its start
    FrameValues frameValues;
    int maxTextureSize = 0;  // GL_MAX_TEXTURE_SIZE, read at GL initialisation
    BarClock barClock;

    // The components. Each owns its programs and targets and gives them back in Release at GL
    // de-initialisation; what outlives it (the memory's configuration, the analysis step, the debris
    // clock and counter) stays.
    MainPass mainPass;
    InertiaShift inertiaShift;
    RenderTarget neutral;  // 1 x 1 transparent: stands in for a field that does not exist this frame
    FullResolutionStage stage;
    AnalysisFields fields;
    EffectMemory memory;
    CellPass cells;
    ScaledOutput scaled;
    Debris debris;
    StudioNoise studioNoise;
    NoiseLattice lattice;  // this frame's, when the lattice is drawn
    diagnostics::PerfLog perfLog;
};

}  // namespace quarn
