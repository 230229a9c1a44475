
// Image-effect helpers. Opens an effect's main with SETUP: uv (0..1 over the picture, at the coordinate the
// framework hands the effect), P, one pixel tx, the premultiplied input s4 with its alpha a, straight colour s and
// luma L. Reads the effect controls Volume_3D and Mix.
#define SETUP vec2 uv = i_uv / maxUV; vec2 P = toP(uv); vec2 tx = 1.0 / resolution; vec4 s4 = srcPM(uv); float a = s4.a; vec3 s = s4.a > 1e-4 ? s4.rgb / s4.a : vec3(0.0); float L = luma(s);

vec3 S(vec2 p) { return srcRGB(p); }
float LU(vec2 p) { return luma(srcRGB(p)); }

// A counter that steps r times a second.
float tick(float r) { return floor(time * r); }

// Per-pixel noise that changes every frame.
float grain(float amt) { return (hash21(gl_FragCoord.xy + fract(time * 13.7) * 97.0) - 0.5) * amt; }

// Branch-free conversions; the small epsilons keep grey and black finite.
vec3 rgb2hsv(vec3 rgb)
{
    vec4 K = vec4(0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0);
    vec4 p = mix(vec4(rgb.b, rgb.g, K.w, K.z), vec4(rgb.g, rgb.b, K.x, K.y), step(rgb.b, rgb.g));
    vec4 q = mix(vec4(p.x, p.y, p.w, rgb.r), vec4(rgb.r, p.y, p.z, p.x), step(p.x, rgb.r));
    float d = q.x - min(q.w, q.y);
    return vec3(abs(q.z + (q.w - q.y) / (6.0 * d + 1e-10)), d / (q.x + 1e-10), q.x);
}

vec3 hsv2rgb(vec3 hsv)
{
    vec3 p = abs(fract(hsv.x + vec3(0.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0);
    return hsv.z * mix(vec3(1.0), clamp(p - 1.0, 0.0, 1.0), hsv.y);
}

vec3 hueRGB(float h, float sat) { return hsv2rgb(vec3(fract(h), sat, 1.0)); }

float contrastF(float v, float c) { return clamp((v - 0.5) * (1.0 + 2.0 * c) + 0.5, 0.0, 1.0); }

// Sobel magnitude of the luma, taps r pixels apart.
float edgeMag(vec2 uv, float r)
{
    vec2 o = r / resolution;
    float tl = LU(uv + vec2(-o.x, o.y));
    float tc = LU(uv + vec2(0.0, o.y));
    float tr = LU(uv + vec2(o.x, o.y));
    float ml = LU(uv + vec2(-o.x, 0.0));
    float mr = LU(uv + vec2(o.x, 0.0));
    float bl = LU(uv + vec2(-o.x, -o.y));
    float bc = LU(uv + vec2(0.0, -o.y));
    float br = LU(uv + vec2(o.x, -o.y));
    float gx = (tr + 2.0 * mr + br) - (tl + 2.0 * ml + bl);
    float gy = (tl + 2.0 * tc + tr) - (bl + 2.0 * bc + br);
    return length(vec2(gx, gy));
}

// Disc blur of radius r pixels: the centre, then two rings of eight taps (22 weight units in all).
vec3 blurR(vec2 uv, float r)
{
    vec3 col = 2.0 * S(uv);
    float wsum = 2.0;
    for (int i = 0; i < 8; i++) {
        float an = float(i) * 0.785398 + 0.39;
        vec2 d = vec2(cos(an), sin(an)) / resolution;
        col += S(uv + d * r) + 1.5 * S(uv + d * r * 0.5);
        wsum += 2.5;
    }
    return col / wsum;
}

// Cellular distances: (nearest, second nearest) feature point.
vec2 vor(vec2 q)
{
    vec2 c0 = floor(q);
    float nearest = 9.0;
    float second = 9.0;
    for (int oy = -1; oy <= 1; oy++) {
        for (int ox = -1; ox <= 1; ox++) {
            vec2 id = c0 + vec2(float(ox), float(oy));
            float d = length(q - id - hash22(id));
            if (d < nearest) {
                second = nearest;
                nearest = d;
            } else if (d < second) {
                second = d;
            }
        }
    }
    return vec2(nearest, second);
}

// Ends an image effect: optional volume relighting, the Mix blend with the input, premultiplied and sanitised. `o` is
// the premultiplied input at uv and `orig` its straight colour, as SETUP read them.
vec4 finishWith(vec3 col, float alpha, vec2 uv, vec4 o, vec3 orig)
{
#ifdef FX_NO_VOLUME_3D
    // A variant of the main program for Volume_3D <= 0.001, where vol3D returns its colour unchanged.
    vec3 colour = mix(orig, clamp(col, 0.0, 1.0), Mix);
#else
    vec3 colour = mix(orig, clamp(vol3D(clamp(col, 0.0, 1.0), uv, Volume_3D), 0.0, 1.0), Mix);
#endif
    float coverage = mix(o.a, clamp(alpha, 0.0, 1.0), Mix);
#ifdef FX_GENERIC_INERTIA
    // Only the main program defines the switch, and its wrapper sanitises whatever the effect writes.
    return vec4(colour * coverage, coverage);
#else
    return safePM(vec4(colour * coverage, coverage));
#endif
}

// The same, reading the input at uv.
vec4 finish(vec3 col, float alpha, vec2 uv)
{
    vec4 o = srcPM(uv);
    return finishWith(col, alpha, uv, o, o.a > 1e-4 ? o.rgb / o.a : vec3(0.0));
}

// Ends an effect that opened with SETUP, on the input SETUP read.
#define FINISH(col, alpha) finishWith(col, alpha, uv, s4, s)
