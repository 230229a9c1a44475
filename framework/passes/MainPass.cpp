// The main pass: the effect's program over the whole output with every analysis field bound on
// its fixed unit. A field that does not exist this frame is seen as the neutral texture.
#include "framework/FXBase.h"
#include "framework/FrameMath.h"
#include "framework/passes/PassUtil.h"

namespace quarn {

void FXBase::DrawMainProgram(const PassTarget& target, bool offscreen) {
    const FrameValues& f = frameValues;
    const GLuint motionTexture = hasMotionControls ? motion.Current().Texture() : 0;
    const GLuint inertia = f.bigOutput ? inertiaTarget.Texture() : 0;
    const auto setUniforms = [&](ffgl::ShaderProgram& program) {
        program.SetVec2("maxUV", f.maxUVx, f.maxUVy);
        program.SetVec2("fieldTexel", kFieldTexelX, 1.0f / static_cast<float>(f.fieldHeight));
        if (offscreen)
            program.SetVec2("resolution", static_cast<float>(target.viewport[2]),
                            static_cast<float>(target.viewport[3]));
        program.SetFloat("beatClock", f.beatClock);
        if (genericInertia) program.SetFloat("fxInertiaPre", f.bigOutput ? 1.0f : 0.0f);
        if (brandEnabled) BindBrand(shader.Handle());
        OnBeforeMainDraw();
    };
    const auto afterDraw = [&] {
        OnAfterMainDraw();
        if (brandEnabled) UnbindBrand();
    };
    runner.Draw(passes::kMain, target, shader,
                {
                    {"inputTexture", 0, OrNeutral(f.frameInput)},
                    {"maskField", 1, OrNeutral(fieldStab.Current().Texture())},
                    {"motionField", 3, OrNeutral(motionTexture)},
                    {"physField", 5, OrNeutral(physics.Current().phys.Texture())},
                    {"inertiaField", 15, OrNeutral(inertia)},
                    {"revealField", 6, OrNeutral(reveal.Current().Texture())},
                },
                setUniforms, afterDraw);
}

}  // namespace quarn
