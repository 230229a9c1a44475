
// Cell program entry: the effect's fxCell once per cell of its grid, texel cellGrid.xy holding cell (0, 0). The
// cells are integers, stored exactly.
layout(location = 0) out uvec4 fxCellValue;

void main()
{
    fxSetUV(i_uv);
    fxCellValue = fxCell(vec2(ivec2(gl_FragCoord.xy) - cellGrid.xy));
}
