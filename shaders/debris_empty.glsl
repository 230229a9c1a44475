#version 410 core
// Debris render, squares no piece can reach: the capture picture with the render pass's final clamp,
// nothing else. The vertex stage (debris_squares_vs) draws only these squares and the render pass only
// the others, so each pixel is written by one of the two.
uniform sampler2D fxTex;  // capture target, premultiplied
uniform vec2 viewOrigin;  // of the host viewport, in window pixels
uniform vec2 viewSize;    // of the host viewport, in pixels

out vec4 fragColor;
// kTile and the other layout constants come ahead of this text (DebrisLayout.h).

void main()
{
    vec4 o = texture(fxTex, (gl_FragCoord.xy - viewOrigin) / viewSize);
    o.a = clamp(o.a, 0.0, 1.0);
    fragColor = vec4(clamp(o.rgb, vec3(0.0), vec3(o.a)), o.a);
}
