#version 410 core
// Temporal smoothing of the input's alpha at its own resolution. Only the alpha is smoothed; the
// colour stays the current frame's, and where the current frame is (almost) transparent the
// previous frame's colour fills in under the fading alpha.
uniform sampler2D inputTexture;  // whole allocated area, no maxUV: the target has the same layout
uniform sampler2D prevTex;
uniform float amin;
uniform float warm;

in vec2 uv;
out vec4 fragColor;

void main()
{
    vec4 c = texture(inputTexture, uv);
    vec4 p = texture(prevTex, uv);
    float k = clamp(amin + smoothstep(0.1, 0.45, abs(c.a - p.a)), 0.0, 1.0);
    float sa = warm > 0.5 ? mix(p.a, c.a, k) : c.a;
    vec3 colour = c.a > 0.02 ? c.rgb / c.a : (p.a > 0.001 ? p.rgb / p.a : vec3(0.0));
    // A host picture that is not quite premultiplied must not leave rgb above alpha.
    colour = clamp(colour, 0.0, 1.0);
    fragColor = vec4(colour * sa, sa);
}
