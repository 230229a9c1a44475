#version 410 core
// Debris tiles: one texel per kTile x kTile square of output pixels, holding the set of pieces the
// render pass has to visit there as a 96-bit mask (bit i of word i / 32 is piece i). A piece is in
// the set when it is alive and either its reach (debris_reach: the render pass's own centre,
// perspective and `ext`, widened for rounding) comes near the square, or it can cast a floor shadow
// and the square touches the bottom 8 % of the frame. The test errs towards keeping a piece: a reach
// that is not finite keeps it, and the render pass's own per-pixel tests decide. A square without any
// piece writes nothing: the masks are cleared first, and the draw's occlusion query then says whether
// any square holds a piece.
uniform sampler2D reachTex;  // kPieces x 1: (centre, radius, kind) per piece, debris_reach
uniform vec2 viewSize;       // output viewport in pixels
uniform float aspect;

out uvec4 mask;
// kPieces and kTile come ahead of this text (DebrisLayout.h).

void main()
{
    // The square's rectangle from pixel edge to pixel edge (every pixel centre lies half a pixel
    // inside), in the render pass's P space.
    vec2 t = floor(gl_FragCoord.xy);
    vec2 lo = t * float(kTile) / viewSize;
    vec2 hi = min((t + 1.0) * float(kTile), viewSize) / viewSize;
    vec2 Plo = vec2(lo.x * aspect, lo.y);
    vec2 Phi = vec2(hi.x * aspect, hi.y);
    bool shadowRow = lo.y < 0.08 + 2.0 / viewSize.y;

    uvec4 m = uvec4(0u);
    for (int i = 0; i < kPieces; ++i) {
        vec4 p = texelFetch(reachTex, ivec2(i, 0), 0);
        if (p.w < 0.5) continue;
        vec2 d = max(max(Plo - p.xy, p.xy - Phi), vec2(0.0));
        bool reach = !(dot(d, d) > p.z * p.z);
        bool shadow = shadowRow && p.w > 1.5;
        if (reach || shadow) m[i >> 5] |= 1u << uint(i & 31);
    }
    if (all(equal(m, uvec4(0u)))) discard;
    mask = m;
}
