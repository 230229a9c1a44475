// Read access to an instance's analysis state for the GL tests; one definition for the whole test
// binary.
#pragma once

#include "framework/FXBase.h"

namespace quarn {

struct PassAccess {
    static const RenderTarget& MotionField(const FXBase& fx) { return fx.motion.Current(); }
    static const RenderTarget& PhysicsField(const FXBase& fx) { return fx.physics.Current().phys; }
    static const RenderTarget& FullStab(const FXBase& fx) { return fx.fullStab.Current(); }
    static const RenderTarget& Reveal(const FXBase& fx, int i) { return fx.reveal[i]; }
    static bool RevealProgramReady(const FXBase& fx) { return fx.revealProgram.IsReady(); }
    static Size FullSize(const FXBase& fx) { return fx.fullSize; }
    static bool StageActive(const FXBase& fx) { return fx.fullStageActive; }
    static bool RevealActive(const FXBase& fx) { return fx.revealActive; }
    static int StabWarm(const FXBase& fx) { return fx.fullStab.WarmUp(); }
    static int RevealWarm(const FXBase& fx) { return fx.reveal.WarmUp(); }
    static int MotionWarm(const FXBase& fx) { return fx.motion.WarmUp(); }
    static int PhysWarm(const FXBase& fx) { return fx.physics.WarmUp(); }
    static int FieldStabWarm(const FXBase& fx) { return fx.fieldStab.WarmUp(); }
    static float EdgeFade(const FXBase& fx) { return fx.edgeFade; }
    static float MotionDecay(const FXBase& fx) { return fx.motionDecay; }
    static RenderTarget& InertiaTarget(FXBase& fx) { return fx.inertiaTarget; }
    static const RenderTarget& MaskField(const FXBase& fx) { return fx.fieldStab.Current(); }
    static Debris& DebrisOf(FXBase& fx) { return fx.debris; }
    static bool MainVariantReady(const FXBase& fx, unsigned blocks) {
        return fx.mainVariants[blocks].program.IsReady();
    }
    static bool MainVariantFailed(const FXBase& fx, unsigned blocks) {
        return fx.mainVariants[blocks].program.State() == ffgl::ProgramState::Failed;
    }
    // Makes every variant of the main program fail to compile, so the instance draws with the full one.
    static void BreakMainVariants(FXBase& fx) {
        fx.effectSource = "#error no variants in this instance\n";
        for (MainVariant& variant : fx.mainVariants) variant = MainVariant{};  // one started at initialisation
    }
    static bool MainVariantPending(const FXBase& fx, unsigned blocks) {
        return fx.mainVariants[blocks].program.BuildPending();
    }
    static bool AnyMainVariantPending(const FXBase& fx) {
        for (const MainVariant& variant : fx.mainVariants)
            if (variant.program.BuildPending()) return true;
        return false;
    }
    static bool PhysicsPairReady(const FXBase& fx, int i) { return fx.physics[i].both.Exists(); }
    static const RenderTarget& CurrentPhysics(const FXBase& fx) { return fx.physics.Current().phys; }
    static const char* LastPass(const FXBase& fx) { return fx.runner.LastPass(); }
};

}  // namespace quarn
