#include "framework/passes/Physics.h"

#include <algorithm>

#include "framework/FXBase.h"
#include "framework/FrameMath.h"
#include "framework/passes/PassUtil.h"

namespace quarn {

void DrawPhysics(ffgl::ShaderProgram& program, PassRunner& runner, GLuint fieldTex, GLuint physTex, GLuint physVTex,
                 const RenderTarget& springOut, const RenderTarget& physOut, const PhysicsParams& params) {
    // Two plain draws of the same step rather than one draw with two outputs; they differ only in
    // what they store.
    const RenderTarget* outputs[2] = {&springOut, &physOut};
    const PassName* names[2] = {&passes::kSpring, &passes::kPhysics};
    for (int stage = 0; stage < 2; ++stage) {
        DrawPass(runner, *names[stage], *outputs[stage], program,
                 {{"fieldTex", 0, fieldTex}, {"physTex", 1, physTex}, {"physVTex", 2, physVTex}},
                 [&](ffgl::ShaderProgram& p) {
                     p.SetVec2("fieldTexel", params.texelX, params.texelY);
                     p.SetFloat("dt", params.dt);
                     p.SetFloat("warm", params.warm ? 1.0f : 0.0f);
                     p.SetFloat("inertia", params.inertia);
                     p.SetFloat("stage", static_cast<float>(stage));
                 });
    }
}

float InertiaAspect(int viewportWidth, int viewportHeight) {
    return static_cast<float>(viewportHeight) / static_cast<float>(std::max(1, viewportWidth));
}

void DrawInertiaPrefilter(ffgl::ShaderProgram& program, PassRunner& runner, GLuint physTex, const RenderTarget& target,
                          float aspYX) {
    DrawPass(runner, passes::kInertia, target, program, {{"physTex", 0, physTex}},
             [&](ffgl::ShaderProgram& p) { p.SetFloat("aspYX", aspYX); });
}

// ---- FXBase ---------------------------------------------------------------------------------------------------

void FXBase::RunPhysics() {
    PhysicsParams params;
    params.texelX = kFieldTexelX;
    params.texelY = 1.0f / static_cast<float>(fieldSize.height);
    params.dt = analysisStep.analysisDt;
    params.inertia = ValueOr(controls.inertia, 1.0f);
    params.warm = physics.WarmedUp();
    DrawPhysics(physicsProgram, runner, fieldStab.Current().Texture(), physics.Current().phys.Texture(),
                physics.Current().spring.Texture(), physics.Next().spring, physics.Next().phys, params);
    physics.Advance();
}

void FXBase::RunInertiaPrefilter() {
    const GLint* vp = frameValues.hostViewport;
    DrawInertiaPrefilter(inertiaProgram, runner, physics.Current().phys.Texture(), inertiaTarget,
                         InertiaAspect(vp[2], vp[3]));
}

}  // namespace quarn
