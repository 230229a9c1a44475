// The main pass: the effect's program over the whole output with every analysis field bound on
// its fixed unit. A field that does not exist this frame is seen as the neutral texture.
#include "framework/FXBase.h"
#include "framework/FrameMath.h"
#include "framework/passes/PassUtil.h"

namespace quarn {

void FXBase::DrawMainProgram(bool offscreen, int targetWidth, int targetHeight) {
    const FrameValues& f = frameValues;
    ffgl::ShaderProgram& program = shader;
    ffgl::ScopedShaderBinding binding(program.Handle());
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
    PassSampler memorySamplers[6];
    const int memoryCount = memory.MainPassSamplers(memorySamplers);
    ScopedSamplers memoryBound(program, memorySamplers, memoryCount);
    memory.SetMainPassUniforms(program, hostTime);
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
