// The main pass: the effect's program over the whole output with every analysis field bound on
// its fixed unit. A field that does not exist this frame is seen as the neutral texture.
#include "framework/FXBase.h"
#include "framework/FrameMath.h"
#include "framework/passes/PassUtil.h"

namespace quarn {

ffgl::ShaderProgram& FXBase::MainProgramForFrame(const ffglqs::UniformLocations*& locations) {
    locations = nullptr;
    const FrameControls& c = controls;
    const unsigned blocks = IdleBlocks(ValueOr(c.inertia, 1.0f), ValueOr(c.studio3D, 0.0f), ValueOr(c.motionMode, 0.0f),
                                       ValueOr(c.motion, 0.0f));
    const unsigned idle = (blocks | IdleInertiaPath(blocks, frameValues.bigOutput)) & CompiledBlocks(mainSwitches);
    if (idle == 0) return shader;
    MainVariant& variant = mainVariants[idle];
    if (!variant.program.IsReady() && !variant.failed) {
        // Built through the program cache like every program, so a second instance compiles nothing.
        const std::string text = AssembleMainText(effectSource, WithoutBlocks(mainSwitches, idle));
        variant.failed = !variant.program.Build(ffglqs::kEffectVertexShader, WithPrologue(text));
        if (!variant.failed) ResolveUniforms(variant.program, variant.locations);
    }
    if (variant.failed) return shader;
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
        // A variant takes the frame's standard and control values here; the full program had them
        // before the frame began.
        if (locations) UploadUniforms(*locations);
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
