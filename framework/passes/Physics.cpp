#include "framework/passes/Physics.h"

#include <algorithm>

#include "framework/FXBase.h"
#include "framework/FrameMath.h"
#include "framework/passes/PassUtil.h"

namespace quarn {

void DrawPhysics(ffgl::ShaderProgram& program, const ffgl::ScreenQuad& quad, GLuint fieldTex, GLuint physTex,
                 GLuint physVTex, const RenderTarget& springOut, const RenderTarget& physOut,
                 const PhysicsParams& params, const TargetPair* both) {
    auto draw = [&](const auto& target, int stage) {
        DrawPass(target, program, quad, {{"fieldTex", 0, fieldTex}, {"physTex", 1, physTex}, {"physVTex", 2, physVTex}},
                 [&](ffgl::ShaderProgram& p) {
                     p.SetVec2("fieldTexel", params.texelX, params.texelY);
                     p.SetFloat("dt", params.dt);
                     p.SetFloat("warm", params.warm ? 1.0f : 0.0f);
                     p.SetFloat("inertia", params.inertia);
                     p.SetFloat("stage", static_cast<float>(stage));
                 });
    };
    // The step's 170-odd reads per texel are the same for both outputs, so one draw that writes
    // both costs half of two; stage 0 puts the spring state on output 0 and the field on output 1.
    if (both && both->Exists()) {
        draw(*both, 0);
        return;
    }
    draw(springOut, 0);
    draw(physOut, 1);
}

float InertiaAspect(int viewportWidth, int viewportHeight) {
    return static_cast<float>(viewportHeight) / static_cast<float>(std::max(1, viewportWidth));
}

void DrawInertiaPrefilter(ffgl::ShaderProgram& program, const ffgl::ScreenQuad& quad, GLuint physTex,
                          const RenderTarget& target, float aspYX) {
    DrawPass(target, program, quad, {{"physTex", 0, physTex}},
             [&](ffgl::ShaderProgram& p) { p.SetFloat("aspYX", aspYX); });
}

// ---- FXBase ---------------------------------------------------------------------------------------------------

void FXBase::RunPhysics() {
    const int next = 1 - physIndex;
    PhysicsParams params;
    params.texelX = kFieldTexelX;
    params.texelY = 1.0f / static_cast<float>(fieldSize.height);
    params.dt = analysisStep.analysisDt;
    params.inertia = ControlOr("Inertia", 1.0f);
    params.warm = physWarm <= 0;
    DrawPhysics(physicsProgram, quad, fieldStab[fieldStabIndex].Texture(), physTargets[physIndex].Texture(),
                springTargets[physIndex].Texture(), springTargets[next], physTargets[next], params, &physPairs[next]);
    physIndex = next;
    if (physWarm > 0) --physWarm;
}

void FXBase::RunInertiaPrefilter() {
    const GLint* vp = frameValues.hostViewport;
    DrawInertiaPrefilter(inertiaProgram, quad, physTargets[physIndex].Texture(), inertiaTarget,
                         InertiaAspect(vp[2], vp[3]));
}

}  // namespace quarn
