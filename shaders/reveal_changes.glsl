#version 410 core
// Full-resolution reveal, step 1 of 2: 1 where the texel changed between the stabilised previous and
// current frames (luma, or 0.8 x alpha for a keyed performer over transparent black, reaching thr),
// else 0. Step 2 counts these over each 3 x 3 neighbourhood with four gathers instead of reading
// both frames nine times.
uniform sampler2D curTex;   // stabilised current frame
uniform sampler2D prevTex;  // stabilised previous frame
uniform float thr;

out float changed;

const vec3 kLuma = vec3(0.299, 0.587, 0.114);

void main()
{
    ivec2 p = ivec2(gl_FragCoord.xy);
    vec4 cur = texelFetch(curTex, p, 0);
    vec4 prev = texelFetch(prevTex, p, 0);
    float change = max(abs(dot(cur.rgb, kLuma) - dot(prev.rgb, kLuma)), 0.8 * abs(cur.a - prev.a));
    changed = change >= thr ? 1.0 : 0.0;
}
