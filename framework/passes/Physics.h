// Body physics at field resolution: the body velocity measured by optical flow on the soft mask and
// the damped spring driven by its acceleration, plus the once-per-frame low-pass of the spring's
// displacement for big outputs.
#pragma once

#include "framework/passes/PassRunner.h"
#include "gl/Program.h"
#include "gl/RenderTarget.h"

namespace quarn {

struct PhysicsParams {
    float texelX = 0.0f, texelY = 0.0f;  // one field texel in uv
    float dt = 1.0f / 60.0f;             // this frame's analysis step
    float inertia = 1.0f;
    bool warm = false;
};

// Both stages of one physics step from the mask field `fieldTex` and the current physics and
// spring-state textures: the new spring state into `springOut`, the new physics field into
// `physOut`. With `both` (a pair over springOut and physOut, in that order) the step is one draw
// with two outputs; without it, two draws that each keep one output.
void DrawPhysics(ffgl::ShaderProgram& program, PassRunner& runner, GLuint fieldTex, GLuint physTex, GLuint physVTex,
                 const RenderTarget& springOut, const RenderTarget& physOut, const PhysicsParams& params,
                 const TargetPair* both = nullptr);

// Output height over width, in float, with a width of 0 counted as 1.
float InertiaAspect(int viewportWidth, int viewportHeight);

// The 9-tap low-pass of the displacement in `physTex` into `target` (rg, b 0, a 1).
void DrawInertiaPrefilter(ffgl::ShaderProgram& program, PassRunner& runner, GLuint physTex, const RenderTarget& target,
                          float aspYX);

}  // namespace quarn
