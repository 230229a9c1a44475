// Motion detection: the motion field at field resolution (decaying history, raw motion, luma) and
// the full-resolution reveal history that restricts the effect to where the performer moves.
#pragma once

#include "framework/Controls.h"
#include "framework/passes/PassRunner.h"
#include "gl/Program.h"
#include "gl/RenderTarget.h"

namespace quarn {

// Persistence of both motion histories for one analysis step: pow(clamp(motionDecay, 0, 0.999),
// 60 * analysisDt), the factors in float and the power in double.
float MotionDecayFor(float motionDecay, float analysisDt);

// Change of stabilised luma (or 0.8 x alpha) that counts a full-resolution texel as changed.
float RevealThreshold(float motionSens);

bool RevealRequested(bool hasMotionControls, float motionMode, float motion);
bool EdgeRequested(float scope, float edgeSmooth);

// What the full-resolution stage remembers between frames.
struct FullStageState {
    bool fullStageActive = false;  // the stage ran on the previous frame
    bool revealActive = false;     // the reveal was requested on the previous frame
    int stabWarm = 2;
    int revealWarm = 2;
};

// Updates the stage state for this frame's requests; true when the stage runs. A stage that
// starts after a frame without it, or a reveal that turns on, restarts the warm-ups.
bool DecideFullStage(FullStageState& state, bool edgeRequested, bool revealRequested);

struct MotionFieldParams {
    float maxUVx = 1.0f, maxUVy = 1.0f;
    float texelX = 0.0f, texelY = 0.0f;  // one field texel in uv
    float sens = 0.6f;
    float decay = 0.92f;
    bool warm = false;
};

// Motion of `inputTexture` against the previous motion field `prevTex` into `target`.
void DrawMotionField(ffgl::ShaderProgram& program, PassRunner& runner, GLuint inputTexture, GLuint prevTex,
                     const RenderTarget& target, const MotionFieldParams& params);

struct RevealParams {
    float texelX = 0.0f, texelY = 0.0f;  // one texel of the full-resolution stage
    float thr = 0.074f;
    float decay = 0.92f;
    bool warm = false;
};

// The two programs of the reveal history: the texels that changed, then the count and the history.
struct RevealPrograms {
    ffgl::ShaderProgram& changes;
    ffgl::ShaderProgram& history;
};

// Reveal history from the stabilised current and previous frames and the current history: which
// texels changed into `changed` (GL_R8, the stage's size), then the new history into `target`.
void DrawRevealHistory(const RevealPrograms& programs, PassRunner& runner, GLuint curTex, GLuint prevTex,
                       GLuint histTex, const RenderTarget& changed, const RenderTarget& target,
                       const RevealParams& params);

// Motion_Mode, Motion, Motion_Sens and Motion_Decay: added by the framework unless the effect brings its own
// Motion_Sens; read from the effect's own controls of these names otherwise.
ControlRows MotionControls();

}  // namespace quarn
