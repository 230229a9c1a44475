// The main pass: the effect's program over the whole output with every analysis field bound on
// its fixed unit. A field that does not exist this frame is seen as the neutral texture.
#include "framework/FXBase.h"
#include "framework/FrameMath.h"
#include "framework/passes/PassUtil.h"

namespace quarn {

unsigned FXBase::IdleMainBlocks(bool bigOutput) const {
    const FrameControls& c = controls;
    const unsigned blocks = IdleBlocks(ValueOr(c.inertia, 1.0f), ValueOr(c.studio3D, 0.0f), ValueOr(c.motionMode, 0.0f),
                                       ValueOr(c.motion, 0.0f)) |
                            IdleVolumeBlock(ValueOr(c.volume3D, 1.0f));
    return (blocks | IdleInertiaPath(blocks, bigOutput)) & CompiledBlocks(mainSwitches);
}

void FXBase::StartMainVariant(unsigned idle) {
    MainVariant& variant = mainVariants[idle];
    if (idle == 0 || variant.program.IsReady() || variant.program.BuildPending() || variant.failed) return;
    // Through the program cache like every program, so a second instance compiles nothing.
    const std::string text = AssembleMainText(effectSource, WithoutBlocks(mainSwitches, idle));
    variant.program.StartBuild(ffglqs::kEffectVertexShader, WithPrologue(text));
}

bool FXBase::MainVariantDrawable(unsigned idle) {
    MainVariant& variant = mainVariants[idle];
    // Only this function makes a variant ready, and it looks the uniforms up in the same call.
    if (variant.program.IsReady()) return true;
    if (variant.failed) return false;
    StartMainVariant(idle);
    if (!variant.program.FinishBuild()) return false;
    variant.failed = !variant.program.IsReady();
    if (!variant.failed) ResolveUniforms(variant.program, variant.locations);
    return !variant.failed;
}

ffgl::ShaderProgram& FXBase::MainProgramForFrame(const ffglqs::UniformLocations*& locations) {
    locations = &MainLocations();
    const unsigned idle = IdleMainBlocks(frameValues.bigOutput);
    if (idle == 0) return shader;
    // Until the driver has the variant, the full program draws: the same picture, a little slower.
    if (!MainVariantDrawable(idle)) return shader;
    MainVariant& variant = mainVariants[idle];
    locations = &variant.locations;
    return variant.program;
}

void FXBase::DrawMainProgram(const PassTarget& target, bool offscreen) {
    const FrameValues& f = frameValues;
    const ffglqs::UniformLocations* locations = nullptr;
    ffgl::ShaderProgram& mainProgram = MainProgramForFrame(locations);
    const GLuint motionTexture = hasMotionControls ? motion.Current().Texture() : 0;
    const GLuint inertia = f.bigOutput ? inertiaTarget.Texture() : 0;
    const auto setUniforms = [&](ffgl::ShaderProgram& program) {
        // Only the program that draws takes the frame's standard and control values.
        UploadUniforms(*locations);
        program.SetVec2("maxUV", f.maxUVx, f.maxUVy);
        program.SetVec2("fieldTexel", kFieldTexelX, 1.0f / static_cast<float>(f.fieldHeight));
        if (offscreen)
            program.SetVec2("resolution", static_cast<float>(target.viewport[2]),
                            static_cast<float>(target.viewport[3]));
        program.SetFloat("beatClock", f.beatClock);
        if (genericInertia) program.SetFloat("fxInertiaPre", f.bigOutput ? 1.0f : 0.0f);
        memory.SetMainPassUniforms(program, hostTime);
        if (brandEnabled) BindBrand(program.Handle());
        OnBeforeMainDraw();
    };
    const auto afterDraw = [&] {
        OnAfterMainDraw();
        if (brandEnabled) UnbindBrand();
    };
    PassSampler samplers[6 + EffectMemory::kMaxMainSamplers] = {
        {"inputTexture", 0, OrNeutral(f.frameInput)}, {"maskField", 1, OrNeutral(fieldStab.Current().Texture())},
        {"motionField", 3, OrNeutral(motionTexture)}, {"physField", 5, OrNeutral(physics.Current().phys.Texture())},
        {"inertiaField", 15, OrNeutral(inertia)},     {"revealField", 6, OrNeutral(reveal.Current().Texture())},
    };
    // Memory products are bound only when they exist; a missing one leaves its sampler alone.
    const int count = 6 + memory.MainPassSamplers(samplers + 6);
    runner.Draw(passes::kMain, target, mainProgram, PassSamplers(samplers, count), setUniforms, afterDraw);
}

}  // namespace quarn
