// The debris steps of a frame: preparation before the main pass, then simulation and drawing in
// the "debris" slot, after the main pass has drawn into the capture target.
#include "framework/FXBase.h"
#include "framework/passes/DebrisRender.h"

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

namespace {
DebrisStateTextures StateOf(const RenderTarget& s0, const RenderTarget& s1, const RenderTarget& s2,
                            const RenderTarget& s3) {
    return {s0.Texture(), s1.Texture(), s2.Texture(), s3.Texture()};
}
}  // namespace

// Before the flip: the simulation has just written the back buffers; the atlas goes to the back too.
void FXBase::CaptureDebrisAtlas() {
    const RenderTarget* capture = debris.Capture();
    if (!capture) return;
    quarn::CaptureDebrisAtlas(
        debris.AtlasProgram(), runner, debris.BackAtlas(), debris.FrontAtlas().Texture(), capture->Texture(),
        StateOf(debris.BackState(0), debris.BackState(1), debris.BackState(2), debris.BackState(3)), debris.Aspect());
}

// After the flip: the front buffers hold this frame's state and atlas.
void FXBase::DrawDebris() {
    const RenderTarget* capture = debris.Capture();
    if (!capture) return;
    DebrisDrawInputs in;
    in.capture = capture->Texture();
    in.atlas = debris.FrontAtlas().Texture();
    in.state = StateOf(debris.FrontState(0), debris.FrontState(1), debris.FrontState(2), debris.FrontState(3));
    in.aspect = debris.Aspect();
    in.lastDt = analysisStep.analysisDt;
    in.ptime = debris.PTime();
    const DebrisMaterial& row = kDebrisMaterials[DebrisMaterialRow(ValueOr(controls.material, 0.0f), autoMaterial)];
    const GLint* vp = frameValues.hostViewport;
    if (const RenderTarget* tiles = debris.PrepareTiles(vp[2], vp[3])) {
        in.reached = debris.ReachQuery();
        BinDebrisTiles(debris.TilesProgram(), runner, *tiles, in, row, vp);
        in.tiles = tiles->Texture();
        DrawEmptyDebrisSquares(debris.EmptyProgram(), runner, in, vp);
    }
    quarn::DrawDebris(debris.RenderProgram(), runner, in, row, vp);
}

void FXBase::RunDebris() {
    SimulateDebris();
    CaptureDebrisAtlas();
    debris.Flip();
    const GLint* vp = frameValues.hostViewport;
    bindings.Viewport(vp[0], vp[1], vp[2], vp[3]);
    DrawDebris();
}

}  // namespace quarn
