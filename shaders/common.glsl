
// Shared code of every effect program. The SDK prologue has already declared inputTexture, resolution, time and
// one uniform per control; this block reads the controls Scope, Mask_Source, Luma_Key and Inertia from it.

// ---- framework uniforms -------------------------------------------------------------------------------------------

uniform vec2 maxUV;          // used fraction of the input texture (the host may hand a padded one)
uniform sampler2D maskField; // r mask, g small blur, b large blur, a luma
uniform vec2 fieldTexel;     // one texel of the 480-wide analysis fields
uniform float beatClock;     // host bars elapsed, the bar phase as fraction

uniform sampler2D motionField; // r motion history, g raw motion, b luma
uniform sampler2D physField;   // rg body velocity (uv/s), ba spring displacement (uv)

uniform sampler2D stateTex;
uniform vec2 stateTexel;
uniform float stateDt;
uniform int stateIter;

uniform sampler2D echoTex0; // newest first
uniform sampler2D echoTex1;
uniform sampler2D echoTex2;
uniform sampler2D echoTex3;
uniform vec4 echoAge;
uniform int echoCount;

uniform sampler2D preTex;
uniform vec2 preTexel;

// Per-cell data of an effect drawn as a grid of cells: one texel per cell, made each frame by the cell program from
// the effect's fxCell. cellGrid: xy the texel of cell (0, 0), zw the last texel the frame drew.
uniform usampler2D cellData;
uniform ivec4 cellGrid;

uniform sampler2D brandTex;   // text lines in bands of rows, coverage in r
uniform vec4 brandRow[16];    // per line: used u width, v top, v bottom, width in line heights
uniform int brandLines;
uniform sampler2D brandLogo;  // premultiplied, mipmapped
uniform vec4 brandLogoInfo;   // loaded, aspect, placement, opacity
uniform vec4 brandLogoPos;    // offset xy, size, mip reference size

// The Studio 3D tube's noise lattice, made for each frame that draws Studio 3D (main program only).
uniform sampler2D studioNoise;     // r: hash21 of the lattice points, one band of rows per fbm2 octave
uniform vec2 studioNoiseOrigin[5]; // per octave: the lattice point at atlas texel (-1, -1)
uniform vec2 studioNoiseTexel;     // 1 / atlas size

// The input coordinates effect code reads: fxUV (displaced by the main wrapper's inertia) and fxUV0. Every
// wrapper sets both before the effect runs, so no program reads them undefined; assigned here, ahead of the
// effect's code, so that a compiler that checks use before assignment in text order sees them set.
void fxSetUV(vec2 uv)
{
    fxUV = uv;
    fxUV0 = uv;
}

const float PI = 3.14159265359;
const float TAU = 6.28318530718;

// ---- coordinates: uv is 0..1 over the picture; P is uv with x scaled by the aspect, so lengths are in heights ----

float ASPECT() { return resolution.x / max(resolution.y, 1.0); }
float PX() { return 1.0 / max(resolution.y, 1.0); }
vec2 toP(vec2 uv) { return vec2(uv.x * ASPECT(), uv.y); }
vec2 toUV(vec2 P) { return vec2(P.x / ASPECT(), P.y); }
mat2 rot2(float a) { return mat2(cos(a), sin(a), -sin(a), cos(a)); }

// ---- hashes and noise ----------------------------------------------------------------------------------------------

float hash11(float p)
{
    p = fract(p * 0.1031);
    p *= p + 33.33;
    p *= p + p;
    return fract(p);
}

float hash21(vec2 p)
{
    vec3 q = fract(vec3(p.x, p.y, p.x) * 0.1031);
    q += dot(q, q.yzx + 33.33);
    return fract((q.x + q.y) * q.z);
}

vec2 hash22(vec2 p)
{
    vec3 q = fract(vec3(p.x, p.y, p.x) * vec3(0.1031, 0.1030, 0.0973));
    q += dot(q, q.yzx + 33.33);
    return fract(vec2((q.x + q.y) * q.z, (q.x + q.z) * q.y));
}

vec3 hash32(vec2 p)
{
    vec3 q = fract(vec3(p.x, p.y, p.x) * vec3(0.1031, 0.1030, 0.0973));
    q += dot(q, q.yxz + 33.33);
    return fract(vec3((q.x + q.y) * q.z, (q.x + q.z) * q.y, (q.y + q.z) * q.x));
}

float vnoise(vec2 p)
{
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    // hash21 of the four corners, with the steps that depend on one coordinate done once per row and column:
    // h and s hold x0, x1, y0, y1; the corners are (x0, y0), (x1, y0), (x0, y1), (x1, y1).
    vec4 h = fract(vec4(i.x, i.x + 1.0, i.y, i.y + 1.0) * 0.1031);
    vec4 s = h + 33.33;
    vec4 d = vec4(dot(vec3(h.x, h.z, h.x), vec3(s.z, s.x, s.x)), dot(vec3(h.y, h.z, h.y), vec3(s.z, s.y, s.y)),
                  dot(vec3(h.x, h.w, h.x), vec3(s.w, s.x, s.x)), dot(vec3(h.y, h.w, h.y), vec3(s.w, s.y, s.y)));
    vec4 qx = h.xyxy + d;
    vec4 c = fract((qx + (h.zzww + d)) * qx);
    return mix(mix(c.x, c.y, u.x), mix(c.z, c.w, u.x), u.y);
}

vec3 _m289(vec3 x) { return x - floor(x / 289.0) * 289.0; }
vec4 _m289(vec4 x) { return x - floor(x / 289.0) * 289.0; }
vec4 _perm(vec4 x) { return _m289((x * 34.0 + 1.0) * x); }
vec4 _tis(vec4 r) { return 1.79284291400159 - 0.85373472095314 * r; }

// 3D simplex noise on the mod-289 permutation polynomial; about -1..1. Pure arithmetic, no tables, so it behaves the
// same on every driver.
float snoise(vec3 v)
{
    const vec2 C = vec2(1.0 / 6.0, 1.0 / 3.0);
    const vec4 D = vec4(0.0, 0.5, 1.0, 2.0);

    vec3 i = floor(v + dot(v, C.yyy));
    vec3 x0 = v - i + dot(i, C.xxx);

    vec3 g = step(x0.yzx, x0.xyz);
    vec3 l = 1.0 - g;
    vec3 i1 = min(g.xyz, l.zxy);
    vec3 i2 = max(g.xyz, l.zxy);

    vec3 x1 = x0 - i1 + C.xxx;
    vec3 x2 = x0 - i2 + C.yyy;
    vec3 x3 = x0 - D.yyy;

    i = _m289(i);
    vec4 p = _perm(_perm(_perm(i.z + vec4(0.0, i1.z, i2.z, 1.0)) + i.y + vec4(0.0, i1.y, i2.y, 1.0)) + i.x +
                   vec4(0.0, i1.x, i2.x, 1.0));

    float n_ = 0.142857142857;
    vec3 ns = n_ * D.wyz - D.xzx;

    vec4 j = p - 49.0 * floor(p * ns.z * ns.z);
    vec4 x_ = floor(j * ns.z);
    vec4 y_ = floor(j - 7.0 * x_);
    vec4 x = x_ * ns.x + ns.yyyy;
    vec4 y = y_ * ns.x + ns.yyyy;
    vec4 h = 1.0 - abs(x) - abs(y);

    vec4 b0 = vec4(x.xy, y.xy);
    vec4 b1 = vec4(x.zw, y.zw);
    vec4 s0 = floor(b0) * 2.0 + 1.0;
    vec4 s1 = floor(b1) * 2.0 + 1.0;
    vec4 sh = -step(h, vec4(0.0));
    vec4 a0 = b0.xzyw + s0.xzyw * sh.xxyy;
    vec4 a1 = b1.xzyw + s1.xzyw * sh.zzww;

    vec3 p0 = vec3(a0.xy, h.x);
    vec3 p1 = vec3(a0.zw, h.y);
    vec3 p2 = vec3(a1.xy, h.z);
    vec3 p3 = vec3(a1.zw, h.w);
    vec4 norm = _tis(vec4(dot(p0, p0), dot(p1, p1), dot(p2, p2), dot(p3, p3)));
    p0 *= norm.x;
    p1 *= norm.y;
    p2 *= norm.z;
    p3 *= norm.w;

    vec4 m = max(0.6 - vec4(dot(x0, x0), dot(x1, x1), dot(x2, x2), dot(x3, x3)), 0.0);
    m = m * m;
    return 42.0 * dot(m * m, vec4(dot(p0, x0), dot(p1, x1), dot(p2, x2), dot(p3, x3)));
}

float fbm2(vec2 p)
{
    float sum = 0.0;
    float amp = 0.5;
    for (int k = 0; k < 5; k++) {
        sum += amp * vnoise(p);
        p = rot2(0.5) * p * 2.03 + 11.7;
        amp *= 0.5;
    }
    return sum / 0.96875;
}

// fbm2 with the corner hashes of each octave gathered from the frame's noise lattice (studioNoise): the same
// values, for a point p of the picture's noise (the atlas covers the points the tube's noise reaches).
float fbm2Lattice(vec2 p)
{
    float sum = 0.0;
    float amp = 0.5;
    for (int k = 0; k < 5; k++) {
        vec2 i = floor(p);
        vec2 f = fract(p);
        vec2 u = f * f * (3.0 - 2.0 * f);
        // The corner shared by the cell's four texels: (x0, y1), (x1, y1), (x1, y0), (x0, y0).
        vec4 c = textureGather(studioNoise, (i - studioNoiseOrigin[k]) * studioNoiseTexel);
        sum += amp * mix(mix(c.w, c.z, u.x), mix(c.x, c.y, u.x), u.y);
        p = rot2(0.5) * p * 2.03 + 11.7;
        amp *= 0.5;
    }
    return sum * (1.0 / 0.96875);
}

float fbm3(vec3 p)
{
    float sum = 0.0;
    float amp = 0.5;
    for (int k = 0; k < 4; k++) {
        sum += amp * snoise(p);
        p = p * 2.02 + vec3(5.1, 1.7, 9.3);
        amp *= 0.5;
    }
    return 0.5 + 0.5 * sum / 0.9375;
}

float luma(vec3 rgb) { return dot(rgb, vec3(0.299, 0.587, 0.114)); }

// ---- input, mask and framework fields (every access clamps to the picture) -----------------------------------------

vec4 srcPM(vec2 p) { return texture(inputTexture, clamp(p, 0.0, 1.0) * maxUV); }

vec3 srcRGB(vec2 p)
{
    vec4 c = srcPM(p);
    return c.a > 1e-4 ? c.rgb / c.a : vec3(0.0);
}

// Full-resolution person mask, following the Scope / Mask_Source / Luma_Key controls.
float maskAt(vec2 p)
{
    vec4 c = srcPM(p);
    if (Scope < 0.5)
        return 1.0;
    int m = int(Mask_Source + 0.5);
    if (m == 1) {
        vec3 s = c.a > 1e-4 ? c.rgb / c.a : vec3(0.0);
        return smoothstep(Luma_Key - 0.04, Luma_Key + 0.04, luma(s)) * step(1e-4, c.a);
    }
    if (m == 2)
        return 1.0;
    return c.a;
}

vec4 field(vec2 p) { return texture(maskField, clamp(p, 0.0, 1.0)); }
vec4 motionAt(vec2 p) { return texture(motionField, clamp(p, 0.0, 1.0)); }
vec2 bodyVel(vec2 p) { return texture(physField, clamp(p, 0.0, 1.0)).rg; }
vec2 inertiaD(vec2 p) { return texture(physField, clamp(p, 0.0, 1.0)).ba; }

vec4 echoAt(int i, vec2 p)
{
    vec2 q = clamp(p, 0.0, 1.0);
    if (i == 0)
        return texture(echoTex0, q);
    if (i == 1)
        return texture(echoTex1, q);
    if (i == 2)
        return texture(echoTex2, q);
    return texture(echoTex3, q);
}

vec4 stateAt(vec2 p) { return texture(stateTex, clamp(p, 0.0, 1.0)); }
vec4 preAt(vec2 p) { return texture(preTex, clamp(p, 0.0, 1.0)); }

// Unfiltered reads, for targets that hold per-cell data rather than a picture.
vec4 stateCell(vec2 p)
{
    ivec2 size = textureSize(stateTex, 0);
    return texelFetch(stateTex, clamp(ivec2(p * vec2(size)), ivec2(0), size - 1), 0);
}
vec4 preCell(vec2 p)
{
    ivec2 size = textureSize(preTex, 0);
    return texelFetch(preTex, clamp(ivec2(p * vec2(size)), ivec2(0), size - 1), 0);
}

// The per-cell data of the grid cell with (integer) index `cell`.
uvec4 cellAt(vec2 cell) { return texelFetch(cellData, clamp(ivec2(cell) + cellGrid.xy, ivec2(0), cellGrid.zw), 0); }

// ---- volume relighting ---------------------------------------------------------------------------------------------
// The mask field read as an inflated height field: the wide and soft blurs make a dome over the body, the field's
// luma adds fine relief inside the person, the crisp mask gives the outline.

struct FieldTaps {
    vec4 F, x1, x0, y1, y0;
};

FieldTaps fieldTaps(vec2 uv)
{
    vec2 e = fieldTexel * 2.0;
    FieldTaps t;
    t.F = field(uv);
    t.x1 = field(uv + vec2(e.x, 0.0));
    t.x0 = field(uv - vec2(e.x, 0.0));
    t.y1 = field(uv + vec2(0.0, e.y));
    t.y0 = field(uv - vec2(0.0, e.y));
    return t;
}

vec2 domeGrad(FieldTaps t)
{
    return vec2(t.x1.b * 0.65 + t.x1.g * 0.35 - t.x0.b * 0.65 - t.x0.g * 0.35,
                t.y1.b * 0.65 + t.y1.g * 0.35 - t.y0.b * 0.65 - t.y0.g * 0.35);
}

vec2 reliefGrad(FieldTaps t)
{
    float inside = t.F.r < 0.2 ? 0.0 : 1.0;
    return vec2(t.x1.a - t.x0.a, t.y1.a - t.y0.a) * inside;
}

// The flat references make a flat, unkeyed or full-frame picture come out unchanged.
vec3 vol3D(vec3 col, vec2 uv, float amt)
{
    if (amt <= 0.001)
        return col;
    FieldTaps t = fieldTaps(uv);
    vec2 gB = domeGrad(t);
    vec2 gL = reliefGrad(t);
    vec2 gM = vec2(t.x1.r - t.x0.r, t.y1.r - t.y0.r);
    vec3 N = normalize(vec3(-(gB * 7.0 + gM * 1.2 + gL * 1.8), 1.0));

    vec3 Ld = normalize(vec3(-0.45, 0.55, 0.7));
    vec3 H = normalize(Ld + vec3(0.0, 0.0, 1.0));
    float flatD = 0.3 + Ld.z;
    float flatS = pow(H.z, 40.0);

    float dif = (0.3 + clamp(dot(N, Ld), 0.0, 1.0)) / flatD;
    float rim = pow(1.0 - clamp(N.z, 0.0, 1.0), 1.6);
    float spc = max(pow(clamp(dot(N, H), 0.0, 1.0), 40.0) - flatS, 0.0);
    float ao = t.F.b > 0.98 ? 1.0 : smoothstep(0.0, 0.6, t.F.b) * 0.45 + 0.55;

    vec3 lit = col * dif * ao + (col * 0.6 + 0.4) * rim * 0.7 + spc * 0.55;
    return mix(col, lit, amt * smoothstep(0.02, 0.25, t.F.r + t.F.g * 0.5));
}

vec4 vol3DPM(vec4 pm, vec2 uv, float amt)
{
    vec3 c = pm.a > 0.0001 ? pm.rgb / pm.a : vec3(0.0);
    return vec4(vol3D(c, uv, amt) * pm.a, pm.a);
}

// Gradient of one field channel in uv units; for the blurs it points into the person.
vec2 fieldGrad(vec2 p, int ch)
{
    vec2 e = fieldTexel * 1.5;
    return vec2(field(p + vec2(e.x, 0.0))[ch] - field(p - vec2(e.x, 0.0))[ch],
                field(p + vec2(0.0, e.y))[ch] - field(p - vec2(0.0, e.y))[ch]) /
           (2.0 * e);
}

// ---- colour utilities ----------------------------------------------------------------------------------------------

vec3 grad4(float t, vec3 c0, vec3 c1, vec3 c2, vec3 c3)
{
    t = clamp(t, 0.0, 1.0) * 3.0;
    if (t < 1.0)
        return mix(c0, c1, t);
    if (t < 2.0)
        return mix(c1, c2, t - 1.0);
    return mix(c2, c3, t - 2.0);
}

vec3 hex(int h) { return vec3(float((h >> 16) & 255), float((h >> 8) & 255), float(h & 255)) / 255.0; }

vec4 outPM(vec3 rgb, float a)
{
    a = clamp(a, 0.0, 1.0);
    return vec4(clamp(rgb, 0.0, 1.0) * a, a);
}

// NOTE: NaN / infinity are detected from the exponent bits; isnan() may be folded away by fast-math compilers.
vec4 safePM(vec4 pm)
{
    uvec4 ex = floatBitsToUint(pm) & uvec4(0x7F800000u);
    if (any(equal(ex, uvec4(0x7F800000u))))
        return vec4(0.0);
    pm = clamp(pm, 0.0, 1.0);
    return vec4(min(pm.rgb, vec3(pm.a)), pm.a);
}

vec4 over(vec4 top, vec4 under) { return top + under * (1.0 - top.a); }

// ---- body physics in P space ---------------------------------------------------------------------------------------

vec2 bodyVelP(vec2 p)
{
    vec2 v = bodyVel(p) * 1.6;
    return vec2(v.x * ASPECT(), v.y);
}

vec2 inertiaP(vec2 p)
{
    vec2 d = inertiaD(p);
    return vec2(d.x * ASPECT(), d.y) * Inertia;
}

// ---- Studio 3D -----------------------------------------------------------------------------------------------------

// smoothstep(a, b, x) for constant edges, given (x - a) * (1 / (b - a)): the reciprocal folds at compile time.
float smoothUnit(float t)
{
    t = clamp(t, 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// rimTube3 on field reads its caller already has: b = field(uv).b, and side = the wide blur one and a half field
// texels to either side, (+x, -x, +y, -y).
vec4 rimTubeOf(vec2 uv, float width, vec3 c0, vec3 c1, vec3 hi, float gloss, float inset, float lumpy, float b,
               vec4 side, bool lattice)
{
    if (width <= 0.001)
        return vec4(0.0);
    float ihw = 1.0 / (0.05 + 0.14 * width);
    float cb = 0.5 + inset * 0.2;
    float w0 = 1.0 - abs(b - cb) * ihw;
    // fbm2 lies in [0, 1], so the noise never lifts the profile by more than 0.6 * |lumpy|: where that is not
    // enough there is no tube, and the noise is not worked out.
    if (w0 + 0.61 * abs(lumpy) <= 0.0)
        return vec4(0.0);
    vec2 q = uv * vec2(resolution.x / resolution.y, 1.0) * 7.0 + vec2(0.0, time * 0.1);
#ifdef FX_NO_NOISE_DIRECT
    float nz = ((lattice ? fbm2Lattice(q) : fbm2(q)) - 0.5) * lumpy * 1.2;
#else
    // A frame without a lattice (texel size 0) hashes the noise here.
    float nz = ((lattice && studioNoiseTexel.x > 0.0 ? fbm2Lattice(q) : fbm2(q)) - 0.5) * lumpy * 1.2;
#endif
    float w = w0 + nz;
    if (w <= 0.0)
        return vec4(0.0);

    vec4 ds = abs(side - cb);
    float prof = sqrt(clamp(w, 0.0, 1.0));
    vec3 n = vec3(vec2(ds.x - ds.y, ds.z - ds.w) * (5.0 * ihw / max(prof, 0.2)) + nz * 0.6, 1.0);
    vec3 N = n * inversesqrt(dot(n, n));

    const vec3 Ld = vec3(-0.4, 0.6, 0.7) * inversesqrt(1.01);
    float nl = dot(N, Ld);
    float df = max(nl, 0.0);
    // The view-facing component of reflect(-Ld, N).
    float sp = pow(max(2.0 * nl * N.z - Ld.z, 1e-30), 20.0 + 60.0 * gloss);
    float fz = max(1.0 - N.z, 0.0);
    float fr = fz * fz;

    vec3 col = mix(c0, c1, df) * (0.45 + 0.7 * df) + hi * (sp * (0.4 + gloss)) + c1 * (fr * 0.35);
    float al = smoothUnit(w * (1.0 / 0.15));
    return vec4(col * al, al);
}

// A tube lying along the iso-line of the wide blur, lit as a glossy 3D edge.
vec4 rimTube3(vec2 uv, float width, vec3 c0, vec3 c1, vec3 hi, float gloss, float inset, float lumpy)
{
    vec2 e = fieldTexel * 1.5;
    vec4 side = vec4(field(uv + vec2(e.x, 0.0)).b, field(uv - vec2(e.x, 0.0)).b, field(uv + vec2(0.0, e.y)).b,
                     field(uv - vec2(0.0, e.y)).b);
    return rimTubeOf(uv, width, c0, c1, hi, gloss, inset, lumpy, field(uv).b, side, false);
}

// Studio-lit, tone-mapped rendering of a premultiplied colour, with a tube edge and a drop shadow.
vec4 make3DPM(vec4 fx, vec2 uv, float relief, float edge, float shadow)
{
    FieldTaps t = fieldTaps(uv);
    vec2 gB = domeGrad(t);
    vec2 gL = reliefGrad(t);
    // Every vector normalised here has a z of at least 0.6, so none needs a guard against length 0.
    vec3 n = vec3(-(gB * 7.5 + gL * 2.2) * relief, 1.0);
    vec3 N = n * inversesqrt(dot(n, n));

    vec3 c = fx.a > 0.0001 ? fx.rgb * (1.0 / fx.a) : vec3(0.0);
    float cm = max(c.r, max(c.g, c.b));
    vec3 hueC = cm > 0.001 ? c * (1.0 / cm) : vec3(1.0);

    // The key light swings with the body so reflections slide as on a turning object.
    vec2 bv = bodyVel(uv) * 1.6;
    vec3 lk = vec3(-0.45 - bv.x * 0.5, 0.62 - bv.y * 0.5, 0.62);
    vec3 Lk = lk * inversesqrt(dot(lk, lk));
    const vec3 Lr = vec3(0.75, 0.25, -0.35) * inversesqrt(0.7475);
    const vec3 Lf = vec3(0.5, -0.3, 0.8) * inversesqrt(0.98);
    vec3 hk = Lk + vec3(0.0, 0.0, 1.0); // key light plus the view direction
    vec3 Hk = hk * inversesqrt(dot(hk, hk));

    float dk = max(dot(N, Lk), 0.0);
    float df = max(dot(N, Lf), 0.0);
    float wrapR = clamp((dot(N, Lr) + 0.55) * (1.0 / 1.55), 0.0, 1.0);
    float fres = pow(max(1.0 - max(N.z, 0.0), 1e-30), 2.5);
    float nh = max(dot(N, Hk), 1e-30);
    float coat = pow(nh, 110.0);
    float broad = pow(nh, 14.0);
    float ao = mix(0.55, 1.0, smoothUnit((t.F.b - 0.45) * (1.0 / 0.47)));

    vec3 lit = c * (vec3(1.0, 0.96, 0.9) * dk + vec3(0.75, 0.85, 1.0) * (df * 0.28) + 0.4) * ao +
               vec3(1.0, 0.97, 0.92) * (coat * 0.95 + broad * 0.18) +
               mix(vec3(0.65, 0.8, 1.0), hueC, 0.65) * (fres * wrapR * 0.9);
    lit = 1.0 - exp(lit * -1.7);
    lit = mix(vec3(luma(lit)), lit, 1.18);
    vec4 r = vec4(mix(c, lit, clamp(relief * 1.1, 0.0, 1.0)) * fx.a, fx.a);

    // The wide blur one and a half texels to either side: the edge's inward direction (fieldGrad of the wide
    // blur) and the tube's own normal.
    vec2 e = fieldTexel * 1.5;
    vec4 side = vec4(field(uv + vec2(e.x, 0.0)).b, field(uv - vec2(e.x, 0.0)).b, field(uv + vec2(0.0, e.y)).b,
                     field(uv - vec2(0.0, e.y)).b);

    // The edge takes its colour from the input a little inside the body.
    vec2 g = vec2(side.x - side.y, side.z - side.w) / (2.0 * e);
    float g2 = dot(g, g);
    vec2 inw = g2 > 1e-6 ? g * (0.015 * inversesqrt(g2)) : vec2(0.0);
    vec4 s4 = srcPM(uv + inw);
    vec3 tint = fx.a > 0.25 ? c : (s4.a > 0.001 ? s4.rgb * (1.0 / s4.a) : vec3(0.6));
    vec4 rim = rimTubeOf(uv, edge, tint * 0.3, tint * 1.15 + 0.05, vec3(1.0), 0.9, 0.35, 0.55, t.F.b, side, true);
    vec4 res = over(rim, r);

    // Soft drop shadow and tight contact shadow, both cast down and to the right.
    float sh = smoothUnit((field(uv + vec2(-0.02, 0.032)).b - 0.05) * (1.0 / 0.5)) * 0.55 +
               smoothUnit((field(uv + vec2(-0.004, 0.006)).b - 0.3) * (1.0 / 0.3)) * 0.35;
    return over(res, vec4(0.0, 0.0, 0.0, clamp(sh * shadow, 0.0, 0.9) * (1.0 - res.a)));
}

// Lays a premultiplied overlay onto a straight colour with its alpha.
void hudOver(inout vec3 col, inout float alpha, vec4 hud)
{
    float na = hud.a + alpha * (1.0 - hud.a);
    if (na > 0.0001)
        col = (hud.rgb + col * alpha * (1.0 - hud.a)) / na;
    alpha = na;
}

// ---- brand kit: text lines and a logo, drawn only by programs built with the brand overlay -------------------------

float brandW(int k) { return (k >= 0 && k < brandLines) ? brandRow[k].w : 0.0; }

// Coverage of text line k at q, both in line heights (q.x 0..width, q.y 0..1 bottom to top).
float brandInk(int k, vec2 q)
{
    if (k < 0 || k >= brandLines)
        return 0.0;
    vec4 row = brandRow[k];
    if (q.x < 0.0 || q.x > row.w || q.y < 0.0 || q.y > 1.0)
        return 0.0;
    return texture(brandTex, vec2(q.x / max(row.w, 1e-4) * row.x, mix(row.z, row.y, q.y))).r;
}

float brandText(int k, vec2 P, vec2 org, float h) { return brandInk(k, (P - org) / h); }
float brandL(int k, vec2 P, vec2 org, float h) { return brandText(k, P, org, h); }
float brandR(int k, vec2 P, vec2 org, float h) { return brandText(k, P, org - vec2(brandW(k) * h, 0.0), h); }
float brandC(int k, vec2 P, vec2 org, float h) { return brandText(k, P, org - vec2(brandW(k) * h * 0.5, 0.0), h); }

// Faux bold: the line merged with a copy of itself shifted sideways.
float brandLB(int k, vec2 P, vec2 org, float h, float b)
{
    float ink = brandL(k, P, org, h);
    if (b > 0.0)
        ink = max(ink, brandL(k, P, org - vec2(b * 0.075 * h, 0.0), h));
    return ink;
}
float brandRB(int k, vec2 P, vec2 org, float h, float b)
{
    float ink = brandR(k, P, org, h);
    if (b > 0.0)
        ink = max(ink, brandR(k, P, org + vec2(b * 0.075 * h, 0.0), h));
    return ink;
}

bool brandHasLogo() { return brandLogoInfo.x > 0.5; }
bool brandWithText() { return brandHasLogo() && floor(brandLogoInfo.z + 0.5) == 1.0; }
float brandLogoAsp() { return max(brandLogoInfo.y, 0.05); }

vec4 brandLogoPML(vec2 q, float lod)
{
    if (!brandHasLogo() || q.x < 0.0 || q.x > 1.0 || q.y < 0.0 || q.y > 1.0)
        return vec4(0.0);
    return textureLod(brandLogo, vec2(q.x, 1.0 - q.y), lod) * brandLogoInfo.w;
}

vec4 brandLogoPM(vec2 q) { return brandLogoPML(q, 0.0); }

// Explicit level: the logo is drawn much smaller than its picture, and derivatives are unreliable at its box edge.
float brandLogoLod(float h) { return max(0.0, log2(max(brandLogoPos.w, 1.0) / max(h * resolution.y, 1.0))); }

vec4 brandLogoAt(vec2 P, vec2 org, float h)
{
    return brandLogoPML((P - org) / vec2(h * brandLogoAsp(), h), brandLogoLod(h));
}

float brandLogoGap(float h)
{
    if (!brandWithText())
        return 0.0;
    return h * 1.25 * brandLogoPos.z * brandLogoAsp() + h * 0.35;
}

vec4 brandLogoBeside(vec2 P, vec2 textOrg, float h)
{
    if (!brandWithText())
        return vec4(0.0);
    float lh = h * 1.25 * brandLogoPos.z;
    vec2 org = vec2(textOrg.x - brandLogoGap(h), textOrg.y + (h - lh) * 0.5) + brandLogoPos.xy * h * 3.0;
    return brandLogoAt(P, org, lh);
}

vec4 brandLogoAfter(vec2 P, vec2 textOrg, float h, float textW)
{
    if (!brandWithText())
        return vec4(0.0);
    float lh = h * 1.25 * brandLogoPos.z;
    vec2 org = vec2(textOrg.x + textW + h * 0.35, textOrg.y + (h - lh) * 0.5) + brandLogoPos.xy * h * 3.0;
    return brandLogoAt(P, org, lh);
}

// The logo anchored to a screen corner (placements 2..5) or the centre (6 and up) over pm.
vec4 brandScreen(vec4 pm, vec2 uv)
{
    int pl = int(brandLogoInfo.z + 0.5);
    if (!brandHasLogo() || pl < 2)
        return pm;
    float A = ASPECT();
    float h = 0.16 * brandLogoPos.z;
    float w = h * brandLogoAsp();
    if (w > 0.92 * A) {
        h *= 0.92 * A / w;
        w = 0.92 * A;
    }
    float m = 0.045;
    vec2 corner;
    if (pl == 2)
        corner = vec2(m, 1.0 - m - h);
    else if (pl == 3)
        corner = vec2(A - m - w, 1.0 - m - h);
    else if (pl == 4)
        corner = vec2(m, m);
    else if (pl == 5)
        corner = vec2(A - m - w, m);
    else
        corner = vec2((A - w) * 0.5, (1.0 - h) * 0.5);
    corner += brandLogoPos.xy * vec2(A, 1.0);
    vec4 l = brandLogoAt(toP(uv), corner, h);
    return l + pm * (1.0 - l.a);
}
