/*
 * Turns the edge smoothing amount into a time-based fade, sizes the full-resolution stage and
 * issues the draws for the mask field, its blur and the two stabilisations. One minus the fade
 * becomes the `amin` a stabilisation draw receives. No frame history is kept here: the caller
 * passes the previous texture, the target and the warm flag, and FullResolutionStage advances its
 * pair after the draw.
 */
#include "framework/passes/MaskField.h"

#include <algorithm>
#include <cmath>

#include "framework/FrameMath.h"
#include "framework/passes/PassUtil.h"

namespace quarn {

float EdgeFadeFor(float edgeSmooth, float analysisDt) {
    const float base = 0.9f * edgeSmooth;
    // The exponent counts sixtieths of a second, so the fade over a given time does not depend on
    // the step length: with smoothing 1, one 1/60 s step gives 0.9 and one 1/30 s step gives 0.81,
    // the same as two short ones.
    const float exponent = 60.0f * analysisDt;
    return static_cast<float>(std::pow(static_cast<double>(base), static_cast<double>(exponent)));
}

float FieldStabAmin(float edgeSmooth, float edgeFade) {
    // Smoothing that is off must give 1 whatever the fade: a zero-length step makes the fade
    // pow(0, 0) = 1, which would otherwise turn into 0 here.
    return edgeSmooth > 0.001f ? 1.0f - edgeFade : 1.0f;
}

Size FullStageSize(int allocatedWidth, int allocatedHeight, float renderScale, int renderWidth, int renderHeight) {
    Size size{std::max(1, allocatedWidth), std::max(1, allocatedHeight)};
    // At full scale the render size is ignored. Below it the smaller side wins, so 1920 x 1080
    // allocated with 960 x 540 rendered gives 960 x 540.
    if (renderScale < 0.999f) {
        size.width = std::min(size.width, renderWidth);
        size.height = std::min(size.height, renderHeight);
    }
    return size;
}

void DrawMaskField(ffgl::ShaderProgram& program, PassRunner& runner, GLuint inputTexture, const RenderTarget& target,
                   const MaskFieldParams& params) {
    DrawPass(runner, passes::kMaskField, target, program, {{samplers::inputTexture, 0, inputTexture}},
             [&](ffgl::ShaderProgram& p) {
                 // The enumerators index kNames, so both lists must keep the same order.
                 enum { kMaxUV, kFieldTexel, kMaskMode, kLumaKey };
                 static const ffgl::UniformTable kNames{"maxUV", "fieldTexel", "maskMode", "lumaKey"};
                 const ffgl::Uniforms u = p.Resolve(kNames);
                 u.Set(kMaxUV, params.maxUVx, params.maxUVy);
                 u.Set(kFieldTexel, params.texelX, params.texelY);
                 u.Set(kMaskMode, params.maskMode);
                 u.Set(kLumaKey, params.lumaKey);
             });
}

void DrawFieldBlur(ffgl::ShaderProgram& program, PassRunner& runner, const RenderTarget& field,
                   const RenderTarget& temp, float texelX, float texelY) {
    // The blur goes through `temp` because a pass cannot sample the texture it draws into; the
    // second pass then overwrites `field` with the result.
    DrawPass(runner, passes::kBlurH, temp, program, {{samplers::src, 0, field.Texture()}}, [&](ffgl::ShaderProgram& p) {
        enum { kDir, kPassIndex };
        static const ffgl::UniformTable kNames{"dir", "passIndex"};
        const ffgl::Uniforms u = p.Resolve(kNames);
        u.Set(kDir, texelX, 0.0f);
        u.Set(kPassIndex, 0.0f);
    });
    DrawPass(runner, passes::kBlurV, field, program, {{samplers::src, 0, temp.Texture()}}, [&](ffgl::ShaderProgram& p) {
        enum { kDir, kPassIndex };
        static const ffgl::UniformTable kNames{"dir", "passIndex"};
        const ffgl::Uniforms u = p.Resolve(kNames);
        u.Set(kDir, 0.0f, texelY);
        u.Set(kPassIndex, 1.0f);
    });
}

void DrawFieldStab(ffgl::ShaderProgram& program, PassRunner& runner, GLuint curTex, GLuint prevTex,
                   const RenderTarget& target, float amin, bool warm) {
    DrawPass(runner, passes::kFieldStab, target, program,
             {{samplers::curTex, 0, curTex}, {samplers::prevTex, 1, prevTex}}, [&](ffgl::ShaderProgram& p) {
                 enum { kAmin, kWarm };
                 static const ffgl::UniformTable kNames{"amin", "warm"};
                 const ffgl::Uniforms u = p.Resolve(kNames);
                 u.Set(kAmin, amin);
                 u.Set(kWarm, warm ? 1.0f : 0.0f);
             });
}

void DrawFullStab(ffgl::ShaderProgram& program, PassRunner& runner, GLuint inputTexture, GLuint prevTex,
                  const RenderTarget& target, float amin, bool warm) {
    // `prevTex` must not be the texture of `target`, hence the caller's pair.
    DrawPass(runner, passes::kFullStab, target, program,
             {{samplers::inputTexture, 0, inputTexture}, {samplers::prevTex, 1, prevTex}}, [&](ffgl::ShaderProgram& p) {
                 enum { kAmin, kWarm };
                 static const ffgl::UniformTable kNames{"amin", "warm"};
                 const ffgl::Uniforms u = p.Resolve(kNames);
                 u.Set(kAmin, amin);
                 u.Set(kWarm, warm ? 1.0f : 0.0f);
             });
}

}  // namespace quarn
