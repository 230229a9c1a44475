#version 410 core
// Debris squares: the vertex stage of the render pass and of the empty-square copy. Instance n of the
// screen quad is the kTile x kTile square (n mod columns, n div columns) of the host viewport, counted
// from its bottom left, as the tile masks (debris_tiles) lay them out. The copy becomes the square's
// rectangle, from pixel edge to pixel edge, when the square is of the kind the program draws (some piece
// to visit, or none) and collapses to a point outside the view otherwise, so only the squares of that
// kind are rasterised and every pixel of the viewport belongs to exactly one square. The corners are
// whole pixels, and a corner shared by two squares is the same number in both, so squares neither
// overlap nor leave gaps. Without tile masks (useTiles 0) the one instance is the whole viewport and
// every piece is visited.
layout(location = 0) in vec4 vPosition;  // a corner of the screen quad, -1 or 1 on each axis

uniform usampler2D tileTex;
uniform int useTiles;
uniform int drawFull;  // 1: the squares with a piece to visit; 0: the squares without any
uniform vec2 viewSize; // of the host viewport, in pixels

flat out uvec3 pieces;  // bit i of word i / 32: piece i may touch this square
// kTile and the other layout constants come ahead of this text (DebrisLayout.h).

void main()
{
    if (useTiles == 0) {
        pieces = uvec3(0xffffffffu);
        gl_Position = vec4(vPosition.xy, 0.0, 1.0);
        return;
    }
    int columns = textureSize(tileTex, 0).x;
    ivec2 t = ivec2(gl_InstanceID % columns, gl_InstanceID / columns);
    pieces = texelFetch(tileTex, t, 0).xyz;
    bool full = any(notEqual(pieces, uvec3(0u)));
    if (full != (drawFull != 0)) {
        gl_Position = vec4(-2.0, -2.0, 0.0, 1.0);
        return;
    }
    vec2 corner = (vec2(t) + step(0.0, vPosition.xy)) * float(kTile);
    gl_Position = vec4(corner / viewSize * 2.0 - 1.0, 0.0, 1.0);
}
