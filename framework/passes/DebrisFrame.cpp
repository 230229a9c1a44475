// The debris steps of a frame: preparation before the main pass, then simulation and drawing in
// the "debris" slot, after the main pass has drawn into the capture target.
#include "framework/FXBase.h"
#include "framework/passes/PassUtil.h"

namespace quarn {

bool FXBase::PrepareDebris(int width, int height) {
    return debris.Prepare(width, height);
}

void FXBase::SimulateDebris() {
    DebrisStepInputs in;
    in.fieldTex = fieldStab[fieldStabIndex].Texture();
    in.physTex = physTargets[physIndex].Texture();
    in.useMotion = hasMotionControls;
    in.motionTex = hasMotionControls ? motionTargets[motionIndex].Texture() : in.fieldTex;
    in.dt = analysisStep.analysisDt;
    in.amount = ControlOr("Debris", 0.0f);
    in.inertia = ControlOr("Inertia", 1.0f);
    in.collide = ControlOr("Collide", 1.0f);
    in.ground = ControlOr("Ground", 1.0f);
    in.row = DebrisMaterialRow(ControlOr("Material", 0.0f), autoMaterial);
    debris.Simulate(quad, in);
}

void FXBase::DrawDebris() {
    const RenderTarget* capture = debris.Capture();
    if (!capture) return;
    ffgl::ShaderProgram& program = debris.RenderProgram();
    ffgl::ScopedShaderBinding binding(program.Handle());
    ScopedSamplers samplers(program, {{"fxTex", 0, capture->Texture()}});
    quad.Draw();
}

void FXBase::RunDebris() {
    SimulateDebris();
    debris.Flip();
    const GLint* vp = frameValues.hostViewport;
    glViewport(vp[0], vp[1], vp[2], vp[3]);
    DrawDebris();
}

}  // namespace quarn
