#version 410 core
// Full-resolution motion history for the reveal. A texel counts as moving only when at least three
// texels of its 3 x 3 neighbourhood changed, so single flickering pixels never reveal.
// Output: r history, g raw motion, b 0, a 1.
uniform sampler2D curTex;   // stabilised current frame
uniform sampler2D prevTex;  // stabilised previous frame
uniform sampler2D histTex;
uniform vec2 texel;
uniform float thr;
uniform float decay;
uniform float warm;

in vec2 uv;
out vec4 fragColor;

const vec3 kLuma = vec3(0.299, 0.587, 0.114);

float rawAt(vec2 q)
{
    vec4 cur = texture(curTex, q);
    vec4 prev = texture(prevTex, q);
    // A keyed performer over transparent black changes mostly in alpha.
    float change = max(abs(dot(cur.rgb, kLuma) - dot(prev.rgb, kLuma)), 0.8 * abs(cur.a - prev.a));
    return change >= thr ? 1.0 : 0.0;
}

void main()
{
    float n = 0.0;
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            n += rawAt(uv + vec2(float(i), float(j)) * texel);
        }
    }
    float raw = smoothstep(2.5, 5.0, n) * warm;
    vec2 t2 = 2.0 * texel;
    float hb = 0.5 * texture(histTex, uv).r +
               0.125 * (texture(histTex, uv + vec2(t2.x, 0.0)).r + texture(histTex, uv - vec2(t2.x, 0.0)).r +
                        texture(histTex, uv + vec2(0.0, t2.y)).r + texture(histTex, uv - vec2(0.0, t2.y)).r);
    float h = max(raw, hb * decay);
    fragColor = vec4(h, raw, 0.0, 1.0);
}
