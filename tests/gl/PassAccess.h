// Read access to an instance's analysis state for the GL tests; one definition for the whole test
// binary.
#pragma once

#include "framework/FXBase.h"

namespace quarn {

struct PassAccess {
    static const RenderTarget& MotionField(const FXBase& fx) { return fx.motionTargets[fx.motionIndex]; }
    static const RenderTarget& PhysicsField(const FXBase& fx) { return fx.physTargets[fx.physIndex]; }
    static const RenderTarget& FullStab(const FXBase& fx) { return fx.fullStab[fx.fullStabIndex]; }
    static const RenderTarget& Reveal(const FXBase& fx, int i) { return fx.revealTargets[i]; }
    static bool RevealProgramReady(const FXBase& fx) { return fx.revealProgram.IsReady(); }
    static Size FullSize(const FXBase& fx) { return fx.fullSize; }
    static bool StageActive(const FXBase& fx) { return fx.fullStageActive; }
    static bool RevealActive(const FXBase& fx) { return fx.revealActive; }
    static int StabWarm(const FXBase& fx) { return fx.stabWarm; }
    static int RevealWarm(const FXBase& fx) { return fx.revealWarm; }
    static int MotionWarm(const FXBase& fx) { return fx.motionWarm; }
    static int PhysWarm(const FXBase& fx) { return fx.physWarm; }
    static int FieldStabWarm(const FXBase& fx) { return fx.fieldStabWarm; }
    static float EdgeFade(const FXBase& fx) { return fx.edgeFade; }
    static float MotionDecay(const FXBase& fx) { return fx.motionDecay; }
    static RenderTarget& InertiaTarget(FXBase& fx) { return fx.inertiaTarget; }
    static const RenderTarget& MaskField(const FXBase& fx) { return fx.fieldStab[fx.fieldStabIndex]; }
    static Debris& DebrisOf(FXBase& fx) { return fx.debris; }
};

}  // namespace quarn
