// The two debris passes that follow the simulation: the atlas pass, which cuts each newborn
// piece's tile out of this frame's effect picture, and the render pass, which draws the effect
// picture to the host with every live piece composited behind and in front of it.
//
// Free functions with explicit inputs, so that the frame driver and tests drive them alike.
#pragma once

#include "framework/passes/DebrisLayout.h"
#include "framework/passes/DebrisMaterials.h"
#include "framework/passes/PassRunner.h"
#include "gl/Program.h"
#include "gl/RenderTarget.h"

namespace quarn {

// Size of the tile masks for a viewport side: one texel per started square.
inline int DebrisTileCount(int side) {
    return side > 0 ? (side + kDebrisTilePixels - 1) / kDebrisTilePixels : 0;
}

// The four state textures of one buffer (stage 0..3, 96 x 1, one texel per piece).
struct DebrisStateTextures {
    GLuint s0 = 0;
    GLuint s1 = 0;
    GLuint s2 = 0;
    GLuint s3 = 0;
};

// Width over height of the capture target; 1.7778 when the height is not positive.
float DebrisAspect(int width, int height);

// Writes `atlasOut`: the tiles of pieces born this frame (stage 2 `spawned`) from `capture`, every
// other tile from `previousAtlas`. `state` is the state just written by the simulation (s0, s2
// used). Leaves the framebuffer binding as it was; the viewport is the caller's to restore.
void CaptureDebrisAtlas(ffgl::ShaderProgram& program, PassRunner& runner, const RenderTarget& atlasOut,
                        GLuint previousAtlas, GLuint capture, const DebrisStateTextures& state, float aspect);

struct DebrisDrawInputs {
    GLuint capture = 0;           // this frame's effect picture (premultiplied)
    GLuint atlas = 0;             // the atlas written this frame
    DebrisStateTextures state;    // the state written this frame
    float aspect = 1.7778f;       // of the capture target
    float lastDt = 1.0f / 60.0f;  // this frame's analysis step
    float ptime = 0.0f;           // debris clock, seconds modulo 4096
    GLuint tiles = 0;             // the tile masks for this viewport (BinDebrisTiles); 0: every piece everywhere
    GLuint reached = 0;           // occlusion query BinDebrisTiles answers and the render pass waits on; 0: none
};

// The two programs of the tile masks and what they write: each piece's reach once (kDebrisPieces x 1,
// GL_RGBA32F), then the masks (GL_RGBA32UI, DebrisTileCount of the viewport's sides).
struct DebrisTilePrograms {
    ffgl::ShaderProgram& reach;
    ffgl::ShaderProgram& tiles;
};
struct DebrisTileTargets {
    const RenderTarget& reach;
    const RenderTarget& tiles;
};

// Writes the tile masks: for each square of the viewport the pieces of `in.state` the render pass has to
// visit there. With `in.reached`, the query tells afterwards whether any square holds a piece. Leaves the
// framebuffer binding as it was; the viewport is the caller's to restore.
void BinDebrisTiles(const DebrisTilePrograms& programs, PassRunner& runner, const DebrisTileTargets& targets,
                    const DebrisDrawInputs& in, const DebrisMaterial& row, const GLint viewport[4]);

// Draws into the host's framebuffer (the one bound when the runner's drawing call began), over
// `viewport` (x, y, w, h); no blending. Without tile masks it writes every pixel of the viewport;
// with them only the squares some piece can reach, and DrawEmptyDebrisSquares the others. With
// `in.reached` the driver skips the pass when the tiles pass wrote no square: a frame without a
// piece in view then costs the empty-square copy alone.
// The squares of `in.tiles` no piece can reach: the capture picture, clamped as the render pass
// clamps; the other squares are left alone.
void DrawEmptyDebrisSquares(ffgl::ShaderProgram& program, PassRunner& runner, const DebrisDrawInputs& in,
                            const GLint viewport[4]);

void DrawDebris(ffgl::ShaderProgram& program, PassRunner& runner, const DebrisDrawInputs& in, const DebrisMaterial& row,
                const GLint viewport[4]);

}  // namespace quarn
