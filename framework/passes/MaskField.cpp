#include "framework/passes/MaskField.h"

#include <algorithm>
#include <cmath>

#include "framework/FrameMath.h"
#include "framework/passes/PassUtil.h"

namespace quarn {

float EdgeFadeFor(float edgeSmooth, float analysisDt) {
    const float base = 0.9f * edgeSmooth;
    const float exponent = 60.0f * analysisDt;
    return static_cast<float>(std::pow(static_cast<double>(base), static_cast<double>(exponent)));
}

float FieldStabAmin(float edgeSmooth, float edgeFade) {
    return edgeSmooth > 0.001f ? 1.0f - edgeFade : 1.0f;
}

Size FullStageSize(int allocatedWidth, int allocatedHeight, float renderScale, int renderWidth, int renderHeight) {
    Size size{std::max(1, allocatedWidth), std::max(1, allocatedHeight)};
    if (renderScale < 0.999f) {
        size.width = std::min(size.width, renderWidth);
        size.height = std::min(size.height, renderHeight);
    }
    return size;
}

void DrawMaskField(ffgl::ShaderProgram& program, const ffgl::ScreenQuad& quad, GLuint inputTexture,
                   const RenderTarget& target, const MaskFieldParams& params) {
    DrawPass(target, program, quad, {{"inputTexture", 0, inputTexture}}, [&](ffgl::ShaderProgram& p) {
        p.SetVec2("maxUV", params.maxUVx, params.maxUVy);
        p.SetVec2("fieldTexel", params.texelX, params.texelY);
        p.SetFloat("maskMode", params.maskMode);
        p.SetFloat("lumaKey", params.lumaKey);
    });
}

void DrawFieldBlur(ffgl::ShaderProgram& program, const ffgl::ScreenQuad& quad, const RenderTarget& field,
                   const RenderTarget& temp, float texelX, float texelY) {
    DrawPass(temp, program, quad, {{"src", 0, field.Texture()}}, [&](ffgl::ShaderProgram& p) {
        p.SetVec2("dir", texelX, 0.0f);
        p.SetFloat("passIndex", 0.0f);
    });
    DrawPass(field, program, quad, {{"src", 0, temp.Texture()}}, [&](ffgl::ShaderProgram& p) {
        p.SetVec2("dir", 0.0f, texelY);
        p.SetFloat("passIndex", 1.0f);
    });
}

void DrawFieldStab(ffgl::ShaderProgram& program, const ffgl::ScreenQuad& quad, GLuint curTex, GLuint prevTex,
                   const RenderTarget& target, float amin, bool warm) {
    DrawPass(target, program, quad, {{"curTex", 0, curTex}, {"prevTex", 1, prevTex}}, [&](ffgl::ShaderProgram& p) {
        p.SetFloat("amin", amin);
        p.SetFloat("warm", warm ? 1.0f : 0.0f);
    });
}

void DrawFullStab(ffgl::ShaderProgram& program, const ffgl::ScreenQuad& quad, GLuint inputTexture, GLuint prevTex,
                  const RenderTarget& target, float amin, bool warm) {
    DrawPass(target, program, quad, {{"inputTexture", 0, inputTexture}, {"prevTex", 1, prevTex}},
             [&](ffgl::ShaderProgram& p) {
                 p.SetFloat("amin", amin);
                 p.SetFloat("warm", warm ? 1.0f : 0.0f);
             });
}

// ---- FXBase: the field passes of a frame ---------------------------------------------------------------------

void FXBase::RunMaskField() {
    const FrameValues& f = frameValues;
    const float texelY = 1.0f / static_cast<float>(fieldSize.height);
    MaskFieldParams params;
    params.maxUVx = f.maxUVx;
    params.maxUVy = f.maxUVy;
    params.texelX = kFieldTexelX;
    params.texelY = texelY;
    params.maskMode = f.maskMode;
    params.lumaKey = f.lumaKey;
    DrawMaskField(maskFieldProgram, quad, f.frameInput, fieldRaw, params);
    DrawFieldBlur(blurProgram, quad, fieldRaw, fieldBlurTemp, kFieldTexelX, texelY);
}

void FXBase::RunFieldStabilisation() {
    const int next = 1 - fieldStabIndex;
    const float amin = FieldStabAmin(ControlOr("Edge_Smooth", 0.8f), edgeFade);
    DrawFieldStab(fieldStabProgram, quad, fieldRaw.Texture(), fieldStab[fieldStabIndex].Texture(), fieldStab[next],
                  amin, fieldStabWarm <= 0);
    fieldStabIndex = next;
    if (fieldStabWarm > 0) --fieldStabWarm;
}

bool FXBase::PrepareFullStabTargets() {
    const FrameValues& f = frameValues;
    const Size size =
        FullStageSize(f.inputHardwareWidth, f.inputHardwareHeight, f.renderScale, f.renderWidth, f.renderHeight);
    if (size == fullSize && fullStab[0].Exists() && fullStab[1].Exists()) return true;

    // The pair and the reveal history always share one size; a new size restarts both warm-ups.
    fullStab[0].Release();
    fullStab[1].Release();
    revealTargets[0].Release();
    revealTargets[1].Release();
    stabWarm = 2;
    revealWarm = 2;
    const bool created =
        fullStab[0].Create(size.width, size.height, GL_RGBA8) && fullStab[1].Create(size.width, size.height, GL_RGBA8);
    if (!created) {
        // Skip the stage this frame; the empty size makes the next frame try again.
        fullStab[0].Release();
        fullStab[1].Release();
        fullSize = Size{};
        return false;
    }
    // Defined content, so that the previous-frame colour the pass falls back on under a
    // transparent current frame is never whatever a new texture holds.
    fullStab[0].Clear();
    fullStab[1].Clear();
    fullSize = size;
    return true;
}

void FXBase::RunFullStabilisation() {
    const int next = 1 - fullStabIndex;
    DrawFullStab(fullStabProgram, quad, frameValues.hostTexture, fullStab[fullStabIndex].Texture(), fullStab[next],
                 1.0f - edgeFade, stabWarm <= 0);
    fullStabIndex = next;
    if (stabWarm > 0) --stabWarm;
    frameValues.frameInput = fullStab[fullStabIndex].Texture();
}

}  // namespace quarn
