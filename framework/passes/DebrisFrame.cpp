// The debris steps of a frame: preparation before the main pass, then simulation and drawing in
// the "debris" slot, after the main pass has drawn into the capture target.
#include "framework/FXBase.h"

namespace quarn {

bool FXBase::PrepareDebris(int width, int height) {
    return debris.Prepare(runner, width, height);
}

void FXBase::SimulateDebris() {
    DebrisStepInputs in;
    in.fieldTex = fieldStab.Current().Texture();
    in.physTex = physics.Current().phys.Texture();
    in.useMotion = hasMotionControls;
    in.motionTex = hasMotionControls ? motion.Current().Texture() : in.fieldTex;
    in.dt = analysisStep.analysisDt;
    in.amount = ValueOr(controls.debris, 0.0f);
    in.inertia = ValueOr(controls.inertia, 1.0f);
    in.collide = ValueOr(controls.collide, 1.0f);
    in.ground = ValueOr(controls.ground, 1.0f);
    in.row = DebrisMaterialRow(ValueOr(controls.material, 0.0f), autoMaterial);
    debris.Simulate(runner, in);
}

void FXBase::DrawDebris() {
    const RenderTarget* capture = debris.Capture();
    if (!capture) return;
    runner.Draw(
        passes::kDebrisRender, PassTarget::Host(frameValues.hostViewport), debris.RenderProgram(),
        {{"fxTex", 0, capture->Texture()}}, [](ffgl::ShaderProgram&) {}, [] {});
}

void FXBase::RunDebris() {
    SimulateDebris();
    debris.Flip();
    const GLint* vp = frameValues.hostViewport;
    bindings.Viewport(vp[0], vp[1], vp[2], vp[3]);
    DrawDebris();
}

}  // namespace quarn
