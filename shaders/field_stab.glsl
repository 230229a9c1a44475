#version 410 core
// Temporal smoothing of the mask field: each channel follows the new value at least at rate amin
// and takes it at once when it moved by 0.35 or more, so a noisy key edge stops flickering while
// real movement is not smeared.
uniform sampler2D curTex;
uniform sampler2D prevTex;
uniform float amin;
uniform float warm;  // 0 while the previous field is not valid yet: copy

in vec2 uv;
out vec4 fragColor;

void main()
{
    vec4 c = texture(curTex, uv);
    vec4 p = texture(prevTex, uv);
    vec4 a = clamp(amin + smoothstep(vec4(0.06), vec4(0.35), abs(c - p)), 0.0, 1.0);
    fragColor = warm > 0.5 ? mix(p, c, a) : c;
}
