#include "framework/passes/DebrisRender.h"

#include "ffgl/ScopedBindings.h"
#include "framework/passes/PassUtil.h"

namespace quarn {

float DebrisAspect(int width, int height) {
    if (height <= 0) return 1.7778f;
    return static_cast<float>(width) / static_cast<float>(height);
}

void CaptureDebrisAtlas(ffgl::ShaderProgram& program, const ffgl::ScreenQuad& quad, const RenderTarget& atlasOut,
                        GLuint previousAtlas, GLuint capture, const DebrisStateTextures& state, float aspect) {
    DrawPass(atlasOut, program, quad,
             {{"fxTex", 0, capture}, {"prevAtlas", 1, previousAtlas}, {"s0Tex", 2, state.s0}, {"s2Tex", 3, state.s2}},
             [&](ffgl::ShaderProgram& p) { p.SetFloat("aspect", aspect); });
}

void DrawDebris(ffgl::ShaderProgram& program, const ffgl::ScreenQuad& quad, const DebrisDrawInputs& in,
                const DebrisMaterial& row, const GLint viewport[4]) {
    if (!program.IsReady()) return;
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    ffgl::ScopedShaderBinding shader(program.Handle());
    ScopedSamplers bound(program, {{"fxTex", 0, in.capture},
                                   {"atlasTex", 1, in.atlas},
                                   {"s0Tex", 2, in.state.s0},
                                   {"s1Tex", 3, in.state.s1},
                                   {"s2Tex", 4, in.state.s2},
                                   {"s3Tex", 5, in.state.s3}});
    program.SetFloat("lastDt", in.lastDt);
    program.SetFloat("aspect", in.aspect);
    program.SetFloat("ptime", in.ptime);
    SetMaterialUniforms(program, DebrisProgram::Render, row, 1.0f, 1.0f);
    quad.Draw();
}

}  // namespace quarn
