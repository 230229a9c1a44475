#version 410 core
// Debris atlas: 12 x 8 tiles of 32 x 32 texels, tile i = (i mod 12, i div 12) from the bottom left.
// A piece born this frame gets the square of the effect picture around its birth point, half-extent
// `size` frame heights; every other tile is copied unchanged from the previous atlas.
uniform sampler2D fxTex;      // capture target: this frame's effect picture, premultiplied
uniform sampler2D prevAtlas;  // atlas front buffer
// s0Tex and s2Tex (debris_piece.glsl): the state just written.
uniform float aspect;

in vec2 uv;
out vec4 fragColor;
// kTiles and the other layout constants come ahead of this text (DebrisLayout.h).

void main()
{
    vec2 t = floor(uv * kTiles);
    int i = int(t.y) * int(kTiles.x) + int(t.x);
    PieceState p = noPiece();
    readPieceS2(i, p);
    if (p.spawned < 0.5) {
        fragColor = texture(prevAtlas, uv);
        return;
    }
    vec2 loc = fract(uv * kTiles) * 2.0 - 1.0;
    readPieceS0(i, p);
    fragColor = texture(fxTex, p.pos + loc * p.size * vec2(1.0 / aspect, 1.0));
}
