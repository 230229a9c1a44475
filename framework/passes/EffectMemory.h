// Effect memory an effect of the family may ask for: a pre-pass drawn once into a smaller target,
// a state carried from frame to frame through a ping-pong pair, and an echo history of up to four
// past input frames. The main pass reads all three products on fixed units.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "framework/Controls.h"
#include "framework/FrameMath.h"
#include "framework/passes/PassRunner.h"
#include "gl/PingPong.h"
#include "gl/Program.h"
#include "gl/RenderTarget.h"

namespace quarn {

using MemorySize = Size;

struct MemoryConfig {
    bool preEnabled = false;
    float preScale = 0.5f;
    double prePixelBudget = 1036800.0;  // 1440 x 720
    MemorySize preFixedSize;            // 0 x 0: derived from the render size
    bool stateEnabled = false;
    float stateScale = 1.0f;
    int stateIterations = 1;
    int historyCount = 0;
    float historyScale = 0.5f;
    float historyInterval = 0.1f;
};

// What the memory passes read from the frame.
struct MemoryFrame {
    double hostTime = 0.0;
    GLint hostViewport[4] = {0, 0, 0, 0};
    int renderWidth = 0, renderHeight = 0;
    GLuint frameInput = 0;
    GLuint maskField = 0;
    GLuint motionField = 0;  // 0 when the effect has no motion controls
    GLuint physField = 0;
    float maxUVx = 1.0f, maxUVy = 1.0f;
    float fieldTexelY = 0.0f;
    float beatClock = 0.0f;
    float delay = -1.0f;  // the effect's Delay control; below 0 when it has none
};

// Puts the standard and parameter uniforms of the main program into another effect program.
using UniformUpload = std::function<void(ffgl::ShaderProgram&)>;

// Size rules, exposed for the tests.
MemorySize PreTargetSize(const MemoryConfig& config, int renderWidth, int renderHeight);
// A viewport side times `scale`, at least 8, with the area held to 1920 x 1080.
MemorySize CappedMemorySize(int viewportWidth, int viewportHeight, float scale);

class EffectMemory {
public:
    static constexpr int kEchoSlots = 4;
    static constexpr float kDefaultStateStep = 1.0f / 60.0f;
    static constexpr int kMaxMainSamplers = 6;

    void EnablePre(float scale, double pixelBudget, int fixedWidth, int fixedHeight);
    void EnableState(float scale, int iterations);
    void EnableHistory(int count, float scale, float interval);
    const MemoryConfig& Config() const { return config; }

    // Adds the memory's programs to the set GL initialisation builds, in this order: state, pre,
    // history copy. Texts carry their prologue.
    void Build(std::vector<ffgl::ProgramRequest>& set, const std::string& stateText, const std::string& preText,
               const std::string& frameworkVertex, const std::string& effectVertex);

    // History capture, pre-pass and state passes, each group followed by the host viewport. Each group
    // makes its targets for this frame's sizes first.
    void Run(const MemoryFrame& frame, PassRunner& runner, const UniformUpload& upload);
    void CaptureHistory(const MemoryFrame& frame, PassRunner& runner);
    void RunPrePass(const MemoryFrame& frame, PassRunner& runner, const UniformUpload& upload);
    void RunStatePasses(const MemoryFrame& frame, PassRunner& runner, const UniformUpload& upload);

    // The products the main pass binds this frame (echo 0..3 on 9..12, state on 8, pre on 4);
    // returns how many were written to `out`.
    int MainPassSamplers(PassSampler out[kMaxMainSamplers]) const;
    void SetMainPassUniforms(ffgl::ShaderProgram& program, double hostTime) const;

    // GL de-initialisation: every target and program; the next frame starts like the first.
    void Release();

    // Read access for diagnostics and tests.
    const RenderTarget& PreTarget() const { return preTarget; }
    const PingPong& StatePair() const { return statePair; }
    const RenderTarget& EchoTarget(int i) const { return echoTargets[i]; }
    MemorySize PreSize() const { return {preTarget.Width(), preTarget.Height()}; }
    MemorySize StateSize() const { return {statePair[0].Width(), statePair[0].Height()}; }
    MemorySize EchoSize() const { return {echoTargets[0].Width(), echoTargets[0].Height()}; }
    int EchoWritePos() const { return echoWritePos; }
    double EchoTime(int i) const { return echoTimes[i]; }
    double LastCaptureTime() const { return lastCaptureTime; }
    float StateStep() const { return stateStep; }
    GLuint PreProgram() const { return preProgram.Handle(); }
    GLuint StateProgram() const { return stateProgram.Handle(); }
    GLuint HistoryCopyProgram() const { return historyCopyProgram.Handle(); }
    int EchoSlot(int i) const;

private:
    bool PrepareEchoTargets(MemorySize size);
    void DrawCapture(int slot, const MemoryFrame& frame, PassRunner& runner);
    void UpdateStateStep(double hostTime, bool targetsNew, PassRunner& runner);
    // stateTexel and preTexel for the products that exist.
    void SetProductTexels(const ffgl::Uniforms& uniforms) const;

    MemoryConfig config;
    ffgl::ShaderProgram preProgram;
    ffgl::ShaderProgram stateProgram;
    ffgl::ShaderProgram historyCopyProgram;

    RenderTarget preTarget;

    PingPong statePair;  // its warm-up is not used: the state is cleared instead
    float stateStep = kDefaultStateStep;
    double lastStateTime = -1.0;

    RenderTarget echoTargets[kEchoSlots];
    int echoWritePos = 0;
    double echoTimes[kEchoSlots] = {};
    double lastCaptureTime = -1.0;
};

// Delay, the effect's own where it has one: the echo interval in seconds.
ControlRows MemoryControls();

}  // namespace quarn
