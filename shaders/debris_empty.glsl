#version 410 core
// Debris render, squares no piece can reach: the capture picture with the render pass's final clamp,
// nothing else. The render pass discards these squares, so each pixel is written by one of the two.
uniform sampler2D fxTex;    // capture target, premultiplied
uniform usampler2D tileTex; // the pieces each square has to visit (debris_tiles)
uniform vec2 viewOrigin;    // of the host viewport, in window pixels

in vec2 uv;
out vec4 fragColor;
// kTile and the other layout constants come ahead of this text (DebrisLayout.h).

void main()
{
    if (any(notEqual(texelFetch(tileTex, ivec2(gl_FragCoord.xy - viewOrigin) / kTile, 0).xyz, uvec3(0u)))) discard;
    vec4 o = texture(fxTex, uv);
    o.a = clamp(o.a, 0.0, 1.0);
    fragColor = vec4(clamp(o.rgb, vec3(0.0), vec3(o.a)), o.a);
}
