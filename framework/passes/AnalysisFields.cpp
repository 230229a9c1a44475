/*
 * Runs the chain of field passes that turns an input frame into mask, motion and physics textures.
 * Build queues the programs, and Prepare must have succeeded before Run, which divides by the
 * field height. The raw mask is blurred, steadied against its own history and fed to physics,
 * while motion reads the input frame and its own history. Passes with a history read Current and
 * write Next, and Advance then makes the new result current for the passes after it.
 */
#include "framework/passes/AnalysisFields.h"

#include "ShaderSources.h"
#include "framework/EffectPresets.h"
#include "framework/passes/MaskField.h"
#include "framework/passes/Motion.h"
#include "framework/passes/Physics.h"

namespace quarn {

// Each request carries the address of a member program, so this object must stay where it is until
// the set is built. The two optional programs depend on the same flags as their targets in
// Prepare.
void AnalysisFields::Build(std::vector<ffgl::ProgramRequest>& set, const std::string& vertex) {
    set.push_back({&maskFieldProgram, vertex, shaders::mask_field});
    set.push_back({&blurProgram, vertex, shaders::blur});
    if (hasMotion) set.push_back({&motionProgram, vertex, shaders::motion_field});
    set.push_back({&physicsProgram, vertex, shaders::physics});
    set.push_back({&fieldStabProgram, vertex, shaders::field_stab});
    if (genericInertia) set.push_back({&inertiaProgram, vertex, shaders::inertia_prefilter});
}

// Made as a whole: each target follows the size through its own Ensure, and once any of them is made again (a
// new size, or one that could not be made before) every history is cleared and every warm-up starts again, so
// histories of different ages are never read together.
bool AnalysisFields::Prepare(PassRunner& runner, int height) {
    const int width = kFieldWidth;
    const GLenum format = GL_RGBA16F;
    bool remade = false;
    const auto ensure = [&](auto& target) {
        // Ensure stands left of the || so that it still runs once `remade` is true.
        remade = target.Ensure(width, height, format) || remade;
        return target.Exists();
    };
    bool complete = ensure(fieldRaw) && ensure(fieldBlurTemp) && ensure(fieldStab);
    complete = complete && (!hasMotion || ensure(motion));
    for (PhysicsSlot* slot : {&physics[0], &physics[1]})
        complete = complete && ensure(slot->phys) && ensure(slot->spring);
    complete = complete && (!genericInertia || ensure(inertiaTarget));
    // `remade` is lost on this return, but the target that failed has to be made before a later
    // call can succeed, and that sets it again.
    if (!complete) return false;
    if (!remade) return true;
    fieldStab.RestartWarmUp();
    if (hasMotion) {
        motion.RestartWarmUp();
        runner.Clear(passes::kMotionField, motion[0]);
        runner.Clear(passes::kMotionField, motion[1]);
    }
    for (PhysicsSlot* slot : {&physics[0], &physics[1]}) {
        // Without the pair the physics step falls back to two draws; the result is the same.
        slot->both.Release();
        // The pair is built on this slot's two targets, so it has to be made again after they are.
        slot->both.Create(slot->spring, slot->phys);
        runner.Clear(passes::kPhysics, slot->phys);
        runner.Clear(passes::kSpring, slot->spring);
    }
    physics.RestartWarmUp();
    step.lastHostTime = -1.0;
    return true;
}

void AnalysisFields::Run(PassRunner& runner, const FieldInputs& in) {
    RunMaskField(runner, in);
    DrawFieldStab(fieldStabProgram, runner, fieldRaw.Texture(), fieldStab.Current().Texture(), fieldStab.Next(),
                  FieldStabAmin(in.edgeSmooth, in.edgeFade), fieldStab.WarmedUp());
    // Must come before RunPhysics, which reads the steadied field of this frame through Current.
    fieldStab.Advance();
    if (hasMotion && motion.Exists()) {
        MotionFieldParams params;
        params.maxUVx = in.maxUVx;
        params.maxUVy = in.maxUVy;
        params.texelX = kFieldTexelX;
        // The field width is fixed but its height follows the viewport's shape: a height of 270
        // gives 1 / 270, about 0.0037.
        params.texelY = 1.0f / static_cast<float>(fieldRaw.Height());
        params.sens = in.motionSens;
        params.decay = in.motionDecay;
        params.warm = motion.WarmedUp();
        DrawMotionField(motionProgram, runner, in.frameInput, motion.Current().Texture(), motion.Next(), params);
        motion.Advance();
    }
    // Sets the analysisDt that RunPhysics takes as its time step, so it has to run first.
    UpdateAnalysisStep(step, in.hostTime);
    RunPhysics(runner, in);
    // Big outputs are the ones that take the pre-filtered path (see IdleInertiaPath). Elsewhere,
    // or at inertia 0, the target is not redrawn and keeps its old content.
    if (in.bigOutput && in.inertia > 0.0f && inertiaTarget.Exists())
        DrawInertiaPrefilter(inertiaProgram, runner, physics.Current().phys.Texture(), inertiaTarget,
                             InertiaAspect(in.viewportWidth, in.viewportHeight));
}

void AnalysisFields::RunMaskField(PassRunner& runner, const FieldInputs& in) {
    const float texelY = 1.0f / static_cast<float>(fieldRaw.Height());
    MaskFieldParams params;
    params.maxUVx = in.maxUVx;
    params.maxUVy = in.maxUVy;
    params.texelX = kFieldTexelX;
    params.texelY = texelY;
    params.maskMode = in.maskMode;
    params.lumaKey = in.lumaKey;
    DrawMaskField(maskFieldProgram, runner, in.frameInput, fieldRaw, params);
    // The blurred mask has to end up in fieldRaw, since that is what the stabiliser samples next.
    DrawFieldBlur(blurProgram, runner, fieldRaw, fieldBlurTemp, kFieldTexelX, texelY);
}

void AnalysisFields::RunPhysics(PassRunner& runner, const FieldInputs& in) {
    PhysicsParams params;
    params.texelX = kFieldTexelX;
    params.texelY = 1.0f / static_cast<float>(fieldRaw.Height());
    params.dt = step.analysisDt;
    params.inertia = in.inertia;
    params.warm = physics.WarmedUp();
    // Reads both textures of the current slot and writes both of the next. They must be different
    // textures, because sampling one while drawing into it is undefined in GL.
    DrawPhysics(physicsProgram, runner, fieldStab.Current().Texture(), physics.Current().phys.Texture(),
                physics.Current().spring.Texture(), physics.Next().spring, physics.Next().phys, params,
                &physics.Next().both);
    physics.Advance();
}

// Call with the GL context current, as a render target otherwise just forgets its names. Assigning
// fresh pairs drops the old targets and their warm-up state together.
void AnalysisFields::Release() {
    for (ffgl::ShaderProgram* program :
         {&maskFieldProgram, &blurProgram, &motionProgram, &physicsProgram, &fieldStabProgram, &inertiaProgram})
        program->Release();
    fieldRaw.Release();
    fieldBlurTemp.Release();
    fieldStab = PingPong{};
    motion = PingPong{};
    physics = PingPongOf<PhysicsSlot>{};
    inertiaTarget.Release();
}

ControlRows FieldControls(int scopePreset) {
    // Presets other than full-frame alpha start at Person. The luma-key preset therefore gives
    // scope 1 and mask source 1.
    const int scope = scopePreset == scope_preset::kFullFrameAlpha ? 0 : 1;
    const int maskSource = scopePreset == scope_preset::kPersonLumaKey ? 1 : 0;
    return {
        RangeControl("Edge_Smooth", 0.8f, 0.0f, 1.0f, &FrameSettings::edgeSmooth),
        RangeControl("Inertia", 1.0f, 0.0f, 2.0f, &FrameSettings::inertia),
        WithFallback(OptionControl("Scope", {"Full Frame", "Person"}, scope, &FrameSettings::scope), 1.0f),
        WithFallback(
            OptionControl("Mask_Source", {"Alpha (QuarnAlpha)", "Luma Key"}, maskSource, &FrameSettings::maskSource),
            0.0f),
        RangeControl("Luma_Key", 0.12f, 0.0f, 1.0f, &FrameSettings::lumaKey),
    };
}

}  // namespace quarn
