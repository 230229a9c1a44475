#version 410 core
// The capture target brought to the host viewport with linear filtering, as a valid premultiplied
// colour: the output of a debris frame in which no piece is drawn.
uniform sampler2D fxTex;
in vec2 uv;
out vec4 fragColor;
void main()
{
    vec4 c = texture(fxTex, uv);
    float a = clamp(c.a, 0.0, 1.0);
    fragColor = vec4(clamp(c.rgb, vec3(0.0), vec3(a)), a);
}
