// What the GL tests reach in an instance beyond the components' const accessors: the debris
// component, main program variants and the runner's last pass, and two ways to break programs on
// purpose. One definition for the whole test binary.
#pragma once

#include "framework/FXBase.h"

namespace quarn {

struct PassAccess {
    static const Debris& DebrisOf(const FXBase& fx) { return fx.debris; }
    // The debris programs are built from these texts on the next frame that wants debris.
    static void UseDebrisProgramTexts(FXBase& fx, const DebrisProgramTexts& texts) { fx.debris.UseProgramTexts(texts); }
    static bool MainVariantReady(const FXBase& fx, unsigned blocks) { return fx.mainPass.variants[blocks].IsReady(); }
    static bool MainVariantFailed(const FXBase& fx, unsigned blocks) {
        return fx.mainPass.variants[blocks].State() == ffgl::ProgramState::Failed;
    }
    // Makes every variant of the main program fail to compile, so the instance draws with the full one.
    static void BreakMainVariants(FXBase& fx) {
        fx.mainPass.effectSource = "#error no variants in this instance\n";
        fx.mainPass.Release();  // one started at initialisation
    }
    static bool MainVariantPending(const FXBase& fx, unsigned blocks) {
        return fx.mainPass.variants[blocks].BuildPending();
    }
    static bool AnyMainVariantPending(const FXBase& fx) {
        for (const ffgl::ShaderProgram& variant : fx.mainPass.variants)
            if (variant.BuildPending()) return true;
        return false;
    }
    static const char* LastPass(const FXBase& fx) { return fx.runner.LastPass(); }
};

}  // namespace quarn
