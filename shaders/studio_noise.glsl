#version 410 core
// The value-noise lattice of the Studio 3D tube for one frame: hash21 of every integer point its five noise
// octaves reach over the picture, one band of rows per octave. The main pass then gathers the four corners of a
// noise cell in one read instead of hashing each of them.
uniform vec2 latticeOrigin[5]; // per octave: its lattice point at texel (-1, -1) of the atlas
uniform float bandTop[5];      // per octave: the first row of its band

out vec4 fragColor;

// The common library's hash21, step for step, so that the lattice holds the values it would give.
float hash21(vec2 p)
{
    vec3 q = fract(vec3(p.x, p.y, p.x) * 0.1031);
    q += dot(q, q.yzx + 33.33);
    return fract((q.x + q.y) * q.z);
}

void main()
{
    vec2 t = floor(gl_FragCoord.xy);
    vec2 origin = latticeOrigin[0];
    for (int k = 1; k < 5; ++k)
        origin = t.y >= bandTop[k] ? latticeOrigin[k] : origin;
    fragColor = vec4(hash21(t + origin + 1.0), 0.0, 0.0, 1.0);
}
