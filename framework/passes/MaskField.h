// The person mask field (mask, small and large blur, luma) at field resolution, its temporal
// stabilisation, and the full-resolution alpha stabilisation of the input picture. Each pass is a
// free function over explicit programs, textures and targets; their owners call them once per
// frame: AnalysisFields the mask, blurs and field stabilisation, FullResolutionStage the alpha
// stabilisation.
#pragma once

#include "framework/FrameMath.h"
#include "framework/passes/PassRunner.h"
#include "gl/Program.h"
#include "gl/RenderTarget.h"

namespace quarn {

// Persistence of both edge stabilisations for one analysis step: pow(0.9 * edgeSmooth,
// 60 * analysisDt), the factors in float and the power in double, so the smoothing keeps its time
// constant at any frame rate.
float EdgeFadeFor(float edgeSmooth, float analysisDt);

// The least rate at which the field stabilisation follows a new value; 1 (a plain copy) with
// Edge_Smooth off.
float FieldStabAmin(float edgeSmooth, float edgeFade);

// The full-resolution stage works in the layout of the host's allocated texture, no larger than
// the render size while the output is scaled down.
Size FullStageSize(int allocatedWidth, int allocatedHeight, float renderScale, int renderWidth, int renderHeight);

struct MaskFieldParams {
    float maxUVx = 1.0f, maxUVy = 1.0f;
    float texelX = 0.0f, texelY = 0.0f;  // one field texel in uv
    float maskMode = 0.0f;               // 0 alpha, 1 luma key, 2 whole frame
    float lumaKey = 0.12f;
};

// Mask and luma of `inputTexture` into `target` (r mask, a luma; g and b zero).
void DrawMaskField(ffgl::ShaderProgram& program, PassRunner& runner, GLuint inputTexture, const RenderTarget& target,
                   const MaskFieldParams& params);

// The two separable blurs: `field` -> `temp` horizontally, `temp` -> `field` vertically. `field`
// then holds (mask, small blur, large blur, luma).
void DrawFieldBlur(ffgl::ShaderProgram& program, PassRunner& runner, const RenderTarget& field,
                   const RenderTarget& temp, float texelX, float texelY);

// Field stabilisation of `curTex` against `prevTex` into `target`; a plain copy until `warm`.
void DrawFieldStab(ffgl::ShaderProgram& program, PassRunner& runner, GLuint curTex, GLuint prevTex,
                   const RenderTarget& target, float amin, bool warm);

// Alpha stabilisation of the host picture `inputTexture` against `prevTex` into `target`.
void DrawFullStab(ffgl::ShaderProgram& program, PassRunner& runner, GLuint inputTexture, GLuint prevTex,
                  const RenderTarget& target, float amin, bool warm);

}  // namespace quarn
