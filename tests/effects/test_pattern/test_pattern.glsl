// Left half: a checkerboard of 8 x 4 cells, Level where the cell's column plus row is odd and black elsewhere.
// Right half: the effect's state, a running average of the input that the pre-pass copies at half size.
vec4 fxPre(vec2 uv)
{
    return vec4(srcRGB(uv), 1.0);
}
vec4 fxState(vec2 uv)
{
    return mix(stateAt(uv), preAt(uv), 0.5);
}
void main()
{
    vec2 uv = i_uv / maxUV;
    vec2 cell = floor(uv * vec2(8.0, 4.0));
    float white = mod(cell.x + cell.y, 2.0);
    fragColor = uv.x < 0.5 ? vec4(vec3(white * Level), 1.0) : vec4(stateAt(uv).rgb, 1.0);
}
