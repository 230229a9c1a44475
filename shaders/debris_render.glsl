#version 410 core
// Debris render: the capture target drawn to the host viewport (linear upscale) with every live
// piece composited behind and in front of it. Pieces are small lit objects seen by a camera
// DCAM frame heights away; each carries its atlas tile, the picture cut where it broke off.
// Colours are premultiplied; nothing here relies on blending.
uniform sampler2D fxTex;     // capture target, premultiplied
uniform sampler2D atlasTex;  // the atlas written this frame
// The pieces each kTile x kTile square of the viewport has to visit (debris_tiles); with
// useTiles 0 every piece is visited.
uniform usampler2D tileTex;
uniform int useTiles;
uniform vec2 viewOrigin;  // of the host viewport, in window pixels
uniform float lastDt;
uniform float aspect;
uniform float ptime;
uniform float mLife;
uniform float mStretch;
uniform float mExpand;
uniform float mTwinkle;
uniform float mAdditive;
uniform float mQuant;
uniform float mFlutA;
uniform float mFlutW;
uniform int mShape;

in vec2 uv;
out vec4 fragColor;

// kPieces, kTile, kTiles and DCAM come ahead of this text (DebrisLayout.h).
// Key light from the upper left front; deliberately not normalised (length about 0.985).
const vec3 Lk = vec3(-0.4472, 0.6202, 0.6202);
const float PI = 3.14159;

vec3 unpm(vec4 c, vec3 d) { return c.a > 0.001 ? c.rgb / c.a : d; }
vec3 unpm(vec4 c, float d) { return unpm(c, vec3(d)); }
float satan(float y, float x) { return abs(x) + abs(y) < 1e-20 ? 0.0 : atan(y, x); }

// What one piece looks like at this pixel.
struct Piece {
    int i;
    vec2 pos;
    vec2 vP;        // velocity in P space, with perspective
    float spd;
    float life;
    float z;
    float ph;       // per-piece phase
    float age;      // seconds since birth
    float sz;       // drawn half-extent, never 0
    float blurLen;  // one frame of travel in units of sz
    vec2 dp;        // pixel offset from the drawn centre, P space
    vec2 l;         // dp in the piece's own frame, in units of sz
    vec2 lf;        // l with the tilt's foreshortening
    float fore;
    float tilt;
};

struct Look {
    vec4 c;  // colour; premultiplied for all shapes except the drop's straight sphere colour
    float m; // coverage
    float emissive;
    float thick;  // how much of the side face shows
    vec3 n;
    float dif;
    float backside;
};

vec4 atlasAt(Piece p, vec2 t)
{
    vec2 tile = vec2(float(p.i % 12), float(p.i / 12));
    return texture(atlasTex, (tile + t) / kTiles);
}

vec2 tileUV(Piece p) { return clamp(p.lf * 0.5 + 0.5, 0.02, 0.98); }

// Room light: bounce light from the effect picture around the pixel, and the picture on the floor
// below it. Both depend on the pixel only, so they are read once per pixel, before the piece loop
// (a rasteriser that runs both sides of a branch would otherwise read them for every piece).
vec3 env;
vec4 floorPicture;
void readRoom()
{
    vec2 ox = vec2(0.05 / aspect, 0.0);
    vec2 oy = vec2(0.0, 0.05);
    vec4 s = texture(fxTex, uv + ox) + texture(fxTex, uv - ox) + texture(fxTex, uv + oy) + texture(fxTex, uv - oy);
    env = unpm(s * 0.25, 0.0) * min(s.a * 0.25 + 0.15, 1.0);
    floorPicture = texture(fxTex, vec2(uv.x, 0.04));
}
vec3 roomLight() { return env; }

// ---- The shapes, by mShape -------------------------------------------------------------------

// 0: an irregular chip of the captured picture.
void shapeFragment(Piece p, inout Look k)
{
    float th = satan(p.lf.y, p.lf.x);
    float rr = 0.72 + 0.14 * sin(th * 3.0 + p.ph) + 0.08 * sin(th * 5.0 + p.ph * 1.7);
    float r = length(p.lf);
    k.m = 1.0 - smoothstep(rr - 0.06, rr, r);
    k.thick = smoothstep(rr - 0.12 - (1.0 - p.fore) * 0.25, rr - 0.04, r) * 0.35;
    k.c = atlasAt(p, tileUV(p));
}

// 1: a faceted polygon of 3, 4 or 5 sides whose cut edge catches light.
void shapeSolid(Piece p, inout Look k)
{
    float nn = 3.0 + floor(fract(p.ph * 0.37) * 3.0);
    float th = satan(p.lf.y, p.lf.x) + p.ph;
    float rp = cos(PI / nn) / cos(mod(th, 2.0 * PI / nn) - PI / nn);
    float r = length(p.lf);
    float edge = 0.82 * rp;
    k.m = 1.0 - smoothstep(edge - 0.03, edge, r);
    k.thick = smoothstep(edge - 0.1 - (1.0 - p.fore) * 0.35, edge - 0.02, r);
    k.c = atlasAt(p, tileUV(p));
    k.c.rgb += 0.3 * k.thick * k.c.a;
}

// 2: a leaf with a midrib along its y axis.
void shapeLeaf(Piece p, inout Look k)
{
    float w = 0.42 * pow(max(1.0 - p.lf.y * p.lf.y, 0.0), 0.7);
    float ax = abs(p.lf.x);
    k.m = (1.0 - smoothstep(w - 0.05, w, ax)) * (abs(p.lf.y) <= 1.0 ? 1.0 : 0.0);
    k.thick = smoothstep(w - 0.1, w - 0.02, ax) * 0.25;
    k.c = atlasAt(p, tileUV(p));
    k.c.rgb *= 0.85 + 0.3 * smoothstep(-0.4, 0.4, p.lf.x);
    k.c.rgb += vec3(0.12, 0.14, 0.05) * exp(-p.lf.x * p.lf.x * 90.0) * k.c.a;
}

// 3: a small clear sphere stretched along its velocity; lit here, not by the common lighting.
void shapeDrop(Piece p, inout Look k)
{
    vec2 e = p.spd > 0.0001 ? p.vP / p.spd : vec2(0.0, -1.0);
    vec2 q = vec2(dot(p.dp, e), e.x * p.dp.y - e.y * p.dp.x) / p.sz;
    q.x /= 1.0 + mStretch * p.spd * 8.0 + p.blurLen;
    k.m = 1.0 - smoothstep(0.85, 1.0, length(q));
    vec3 body = unpm(atlasAt(p, vec2(0.5)), 0.6);
    vec3 nd = vec3(q * 0.9, sqrt(max(1.0 - dot(q, q) * 0.81, 0.0)));
    float fr = pow(1.0 - nd.z, 3.0);
    vec3 col = mix(body * 1.05 + 0.08, roomLight() + body * 0.6 + 0.25, fr) +
               pow(max(dot(reflect(-Lk, nd), vec3(0.0, 0.0, 1.0)), 0.0), 50.0) * 1.6;
    k.c = vec4(col, 0.85 + 0.15 * fr);
    k.n = nd;
    k.dif = 1.0;
    k.backside = 1.0;
}

// 4: a soft cloud of three slowly turning lobes.
void shapeGas(Piece p, inout Look k)
{
    float rot = p.age * (0.6 + 0.4 * fract(p.ph));
    vec2 o1 = vec2(cos(p.ph + rot), sin(p.ph + rot)) * 0.45;
    vec2 o2 = vec2(cos(p.ph * 1.7 - rot), sin(p.ph * 1.7 - rot)) * 0.4;
    float r = length(p.l);
    k.m = (exp(-r * r * 2.2) + 0.7 * exp(-dot(p.l - o1, p.l - o1) * 3.0) + 0.6 * exp(-dot(p.l - o2, p.l - o2) * 3.5)) *
          0.32;
    k.c = vec4(unpm(atlasAt(p, clamp(p.l * 0.15 + 0.5, 0.02, 0.98)), 0.5), 1.0);
    k.emissive = mAdditive;
}

// 5: a glowing point with a cross flare that twinkles.
void shapeLight(Piece p, inout Look k)
{
    vec2 l = p.l;
    float r = length(l);
    float tw = 0.55 + 0.45 * sin(ptime * (14.0 + 10.0 * fract(p.ph)) + p.ph * 5.0);
    float flare = exp(-abs(l.x) * 22.0) * exp(-l.y * l.y * 1.5) + exp(-abs(l.y) * 22.0) * exp(-l.x * l.x * 1.5);
    k.m = (exp(-r * r * 14.0) + flare * 0.5) * mix(1.0, tw, mTwinkle);
    k.c = vec4(mix(unpm(atlasAt(p, vec2(0.5)), 1.0), vec3(1.0), 0.35) * 1.6, 1.0);
    k.emissive = 1.0;
}

// 6: a streak trailing behind its head, cooling from white to orange to red.
void shapeSpark(Piece p, inout Look k)
{
    vec2 e = p.spd > 0.0001 ? p.vP / p.spd : vec2(0.0, 1.0);
    vec2 q = vec2(dot(p.dp, e), e.x * p.dp.y - e.y * p.dp.x) / p.sz;
    float len = 1.0 + mStretch * p.spd * 14.0 + p.blurLen;
    float along = clamp(q.x / len, -1.0, 0.3);
    k.m = exp(-q.y * q.y * 6.0) * smoothstep(-1.0, -0.2, along) * (1.0 - smoothstep(0.0, 0.3, q.x / len)) *
          mix(1.0, 0.7 + 0.3 * sin(ptime * 30.0 + p.ph * 7.0), mTwinkle);
    float cool = smoothstep(0.0, 1.0, p.age / max(mLife, 0.001));
    vec3 hot = mix(unpm(atlasAt(p, vec2(0.5)), vec3(1.0, 0.7, 0.3)), vec3(1.0, 0.95, 0.8), 0.4) * 1.8;
    k.c = vec4(mix(hot, vec3(1.0, 0.35, 0.08), cool * 0.6), 1.0);
    k.emissive = 1.0;
}

// 7: a round grain in the colour of its birth place.
void shapeDust(Piece p, inout Look k)
{
    k.m = 1.0 - smoothstep(0.7, 1.0, length(p.l));
    k.c = vec4(unpm(atlasAt(p, vec2(0.5)), 0.7) * (0.8 + 0.4 * h21(vec2(float(p.i), 3.0))), 1.0);
}

// 8: an unrotated square of its tile that blinks off in about 18 % of the 1/15 s intervals.
bool digitalBlinkedOff(Piece p) { return h21(vec2(float(p.i), floor(ptime * 15.0))) < 0.18; }

void shapeDigital(Piece p, inout Look k)
{
    vec2 lq = p.dp / p.sz;
    float mx = max(abs(lq.x), abs(lq.y));
    k.m = mx <= 0.7 ? 1.0 : 0.0;
    k.thick = mx >= 0.55 ? 0.4 : 0.0;
    k.c = atlasAt(p, clamp(lq * 0.5 + 0.5, 0.02, 0.98));
}

// ---- Per piece ------------------------------------------------------------------------------

// Lights a non-emissive, non-drop shape like a small object in the room.
vec4 lightPiece(Piece p, Look k, bool shiny)
{
    vec3 room = roomLight();
    vec3 alb = unpm(k.c, 0.5);
    float nearFloor = exp(-max(p.pos.y - 0.03, 0.0) * 10.0);
    vec3 floorBounce = unpm(floorPicture, room) * 0.25 * nearFloor;
    vec3 col = alb * (0.34 + 0.8 * k.dif) * k.backside + room * alb * 0.45 + floorBounce * alb;
    col = mix(col, col * 0.55, k.thick);
    if (shiny) col += pow(max(dot(reflect(-Lk, k.n), vec3(0.0, 0.0, 1.0)), 0.0), 40.0) * 0.8;
    return vec4(min(col, 1.0) * k.c.a, k.c.a);
}

vec4 front = vec4(0.0);
vec4 back = vec4(0.0);
vec3 glowF = vec3(0.0);
vec3 glowB = vec3(0.0);
float floorShadow = 0.0;

// Draws piece i at this pixel into the front or back accumulator.
void drawPiece(int i, vec2 P, vec2 C)
{
    PieceState st = noPiece();
    readPieceS1(i, st);
    float life = st.life;
    // A dead piece neither draws nor casts a shadow (the shadow needs life >= 0.001); one fetch.
    if (!(life > 0.0)) return;
    readPieceS0(i, st);
    readPieceS2(i, st);
    readPieceS3(i, st);

    Piece p;
    p.i = i;
    p.pos = st.pos;
    p.life = life;
    p.z = st.z;
    float persp = DCAM / max(DCAM + p.z, 0.35);
    vec2 cp = C + (vec2(p.pos.x * aspect, p.pos.y) - C) * persp;
    p.vP = vec2(st.vel.x * aspect, st.vel.y) * persp;
    p.spd = length(p.vP);
    float sz0 = st.size * persp;
    float ext = sz0 * (1.0 + mStretch * p.spd * 8.0) * (1.0 + mExpand) * 1.7 + mFlutA * 0.2 + p.spd * lastDt * 1.5;
    vec2 dp0 = P - cp;

    float hgt = p.pos.y - 0.03;
    if (hgt < 0.2 && uv.y < 0.08) {
        vec2 sp = vec2(P.x - cp.x, (P.y - 0.03) * 5.0);
        float s = exp(-dot(sp, sp) / max(sz0 * sz0 * 2.0, 1e-6)) * exp(-max(hgt, 0.0) * 12.0) *
                  (life >= 0.001 ? 1.0 : 0.0) * 0.5;
        if (s > floorShadow) floorShadow = s;  // a NaN never wins
    }
    // Reach test before any atlas read; written so that a non-finite state counts as out of reach.
    if (!(dot(dp0, dp0) <= ext * ext)) return;

    p.age = (1.0 - life) * mLife;
    p.ph = st.sd;
    float endB = 1.0 - smoothstep(0.0, 0.5, life);
    p.sz = max(sz0 * (1.0 + mExpand * (1.0 - life)) * (1.0 + 0.35 * endB), 1e-6);
    p.dp = dp0 - vec2(mFlutA / max(mFlutW, 0.001) * sin(mFlutW * p.age + p.ph), 0.0) * persp;
    p.blurLen = p.spd * lastDt * 0.5 / max(p.sz, 0.0001);
    if (p.spd > 0.0001 && mShape != 3 && mShape != 6) {
        vec2 e = p.vP / p.spd;
        p.dp -= e * dot(p.dp, e) * (1.0 - 1.0 / (1.0 + p.blurLen));
    }
    if (mQuant > 0.5) {
        float q = max(p.sz, 0.004);
        p.dp = P - (floor(cp / q) + 0.5) * q;
    }

    float ang = st.ang;
    p.tilt = st.tilt;
    if (mFlutW > 0.0) {
        ang += 0.7 * sin(mFlutW * p.age + p.ph * 1.3);
        p.tilt += 0.9 * sin(mFlutW * 0.7 * p.age + p.ph);
    }
    float ct = cos(p.tilt);
    p.fore = max(abs(ct), mShape == 2 ? 0.38 : 0.2);
    float ca = cos(ang);
    float sa = sin(ang);
    p.l = vec2(ca * p.dp.x + sa * p.dp.y, -sa * p.dp.x + ca * p.dp.y) / p.sz;
    p.lf = vec2(p.l.x / p.fore, p.l.y);

    Look k;
    k.c = vec4(0.0);
    k.m = 0.0;
    k.emissive = 0.0;
    k.thick = 0.0;
    k.n = normalize(vec3(ca * sin(p.tilt), sa * sin(p.tilt), ct));
    k.dif = abs(dot(k.n, Lk));
    k.backside = ct < 0.0 ? 0.62 : 1.0;

    if (mShape == 0) shapeFragment(p, k);
    else if (mShape == 1) shapeSolid(p, k);
    else if (mShape == 2) shapeLeaf(p, k);
    else if (mShape == 3) shapeDrop(p, k);
    else if (mShape == 4) shapeGas(p, k);
    else if (mShape == 5) shapeLight(p, k);
    else if (mShape == 6) shapeSpark(p, k);
    else if (mShape == 7) shapeDust(p, k);
    else {
        if (digitalBlinkedOff(p)) return;
        shapeDigital(p, k);
    }

    if (k.emissive < 0.5 && mShape != 3) k.c = lightPiece(p, k, mShape == 1 || mShape == 8);
    k.c.rgb *= 0.72 + 0.56 * fract(p.ph * 3.17);
    if (mShape == 4) k.m /= (1.0 + mExpand * (1.0 - life)) * (1.0 + mExpand * (1.0 - life));
    if (mShape == 5) k.m += 0.18 / (1.0 + dot(p.l, p.l) * 10.0);

    float blob = exp(-dot(p.lf, p.lf) * 1.6) * 0.85;
    k.m = mix(k.m, min(k.m, blob) + blob * 0.35, endB) * (1.0 - 0.85 * endB);
    float dof = clamp(abs(p.z) * 0.35, 0.0, 0.6);
    k.m *= 1.0 - dof * 0.35;
    if (p.z > 0.0) k.c.rgb *= 1.0 - clamp(p.z * 0.18, 0.0, 0.45);
    k.m *= smoothstep(0.0, 0.3, life) / (1.0 + p.blurLen * 0.3);
    if (!(k.m > 0.001)) return;

    bool inFront = p.z < -0.05;
    if (k.emissive > 0.0) {
        vec3 glow = k.c.rgb * k.m * k.emissive;
        if (inFront) glowF += glow;
        else glowB += glow;
        k.c *= 1.0 - k.emissive;
    }
    k.c *= k.m;
    if (inFront) front = k.c + front * (1.0 - k.c.a);
    else back = k.c + back * (1.0 - k.c.a);
}

vec4 glowLayer(vec3 g) { return vec4(g, clamp(max(g.r, max(g.g, g.b)), 0.0, 1.0)); }

void main()
{
    vec4 f = texture(fxTex, uv);
    vec2 P = vec2(uv.x * aspect, uv.y);
    vec2 C = vec2(aspect * 0.5, 0.5);
    // Only the pieces that can touch this square, in index order, so the layering is the same as
    // visiting all of them. A square without any is drawn by debris_empty instead: discarding it
    // here lets a rasteriser that runs every branch for a whole block of pixels skip the block.
    uvec3 set = uvec3(0xffffffffu);
    if (useTiles != 0) {
        set = texelFetch(tileTex, ivec2(gl_FragCoord.xy - viewOrigin) / kTile, 0).xyz;
        if (all(equal(set, uvec3(0u)))) discard;
    }
    readRoom();
    // One loop over the set bits of all three words (a loop body runs at least once per block there).
    while (any(notEqual(set, uvec3(0u)))) {
        int w = set.x != 0u ? 0 : (set.y != 0u ? 1 : 2);
        uint bits = set[w];
        set[w] = bits & (bits - 1u);
        drawPiece(w * 32 + findLSB(bits), P, C);
    }

    vec4 behind = back + glowLayer(glowB) * (1.0 - back.a);
    behind += vec4(0.0, 0.0, 0.0, floorShadow) * (1.0 - behind.a);
    vec4 res = f + behind * (1.0 - f.a);
    vec4 infront = front + glowLayer(glowF) * (1.0 - front.a);
    vec4 o = infront + res * (1.0 - infront.a);
    o.a = clamp(o.a, 0.0, 1.0);
    fragColor = vec4(clamp(o.rgb, vec3(0.0), vec3(o.a)), o.a);
}
