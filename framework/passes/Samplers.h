// The sampler uniforms the framework's passes bind, each a table of its one name: the pass runner sets a
// sampler's unit through the program's handles of that table, looked up once per linked program like every
// other uniform's, never by name in a frame.
#pragma once

#include "gl/Program.h"

namespace quarn::samplers {

// The inputs of every effect program (framework/passes/TextureUnits.h gives their units).
extern const ffgl::UniformTable inputTexture, maskField, motionField, physField, inertiaField, revealField, studioNoise,
    inertiaShift, cellData;
extern const ffgl::UniformTable stateTex, preTex, echoTex0, echoTex1, echoTex2, echoTex3;
// The framework's own passes.
extern const ffgl::UniformTable src, curTex, prevTex, histTex, changedTex, fieldTex, physTex, physVTex, motionTex;
extern const ffgl::UniformTable fxTex, s0Tex, s1Tex, s2Tex, s3Tex, prevAtlas, atlasTex, tileTex, reachTex;

}  // namespace quarn::samplers
