/*
 * Runs the GPU passes that turn a finished simulation step into the picture on the host. Tiles for
 * newborn pieces are copied into the atlas, the squares each piece can reach are marked, and the
 * host's viewport is then filled in two parts, empty squares and squares with debris.
 * BinDebrisTiles has to run before the two drawing functions, because they read its masks and
 * DrawDebris waits on the query it answers. What a pass reads and writes comes in through the
 * arguments; only the uniform name tables persist between calls.
 */
#include "framework/passes/DebrisRender.h"

#include "framework/passes/Debris.h"
#include "framework/passes/PassUtil.h"

namespace quarn {

float DebrisAspect(int width, int height) {
    // Avoids a division by zero before a target has a size; the fallback is 16:9.
    if (height <= 0) return 1.7778f;
    return static_cast<float>(width) / static_cast<float>(height);
}

// The previous atlas must be a different texture from atlasOut, since OpenGL leaves reading a
// texture while drawing into it undefined. FXBase meets this by writing the back atlas and reading
// the front one before the flip.
void CaptureDebrisAtlas(ffgl::ShaderProgram& program, PassRunner& runner, const RenderTarget& atlasOut,
                        GLuint previousAtlas, GLuint capture, const DebrisStateTextures& state, float aspect) {
    DrawPass(runner, passes::kDebrisAtlas, atlasOut, program,
             {{samplers::fxTex, 0, capture},
              {samplers::prevAtlas, 1, previousAtlas},
              {samplers::s0Tex, 2, state.s0},
              {samplers::s2Tex, 3, state.s2}},
             [&](ffgl::ShaderProgram& p) {
                 // Each enumerator is the position of its name in kNames, so the two lists must
                 // keep the same order. The same holds for the other passes below.
                 enum { kAspect };
                 static const ffgl::UniformTable kNames{"aspect"};
                 const ffgl::Uniforms u = p.Resolve(kNames);
                 u.Set(kAspect, aspect);
             });
}

void BinDebrisTiles(const DebrisTilePrograms& programs, PassRunner& runner, const DebrisTileTargets& targets,
                    const DebrisDrawInputs& in, const DebrisMaterial& row, const GLint viewport[4]) {
    // Every piece's centre and reach once, instead of once per square.
    DrawPass(runner, passes::kDebrisTiles, targets.reach, programs.reach,
             {{samplers::s0Tex, 0, in.state.s0},
              {samplers::s1Tex, 1, in.state.s1},
              {samplers::s2Tex, 2, in.state.s2},
              {samplers::s3Tex, 3, in.state.s3}},
             [&](ffgl::ShaderProgram& p) {
                 enum { kViewSize, kLastDt, kAspect, kMStretch, kMExpand, kMFlutA };
                 static const ffgl::UniformTable kNames{"viewSize", "lastDt",  "aspect",
                                                        "mStretch", "mExpand", "mFlutA"};
                 const ffgl::Uniforms u = p.Resolve(kNames);
                 // Only the viewport's width and height matter here. At 1920 x 1080 with squares
                 // of 16 pixels the masks are 120 x 68, the last row being only partly covered.
                 u.Set(kViewSize, static_cast<float>(viewport[2]), static_cast<float>(viewport[3]));
                 u.Set(kLastDt, in.lastDt);
                 u.Set(kAspect, in.aspect);
                 u.Set(kMStretch, row.mStretch);
                 u.Set(kMExpand, row.mExpand);
                 u.Set(kMFlutA, row.mFlutA);
             });
    // The pass writes only the squares some piece reaches.
    runner.Clear(passes::kDebrisTiles, targets.tiles);
    // Begun after the reach pass, whose own fragments would otherwise count as squares holding a
    // piece.
    if (in.reached) glBeginQuery(GL_ANY_SAMPLES_PASSED, in.reached);
    // Samples the reach texture written just above, so the two passes cannot change places.
    DrawPass(runner, passes::kDebrisTiles, targets.tiles, programs.tiles,
             {{samplers::reachTex, 0, targets.reach.Texture(), true}}, [&](ffgl::ShaderProgram& p) {
                 enum { kViewSize, kAspect };
                 static const ffgl::UniformTable kNames{"viewSize", "aspect"};
                 const ffgl::Uniforms u = p.Resolve(kNames);
                 u.Set(kViewSize, static_cast<float>(viewport[2]), static_cast<float>(viewport[3]));
                 u.Set(kAspect, in.aspect);
             });
    if (in.reached) glEndQuery(GL_ANY_SAMPLES_PASSED);
}

void DrawEmptyDebrisSquares(ffgl::ShaderProgram& program, PassRunner& runner, const DebrisDrawInputs& in,
                            const GLint viewport[4]) {
    runner.Draw(
        passes::kDebrisEmpty, PassTarget::Host(viewport), program,
        {{samplers::fxTex, 0, in.capture}, {samplers::tileTex, 6, in.tiles, true}},
        [&](ffgl::ShaderProgram& p) {
            enum { kViewOrigin };
            static const ffgl::UniformTable kNames{"viewOrigin"};
            const ffgl::Uniforms u = p.Resolve(kNames);
            // The host's viewport need not start at the corner of its framebuffer, so the origin
            // goes along.
            u.Set(kViewOrigin, static_cast<float>(viewport[0]), static_cast<float>(viewport[1]));
        },
        [] {});
}

void DrawDebris(ffgl::ShaderProgram& program, PassRunner& runner, const DebrisDrawInputs& in, const DebrisMaterial& row,
                const GLint viewport[4]) {
    // NOTE: llvmpipe runs every pixel of a pass to its end even when all of them discard at once, so the
    // pass is skipped as a whole when the tiles pass wrote no square. Waiting costs a GPU little: the
    // tiles pass has just run.
    if (in.reached) glBeginConditionalRender(in.reached, GL_QUERY_WAIT);
    runner.Draw(
        passes::kDebrisRender, PassTarget::Host(viewport), program,
        {{samplers::fxTex, 0, in.capture},
         {samplers::atlasTex, 1, in.atlas},
         {samplers::s0Tex, 2, in.state.s0},
         {samplers::s1Tex, 3, in.state.s1},
         {samplers::s2Tex, 4, in.state.s2},
         {samplers::s3Tex, 5, in.state.s3},
         {samplers::tileTex, 6, in.tiles, true}},
        [&](ffgl::ShaderProgram& p) {
            enum { kUseTiles, kViewOrigin, kLastDt, kAspect, kPtime };
            static const ffgl::UniformTable kNames{"useTiles", "viewOrigin", "lastDt", "aspect", "ptime"};
            const ffgl::Uniforms u = p.Resolve(kNames);
            // When PrepareTiles returns no targets, FXBase leaves both tiles and reached at 0:
            // this pass then runs unconditionally and considers every piece at every pixel.
            u.Set(kUseTiles, in.tiles != 0 ? 1 : 0);
            u.Set(kViewOrigin, static_cast<float>(viewport[0]), static_cast<float>(viewport[1]));
            u.Set(kLastDt, in.lastDt);
            u.Set(kAspect, in.aspect);
            u.Set(kPtime, in.ptime);
            // The two ones are fillers, as the render branch does not read collide or ground.
            SetMaterialUniforms(p, DebrisProgram::Render, row, 1.0f, 1.0f);
        },
        [] {});
    // Must pair with the begin above; left open, the condition would also govern draws that come
    // later.
    if (in.reached) glEndConditionalRender();
}

}  // namespace quarn
