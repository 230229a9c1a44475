// The main pass: the effect's program over the whole output with every analysis field bound on
// its fixed unit. A field that does not exist this frame is seen as the neutral texture.
#include "framework/FXBase.h"
#include "framework/FrameMath.h"
#include "framework/passes/PassUtil.h"
#include "framework/passes/TextureUnits.h"

namespace quarn {

namespace {
enum { kMaxUV, kFieldTexel, kResolution, kBeatClock };
const ffgl::UniformTable kMainUniforms{"maxUV", "fieldTexel", "resolution", "beatClock"};
const ffgl::UniformTable kInertiaUniforms{"fxInertiaPre"};
}  // namespace

unsigned FXBase::IdleMainBlocks(bool bigOutput) const {
    const FrameControls& c = controls;
    const unsigned blocks = IdleBlocks(ValueOr(c.inertia, 1.0f), ValueOr(c.studio3D, 0.0f), ValueOr(c.motionMode, 0.0f),
                                       ValueOr(c.motion, 0.0f)) |
                            IdleVolumeBlock(ValueOr(c.volume3D, 1.0f));
    return (blocks | IdleInertiaPath(blocks, bigOutput)) & CompiledBlocks(mainSwitches);
}

void FXBase::StartMainVariant(unsigned idle) {
    MainVariant& variant = mainVariants[idle];
    // Built once: a variant that is ready, under way or failed is left as it is until GL de-initialisation.
    if (idle == 0 || variant.program.State() != ffgl::ProgramState::Empty) return;
    // Through the program cache like every program, so a second instance compiles nothing.
    const std::string text = AssembleMainText(effectSource, WithoutBlocks(mainSwitches, idle));
    variant.program.StartBuild(ffglqs::kEffectVertexShader, WithPrologue(text));
}

bool FXBase::MainVariantDrawable(unsigned idle) {
    MainVariant& variant = mainVariants[idle];
    if (variant.program.IsReady()) return true;
    StartMainVariant(idle);
    if (variant.program.State() == ffgl::ProgramState::Building && !variant.program.FinishBuild()) return false;
    return variant.program.IsReady();  // failed: the full program draws
}

ffgl::ShaderProgram& FXBase::MainProgramForFrame() {
    const unsigned idle = IdleMainBlocks(frameValues.bigOutput);
    if (idle == 0) return shader;
    // Until the driver has the variant, the full program draws: the same picture, a little slower.
    if (!MainVariantDrawable(idle)) return shader;
    return mainVariants[idle].program;
}

void FXBase::DrawMainProgram(const PassTarget& target, bool offscreen) {
    const FrameValues& f = frameValues;
    ffgl::ShaderProgram& mainProgram = MainProgramForFrame();
    const GLuint motionTexture = hasMotionControls ? fields.MotionField().Texture() : 0;
    const GLuint inertia = f.bigOutput ? fields.InertiaField().Texture() : 0;
    const auto setUniforms = [&](ffgl::ShaderProgram& program) {
        // Only the program that draws takes the frame's standard and control values.
        UploadUniforms(program);
        const ffgl::Uniforms u = program.Resolve(kMainUniforms);
        u.Set(kMaxUV, f.maxUVx, f.maxUVy);
        u.Set(kFieldTexel, kFieldTexelX, 1.0f / static_cast<float>(f.fieldHeight));
        if (offscreen)
            u.Set(kResolution, static_cast<float>(target.viewport[2]), static_cast<float>(target.viewport[3]));
        u.Set(kBeatClock, f.beatClock);
        // Declared only where the generic inertia is compiled in.
        if (genericInertia) program.Resolve(kInertiaUniforms).Set(0, f.bigOutput ? 1.0f : 0.0f);
        memory.SetMainPassUniforms(program, hostTime);
        if (brandEnabled) BindBrand(program.Handle());
        OnBeforeMainDraw();
    };
    const auto afterDraw = [&] {
        OnAfterMainDraw();
        if (brandEnabled) UnbindBrand();
    };
    PassSampler samplers[6 + EffectMemory::kMaxMainSamplers] = {
        {"inputTexture", kInputUnit, OrNeutral(f.frameInput)},
        {"maskField", kMaskFieldUnit, OrNeutral(fields.MaskField().Texture())},
        {"motionField", kMotionFieldUnit, OrNeutral(motionTexture)},
        {"physField", kPhysFieldUnit, OrNeutral(fields.PhysicsField().Texture())},
        {"inertiaField", kInertiaFieldUnit, OrNeutral(inertia)},
        {"revealField", kRevealFieldUnit, OrNeutral(stage.RevealTexture())},
    };
    // Memory products are bound only when they exist; a missing one leaves its sampler alone.
    const int count = 6 + memory.MainPassSamplers(samplers + 6);
    runner.Draw(passes::kMain, target, mainProgram, PassSamplers(samplers, count), setUniforms, afterDraw);
}

}  // namespace quarn
