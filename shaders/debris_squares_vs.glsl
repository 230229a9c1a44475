#version 410 core
// Debris squares: the vertex stage of the render pass and of the empty-square copy, drawn from a vertex
// array without attributes, six vertices (two triangles) per kTile x kTile square of the host viewport:
// square n = gl_VertexID / 6 is (n mod columns, n div columns), counted from the bottom left as the tile
// masks (debris_tiles) lay them out. Its triangles cover the square's rectangle, from pixel edge to pixel
// edge, when the square is of the kind the program draws (some piece to visit, or none) and collapse to a
// point outside the view otherwise, so only the squares of that kind are rasterised and every pixel of the
// viewport belongs to exactly one square. The corners are whole pixels, and a corner shared by two
// squares is the same number in both, so squares neither overlap nor leave gaps. Without tile masks
// (useTiles 0) the one square is the whole viewport and every piece is visited.
uniform usampler2D tileTex;
uniform int useTiles;
uniform int drawFull;   // 1: the squares with a piece to visit; 0: the squares without any
uniform vec2 viewSize;  // of the host viewport, in pixels

flat out uvec3 pieces;  // bit i of word i / 32: piece i may touch this square
// kTile and the other layout constants come ahead of this text (DebrisLayout.h).

// The corners of a square's two triangles, as the screen quad orders them.
const vec2 kCorners[6] = vec2[6](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(1.0, 1.0), vec2(0.0, 0.0), vec2(1.0, 1.0),
                                 vec2(0.0, 1.0));

void main()
{
    vec2 corner = kCorners[gl_VertexID % 6];
    if (useTiles == 0) {
        pieces = uvec3(0xffffffffu);
        gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
        return;
    }
    int square = gl_VertexID / 6;
    int columns = textureSize(tileTex, 0).x;
    ivec2 t = ivec2(square % columns, square / columns);
    pieces = texelFetch(tileTex, t, 0).xyz;
    bool full = any(notEqual(pieces, uvec3(0u)));
    if (full != (drawFull != 0)) {
        gl_Position = vec4(-2.0, -2.0, 0.0, 1.0);
        return;
    }
    gl_Position = vec4((vec2(t) + corner) * float(kTile) / viewSize * 2.0 - 1.0, 0.0, 1.0);
}
