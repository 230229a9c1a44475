/*
 * Advances the physics step from the field and the two previous physics textures, and draws the
 * pre-filter that reads a physics texture. DrawPhysics writes its two results in one draw when
 * given an existing target pair, and otherwise in two draws of the same program.
 */
#include "framework/passes/Physics.h"

#include <algorithm>

#include "framework/FrameMath.h"
#include "framework/passes/PassUtil.h"

namespace quarn {

void DrawPhysics(ffgl::ShaderProgram& program, PassRunner& runner, GLuint fieldTex, GLuint physTex, GLuint physVTex,
                 const RenderTarget& springOut, const RenderTarget& physOut, const PhysicsParams& params,
                 const TargetPair* both) {
    // The generic target parameter lets one lambda serve both a single target and a pair, so the
    // inputs and uniforms are identical on either path and only the stage differs.
    auto draw = [&](const PassName& name, const auto& target, int stage) {
        DrawPass(
            runner, name, target, program,
            {{samplers::fieldTex, 0, fieldTex}, {samplers::physTex, 1, physTex}, {samplers::physVTex, 2, physVTex}},
            [&](ffgl::ShaderProgram& p) {
                enum { kFieldTexel, kDt, kWarm, kInertia, kStage };
                static const ffgl::UniformTable kNames{"fieldTexel", "dt", "warm", "inertia", "stage"};
                const ffgl::Uniforms u = p.Resolve(kNames);
                u.Set(kFieldTexel, params.texelX, params.texelY);
                u.Set(kDt, params.dt);
                u.Set(kWarm, params.warm ? 1.0f : 0.0f);
                u.Set(kInertia, params.inertia);
                u.Set(kStage, static_cast<float>(stage));
            });
    };
    // The step's 170-odd reads per texel are the same for both outputs, so one draw that writes
    // both costs half of two; at stage 0 output 0 is the spring state and output 1 the field.
    if (both && both->Exists()) {
        draw(passes::kPhysics, *both, 0);
        return;
    }
    // Neither draw samples the other's output; both repeat the step from the same inputs, and the
    // stage selects the result to write.
    draw(passes::kSpring, springOut, 0);
    draw(passes::kPhysics, physOut, 1);
}

float InertiaAspect(int viewportWidth, int viewportHeight) {
    // Height over width, so 1920 x 1080 gives 0.5625. The lower bound of 1 keeps a zero width from
    // dividing by zero.
    return static_cast<float>(viewportHeight) / static_cast<float>(std::max(1, viewportWidth));
}

void DrawInertiaPrefilter(ffgl::ShaderProgram& program, PassRunner& runner, GLuint physTex, const RenderTarget& target,
                          float aspYX) {
    DrawPass(runner, passes::kInertia, target, program, {{samplers::physTex, 0, physTex}}, [&](ffgl::ShaderProgram& p) {
        enum { kAspYX };
        static const ffgl::UniformTable kNames{"aspYX"};
        const ffgl::Uniforms u = p.Resolve(kNames);
        u.Set(kAspYX, aspYX);
    });
}

}  // namespace quarn
