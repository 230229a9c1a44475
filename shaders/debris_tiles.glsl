#version 410 core
// Debris tiles: one texel per kTile x kTile square of output pixels, holding the set of pieces the
// render pass has to visit there as a 96-bit mask (bit i of word i / 32 is piece i). A piece is in
// the set when it is alive and either its reach (the render pass's own centre, perspective and
// `ext`) comes near the square, or it can cast a floor shadow and the square touches the bottom
// 8 % of the frame. The test errs towards keeping a piece: a state that is not finite keeps it,
// and the render pass's own per-pixel tests decide. A square without any piece writes nothing: the
// masks are cleared first, and the draw's occlusion query then says whether any square holds a piece.
uniform vec2 viewSize;    // output viewport in pixels
uniform float lastDt;
uniform float aspect;
uniform float mStretch;
uniform float mExpand;
uniform float mFlutA;

out uvec4 mask;
// kPieces, kTile and DCAM come ahead of this text (DebrisLayout.h).

void main()
{
    // The square's rectangle from pixel edge to pixel edge (every pixel centre lies half a pixel
    // inside), in the render pass's P space, widened by two pixels and by a thousandth of the
    // reach for the rounding of two programs computing the same numbers.
    vec2 t = floor(gl_FragCoord.xy);
    vec2 lo = t * float(kTile) / viewSize;
    vec2 hi = min((t + 1.0) * float(kTile), viewSize) / viewSize;
    vec2 Plo = vec2(lo.x * aspect, lo.y);
    vec2 Phi = vec2(hi.x * aspect, hi.y);
    float margin = 2.0 * max(aspect / viewSize.x, 1.0 / viewSize.y);
    bool shadowRow = lo.y < 0.08 + 2.0 / viewSize.y;
    vec2 C = vec2(aspect * 0.5, 0.5);

    uvec4 m = uvec4(0u);
    for (int i = 0; i < kPieces; ++i) {
        PieceState p = noPiece();
        readPieceS1(i, p);
        if (!(p.life > 0.0)) continue;
        readPieceS0(i, p);
        readPieceS2(i, p);
        readPieceS3(i, p);
        float persp = DCAM / max(DCAM + p.z, 0.35);
        vec2 cp = C + (vec2(p.pos.x * aspect, p.pos.y) - C) * persp;
        float spd = length(vec2(p.vel.x * aspect, p.vel.y) * persp);
        float ext = p.size * persp * (1.0 + mStretch * spd * 8.0) * (1.0 + mExpand) * 1.7 + mFlutA * 0.2 +
                    spd * lastDt * 1.5;
        float r = ext * 1.001 + margin;
        vec2 d = max(max(Plo - cp, cp - Phi), vec2(0.0));
        bool reach = !(dot(d, d) > r * r);
        bool shadow = shadowRow && !(p.pos.y - 0.03 >= 0.2);
        if (reach || shadow) m[i >> 5] |= 1u << uint(i & 31);
    }
    if (all(equal(m, uvec4(0u)))) discard;
    mask = m;
}
