#version 410 core
// One axis of the two mask blurs. The horizontal pass reads the mask from r for both kernels; the
// vertical pass reads what the horizontal pass left in g (small) and b (large).
uniform sampler2D src;
uniform vec2 dir;         // one texel along the blur axis
uniform float passIndex;  // 0 horizontal, 1 vertical

in vec2 uv;
out vec4 fragColor;

void main()
{
    vec4 c = texture(src, uv);
    bool horizontal = passIndex < 0.5;

    // Small kernel: 9 taps, sigma 2 texels.
    float smallSum = 0.0;
    float smallWeight = 0.0;
    for (int i = -4; i <= 4; ++i) {
        float w = exp(-float(i * i) / 8.0);
        vec4 t = texture(src, uv + dir * float(i));
        smallSum += w * (horizontal ? t.r : t.g);
        smallWeight += w;
    }

    // Large kernel: 15 taps three texels apart, sigma about 12 texels; linear filtering fills the gaps.
    float largeSum = 0.0;
    float largeWeight = 0.0;
    for (int i = -7; i <= 7; ++i) {
        float w = exp(-float(i * i) / 32.0);
        vec4 t = texture(src, uv + dir * float(i) * 3.0);
        largeSum += w * (horizontal ? t.r : t.b);
        largeWeight += w;
    }

    fragColor = vec4(c.r, smallSum / smallWeight, largeSum / largeWeight, c.a);
}
