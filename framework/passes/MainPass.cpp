// The main pass: the effect's program over the whole output with every analysis field bound on
// its fixed unit. A field that does not exist this frame is seen as the neutral texture.
#include "framework/FXBase.h"
#include "framework/FrameMath.h"
#include "framework/passes/PassUtil.h"

namespace quarn {

ffgl::ShaderProgram& FXBase::MainProgramForFrame(const ffglqs::UniformLocations*& locations) {
    locations = nullptr;
    const unsigned idle = IdleBlocks(ControlOr("Inertia", 1.0f), ControlOr("Studio_3D", 0.0f),
                                     ControlOr("Motion_Mode", 0.0f), ControlOr("Motion", 0.0f)) &
                          CompiledBlocks(mainSwitches);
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

void FXBase::DrawMainProgram(bool offscreen, int targetWidth, int targetHeight) {
    const FrameValues& f = frameValues;
    const ffglqs::UniformLocations* locations = nullptr;
    ffgl::ShaderProgram& program = MainProgramForFrame(locations);
    ffgl::ScopedShaderBinding binding(program.Handle());
    if (locations) UploadUniforms(*locations);
    const GLuint motion = hasMotionControls ? motionTargets[motionIndex].Texture() : 0;
    const GLuint reveal = revealTargets[revealIndex].Texture();
    const GLuint inertia = f.bigOutput ? inertiaTarget.Texture() : 0;
    ScopedSamplers samplers(program, {
                                         {"inputTexture", 0, OrNeutral(f.frameInput)},
                                         {"maskField", 1, OrNeutral(fieldStab[fieldStabIndex].Texture())},
                                         {"motionField", 3, OrNeutral(motion)},
                                         {"physField", 5, OrNeutral(physTargets[physIndex].Texture())},
                                         {"inertiaField", 15, OrNeutral(inertia)},
                                         {"revealField", 6, OrNeutral(reveal)},
                                     });
    program.SetVec2("maxUV", f.maxUVx, f.maxUVy);
    program.SetVec2("fieldTexel", kFieldTexelX, 1.0f / static_cast<float>(f.fieldHeight));
    if (offscreen) program.SetVec2("resolution", static_cast<float>(targetWidth), static_cast<float>(targetHeight));
    program.SetFloat("beatClock", f.beatClock);
    if (genericInertia) program.SetFloat("fxInertiaPre", f.bigOutput ? 1.0f : 0.0f);
    if (brandEnabled) BindBrand(program.Handle());
    OnBeforeMainDraw();
    quad.Draw();
    OnAfterMainDraw();
    if (brandEnabled) UnbindBrand();
}

}  // namespace quarn
