// The analysis fields of a frame at field resolution (480 x height, GL_RGBA16F): the person mask
// and its blurs, its temporal stabilisation, the motion field, the body physics and, for big
// outputs, the low-pass of the spring displacement. Owns the targets and programs of these passes
// and the analysis step they advance; FXBase drives it once per frame.
#pragma once

#include <string>
#include <vector>

#include "framework/Controls.h"
#include "framework/FrameClock.h"
#include "framework/FrameMath.h"
#include "framework/passes/PassRunner.h"
#include "gl/PingPong.h"
#include "gl/Program.h"
#include "gl/RenderTarget.h"

namespace quarn {

// One step of the body physics: the physics field and the spring state it was computed with.
struct PhysicsSlot {
    RenderTarget phys;
    RenderTarget spring;
    TargetPair both;  // spring and phys drawn at once; without it the step takes two draws
};

// What the field passes read from the frame.
struct FieldInputs {
    GLuint frameInput = 0;  // the host picture, or the stabilised one
    float maxUVx = 1.0f, maxUVy = 1.0f;
    float maskMode = 0.0f;
    // The controls' values come from the frame's snapshot (FieldControls, MotionControls).
    float lumaKey = 0.0f;
    float edgeSmooth = 0.0f;
    float edgeFade = 0.0f;  // of the previous analysis step (EdgeFadeFor)
    float motionSens = 0.0f;
    float motionDecay = 0.0f;  // of the previous analysis step (MotionDecayFor)
    float inertia = 0.0f;
    bool bigOutput = false;
    int viewportWidth = 0, viewportHeight = 0;
    double hostTime = 0.0;
};

class AnalysisFields {
public:
    // Which optional passes the effect has; fixed when the effect is finished.
    void Configure(bool withMotion, bool withInertia) {
        hasMotion = withMotion;
        genericInertia = withInertia;
    }
    // Adds the field programs to the set GL initialisation builds.
    void Build(std::vector<ffgl::ProgramRequest>& set, const std::string& vertex);
    // Every target at 480 x `height`. A new size, or any target missing, starts the whole group again:
    // the targets are made at that size, the histories cleared, the warm-ups and the analysis step
    // started again. True when the group is complete.
    bool Prepare(PassRunner& runner, int height);
    // Mask, stabilisation, motion, analysis step, physics and, for big outputs, the inertia low-pass.
    void Run(PassRunner& runner, const FieldInputs& in);
    // GL de-initialisation: targets and programs; the analysis step keeps its clock.
    void Release();

    Size FieldSize() const { return {fieldRaw.Width(), fieldRaw.Height()}; }
    const RenderTarget& MaskField() const { return fieldStab.Current(); }
    const RenderTarget& MotionField() const { return motion.Current(); }
    const RenderTarget& PhysicsField() const { return physics.Current().phys; }
    const RenderTarget& InertiaField() const { return inertiaTarget; }
    const PingPong& FieldStab() const { return fieldStab; }
    const PingPong& Motion() const { return motion; }
    const PingPongOf<PhysicsSlot>& Physics() const { return physics; }
    const AnalysisStep& Step() const { return step; }
    bool HasMotion() const { return hasMotion; }

private:
    void RunMaskField(PassRunner& runner, const FieldInputs& in);
    void RunPhysics(PassRunner& runner, const FieldInputs& in);

    bool hasMotion = false;
    bool genericInertia = false;

    ffgl::ShaderProgram maskFieldProgram;
    ffgl::ShaderProgram blurProgram;
    ffgl::ShaderProgram motionProgram;
    ffgl::ShaderProgram physicsProgram;
    ffgl::ShaderProgram fieldStabProgram;
    ffgl::ShaderProgram inertiaProgram;

    RenderTarget fieldRaw;
    RenderTarget fieldBlurTemp;
    PingPong fieldStab;
    PingPong motion;
    PingPongOf<PhysicsSlot> physics;
    RenderTarget inertiaTarget;

    AnalysisStep step;
};

// Edge_Smooth, Inertia, Scope, Mask_Source and Luma_Key; the scope preset (framework/EffectPresets.h) chooses
// the defaults of Scope and Mask_Source. Without a Scope control the mask is the person's.
ControlRows FieldControls(int scopePreset);

}  // namespace quarn
