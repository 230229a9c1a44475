// The host's own one-pass glyph shader, the baseline `bench` and `cost` set the plugin beside: what a plain
// text-mode effect costs. Each cell takes its colour from three reads (the centre twice weighted and two
// diagonal quarter-cell taps), picks one of ten 5x5 bitmaps from blank to '@' by its luma, and draws the bitmap
// with softened pixel edges in the cell's colour, over a faint glow. Built and drawn in the host's context.
#pragma once

#include <glad/gl.h>

#include "HostABI.h"

namespace host {

struct GlyphBaseline {
    GLuint copy = 0, glyph = 0, vao = 0;

    // Both programs and the vertex array; false when a program does not build.
    bool Create();
    void Release();
    // One full-screen draw of `program` from `input` into the framebuffer and viewport in place, cells of
    // `cellPixels` in height.
    void Draw(GLuint program, const hostabi::FFGLTextureStruct& input, int width, int height, float cellPixels) const;
};

}  // namespace host
