#version 410 core
// Low-pass of the spring displacement once per field texel for big outputs, so the main pass
// reads one tap instead of nine: a golden-angle spiral of 9 taps reaching 0.04 of the output
// height, made circular on screen by aspYX.
uniform sampler2D physTex;
uniform float aspYX;  // output height / width

in vec2 uv;
out vec4 fragColor;

void main()
{
    vec2 sum = vec2(0.0);
    float weight = 0.0;
    for (int k = 0; k < 9; ++k) {
        float a = 2.39996 * float(k);
        float r = k == 0 ? 0.0 : 0.04 * sqrt(float(k) / 8.0);
        vec2 o = vec2(cos(a) * r * aspYX, sin(a) * r);
        float w = k == 0 ? 2.0 : 1.0;
        sum += w * texture(physTex, clamp(uv + o, 0.0, 1.0)).ba;
        weight += w;
    }
    fragColor = vec4(sum / weight, 0.0, 1.0);
}
