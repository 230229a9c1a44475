/*
 * Sets up the whole effect in its constructor, adding Level before FinishEffect because the host
 * test expects that control first.
 */
#include "tests/effects/test_pattern/TestPatternEffect.h"

#include "EffectShaders.h"
#include "framework/EffectPresets.h"

TestPatternEffect::TestPatternEffect() {
    AddRange("Level", 1.0f, 0.0f, 1.0f);
    EnablePre();
    EnableState();
    FinishEffect(shaders::test_pattern::test_pattern, quarn::kWithoutStudio3D, quarn::auto_material::kSparks,
                 quarn::scope_preset::kPersonLumaKey);
}
