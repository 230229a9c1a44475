#version 410 core
// Full-resolution motion history for the reveal, step 2 of 2. A texel counts as moving only when at
// least three texels of its 3 x 3 neighbourhood changed (step 1), so single flickering pixels never
// reveal. Output: r history, g raw motion, b 0, a 1.
uniform sampler2D changedTex;  // 1 where the texel changed this frame
uniform sampler2D histTex;
uniform vec2 texel;
uniform float decay;
uniform float warm;

in vec2 uv;
out vec4 fragColor;

void main()
{
    // Each gather takes the 2 x 2 texels around a corner of this texel, edges clamped as reads clamp
    // them; components x, y, z, w are the texels (left, top), (right, top), (right, bottom), (left,
    // bottom) of that square. Together they hold the 3 x 3 neighbourhood, the centre four times.
    vec2 h = 0.5 * texel;
    vec4 lowerLeft = textureGather(changedTex, uv + vec2(-h.x, -h.y));
    vec4 lowerRight = textureGather(changedTex, uv + vec2(h.x, -h.y));
    vec4 upperLeft = textureGather(changedTex, uv + vec2(-h.x, h.y));
    vec4 upperRight = textureGather(changedTex, uv + vec2(h.x, h.y));
    float n = dot(lowerLeft, vec4(1.0)) + lowerRight.y + lowerRight.z + upperLeft.x + upperLeft.y + upperRight.y;
    float raw = smoothstep(2.5, 5.0, n) * warm;
    vec2 t2 = 2.0 * texel;
    float hb = 0.5 * texture(histTex, uv).r +
               0.125 * (texture(histTex, uv + vec2(t2.x, 0.0)).r + texture(histTex, uv - vec2(t2.x, 0.0)).r +
                        texture(histTex, uv + vec2(0.0, t2.y)).r + texture(histTex, uv - vec2(0.0, t2.y)).r);
    float h2 = max(raw, hb * decay);
    fragColor = vec4(h2, raw, 0.0, 1.0);
}
