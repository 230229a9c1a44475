/*
 * Turns the motion controls into thresholds and decay factors, and draws the passes that use them.
 * DecideFullStage compares a frame's requests with the flags kept from the frame before and
 * restarts the warm-ups when a history has a gap. DrawMotionField is a single pass, while
 * DrawRevealHistory draws two, the second sampling what the first wrote. The caller owns the state
 * and the textures, and the previous texture must differ from the target a pass draws into.
 */
#include "framework/passes/Motion.h"

#include <algorithm>
#include <cmath>

#include "framework/FrameMath.h"
#include "framework/passes/PassUtil.h"

namespace quarn {

float MotionDecayFor(float motionDecay, float analysisDt) {
    // The cap below 1 makes the history fade over any positive time step. At 0.92, a step of 1/60
    // s gives 0.92 and one of 1/30 s gives 0.92 squared, about 0.846.
    const float base = std::clamp(motionDecay, 0.0f, 0.999f);
    const float exponent = 60.0f * analysisDt;
    return static_cast<float>(std::pow(static_cast<double>(base), static_cast<double>(exponent)));
}

float RevealThreshold(float motionSens) {
    // Higher sensitivity lowers the threshold: 0.14 at 0, 0.074 at 0.6 and 0.03 at 1.
    return 0.14f - 0.11f * motionSens;
}

bool RevealRequested(bool hasMotionControls, float motionMode, float motion) {
    return hasMotionControls && motionMode > 0.5f && motion > 0.001f;
}

bool EdgeRequested(float scope, float edgeSmooth) {
    return scope >= 0.5f && edgeSmooth > 0.001f;
}

bool DecideFullStage(FullStageState& state, bool edgeRequested, bool revealRequested) {
    // The warm counters can stay as they are here, because clearing fullStageActive makes the next
    // start reset both.
    if (!edgeRequested && !revealRequested) {
        state.fullStageActive = false;
        state.revealActive = false;
        return false;
    }
    if (!state.fullStageActive) {
        state.stabWarm = 2;
        state.revealWarm = 2;
    }
    // The stage may already be running for the edges alone. Then only the reveal history restarts,
    // and the stabilisation keeps its warm-up progress.
    if (revealRequested && !state.revealActive) state.revealWarm = 2;
    state.fullStageActive = true;
    state.revealActive = revealRequested;
    return true;
}

void DrawMotionField(ffgl::ShaderProgram& program, PassRunner& runner, GLuint inputTexture, GLuint prevTex,
                     const RenderTarget& target, const MotionFieldParams& params) {
    DrawPass(runner, passes::kMotionField, target, program,
             {{samplers::inputTexture, 0, inputTexture}, {samplers::prevTex, 1, prevTex}}, [&](ffgl::ShaderProgram& p) {
                 // The enumerators index kNames, so both lists must keep the same order.
                 enum { kMaxUV, kFieldTexel, kSens, kDecay, kWarm };
                 static const ffgl::UniformTable kNames{"maxUV", "fieldTexel", "sens", "decay", "warm"};
                 const ffgl::Uniforms u = p.Resolve(kNames);
                 u.Set(kMaxUV, params.maxUVx, params.maxUVy);
                 u.Set(kFieldTexel, params.texelX, params.texelY);
                 u.Set(kSens, params.sens);
                 u.Set(kDecay, params.decay);
                 u.Set(kWarm, params.warm ? 1.0f : 0.0f);
             });
}

void DrawRevealHistory(const RevealPrograms& programs, PassRunner& runner, GLuint curTex, GLuint prevTex,
                       GLuint histTex, const RenderTarget& changed, const RenderTarget& target,
                       const RevealParams& params) {
    DrawPass(runner, passes::kRevealChanges, changed, programs.changes,
             {{samplers::curTex, 0, curTex}, {samplers::prevTex, 1, prevTex}}, [&](ffgl::ShaderProgram& p) {
                 enum { kThr };
                 static const ffgl::UniformTable kNames{"thr"};
                 p.Resolve(kNames).Set(kThr, params.thr);
             });
    // Must follow the pass above, whose output it samples as changedTex.
    DrawPass(runner, passes::kReveal, target, programs.history,
             {{samplers::changedTex, 0, changed.Texture()}, {samplers::histTex, 2, histTex}},
             [&](ffgl::ShaderProgram& p) {
                 enum { kTexel, kDecay, kWarm };
                 static const ffgl::UniformTable kNames{"texel", "decay", "warm"};
                 const ffgl::Uniforms u = p.Resolve(kNames);
                 u.Set(kTexel, params.texelX, params.texelY);
                 u.Set(kDecay, params.decay);
                 u.Set(kWarm, params.warm ? 1.0f : 0.0f);
             });
}

ControlRows MotionControls() {
    return {
        OptionControl("Motion_Mode", {"No Motion", "Motion"}, 0, &FrameSettings::motionMode),
        RangeControl("Motion", 1.0f, 0.0f, 1.0f, &FrameSettings::motion),
        RangeControl("Motion_Sens", 0.6f, 0.0f, 1.0f, &FrameSettings::motionSens),
        RangeControl("Motion_Decay", 0.92f, 0.0f, 0.99f, &FrameSettings::motionDecay),
    };
}

}  // namespace quarn
