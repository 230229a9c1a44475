#version 410 core
// Debris reach: one texel per piece, what the tiles pass (debris_tiles) tests every square against,
// worked out once instead of once per square: (centre.x, centre.y, radius, kind). The centre is the
// render pass's drawn centre in P space (perspective included); the radius its reach `ext`, widened by
// a thousandth and by two pixels (`margin`) for the rounding of two programs computing the same numbers;
// kind 0 a dead piece, 1 a live one, 2 a live one that can cast a floor shadow. A state that is not
// finite gives a centre or radius that is not finite either, and the tiles pass keeps such a piece.
uniform vec2 viewSize;  // output viewport in pixels
uniform float lastDt;
uniform float aspect;
uniform float mStretch;
uniform float mExpand;
uniform float mFlutA;

out vec4 reach;
// kPieces and DCAM come ahead of this text (DebrisLayout.h).

void main()
{
    int i = int(gl_FragCoord.x);
    PieceState p = noPiece();
    readPieceS1(i, p);
    if (!(p.life > 0.0)) {
        reach = vec4(0.0);
        return;
    }
    readPieceS0(i, p);
    readPieceS2(i, p);
    readPieceS3(i, p);
    vec2 C = vec2(aspect * 0.5, 0.5);
    float margin = 2.0 * max(aspect / viewSize.x, 1.0 / viewSize.y);
    float persp = DCAM / max(DCAM + p.z, 0.35);
    vec2 cp = C + (vec2(p.pos.x * aspect, p.pos.y) - C) * persp;
    float spd = length(vec2(p.vel.x * aspect, p.vel.y) * persp);
    float ext = p.size * persp * (1.0 + mStretch * spd * 8.0) * (1.0 + mExpand) * 1.7 + mFlutA * 0.2 +
                spd * lastDt * 1.5;
    bool shadow = !(p.pos.y - 0.03 >= 0.2);
    reach = vec4(cp, ext * 1.001 + margin, shadow ? 2.0 : 1.0);
}
