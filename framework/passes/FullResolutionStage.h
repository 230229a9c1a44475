// The full-resolution stage of a frame: the alpha stabilisation of the host picture and, while the
// motion reveal is on, the reveal history, with the targets they need. It runs before the field
// passes, which then read the stabilised picture.
#pragma once

#include <string>
#include <vector>

#include "framework/FrameMath.h"
#include "framework/passes/PassRunner.h"
#include "gl/PingPong.h"
#include "gl/Program.h"

namespace quarn {

// What the stage reads from the frame.
struct StageInputs {
    GLuint hostTexture = 0;
    int allocatedWidth = 0, allocatedHeight = 0;  // the host texture's
    float renderScale = 1.0f;
    int renderWidth = 0, renderHeight = 0;
    bool edgeRequested = false;
    bool revealRequested = false;
    float edgeFade = 0.0f;
    float motionSens = 0.0f;   // Motion_Sens, from the frame's snapshot
    float motionDecay = 0.0f;  // of the previous analysis step (MotionDecayFor)
};

class FullResolutionStage {
public:
    void Build(std::vector<ffgl::ProgramRequest>& set, const std::string& vertex);
    // Decides whether the stage runs this frame and makes its targets; the stabilised pair and the
    // reveal history always share one size, and a new size makes both again. True when the
    // stabilisation runs.
    bool Prepare(PassRunner& runner, const StageInputs& in);
    // Starts building the reveal program ahead of the first frame that asks for the reveal.
    void BuildAhead();
    // The stabilisation and, when requested and possible, the reveal history; returns the stabilised
    // picture the later passes read instead of the host's.
    GLuint Run(PassRunner& runner, const StageInputs& in);
    void Release();

    const PingPong& Stabilised() const { return fullStab; }
    const PingPong& Reveal() const { return reveal; }
    // The reveal history the main pass reads; the neutral texture stands in while it is missing.
    GLuint RevealTexture() const { return reveal.Current().Texture(); }
    Size StageSize() const { return {fullStab[0].Width(), fullStab[0].Height()}; }
    bool Active() const { return fullStageActive; }
    bool RevealActive() const { return revealActive; }
    const ffgl::ShaderProgram& RevealProgram() const { return revealProgram; }

private:
    bool PrepareReveal(PassRunner& runner);

    ffgl::ShaderProgram fullStabProgram;
    ffgl::ShaderProgram revealChangesProgram;
    ffgl::ShaderProgram revealProgram;
    PingPong fullStab;
    PingPong reveal;
    RenderTarget revealChanges;  // which texels changed this frame, made with the reveal history
    bool fullStageActive = false;
    bool revealActive = false;
};

}  // namespace quarn
