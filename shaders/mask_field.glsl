#version 410 core
// Person mask at field resolution. Four taps a quarter texel around the centre average the input
// that one field texel covers. r: mask, a: luma of the premultiplied colour.
uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float maskMode;  // 0 alpha, 1 luma key, 2 whole frame
uniform float lumaKey;

in vec2 uv;
out vec4 fragColor;

const vec3 kLuma = vec3(0.299, 0.587, 0.114);

float tapMask(int mode, vec4 c, float y)
{
    if (mode == 0) return c.a;
    if (mode == 1) return smoothstep(lumaKey - 0.04, lumaKey + 0.04, y) * (c.a >= 0.0001 ? 1.0 : 0.0);
    return 1.0;
}

void main()
{
    vec2 o = fieldTexel * 0.25;
    int mode = int(maskMode + 0.5);
    vec2 offsets[4] = vec2[4](vec2(-o.x, -o.y), vec2(o.x, -o.y), vec2(-o.x, o.y), vec2(o.x, o.y));
    float m = 0.0;
    float l = 0.0;
    for (int k = 0; k < 4; ++k) {
        vec4 c = texture(inputTexture, clamp(uv + offsets[k], 0.0, 1.0) * maxUV);
        vec3 s = c.a > 0.0001 ? c.rgb / c.a : vec3(0.0);
        float y = dot(s, kLuma);
        m += tapMask(mode, c, y);
        l += y * c.a;
    }
    fragColor = vec4(m * 0.25, 0.0, 0.0, l * 0.25);
}
