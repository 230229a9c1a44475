
// 5x5 glyphs packed in the low 25 bits: row r (0 = top), column c (0 = left) is bit 24 - (5r + c).
// Density ramp, darkest first: blank . : - + * # @
const int GLY[8] = int[8](0, 4, 131200, 14336, 145536, 22511061, 11512810, 15261199);
// Hexadecimal letters A..F, shown by flickering cells.
const int HEXG[6] = int[6](15269425, 32045630, 16269839, 32032318, 33061407, 33061392);

// Coverage (0 or 1) of glyph bitmap g at lp (0..1 over the cell, y up). The glyph sits in the lower-left 5 of 6
// columns with one empty row above and below, which leaves the gaps between characters.
float glyph(vec2 lp, int g)
{
    ivec2 q = ivec2(floor(lp * vec2(6.0, 7.0)));
    if (q.x < 0 || q.x > 4 || q.y < 1 || q.y > 5)
        return 0.0;
    int row = 5 - q.y;
    int bit = 24 - (5 * row + q.x);
    return float((g >> bit) & 1);
}

vec3 paletteColour(int pal, vec3 cellCol)
{
    if (pal == 1)
        return vec3(0.1, 0.9, 1.0);
    if (pal == 2)
        return vec3(0.2, 1.0, 0.35);
    if (pal == 3)
        return vec3(1.0, 1.0, 1.0);
    if (pal == 4)
        return cellCol * 1.3;
    return vec3(1.0, 0.18, 0.08);
}

// The grid lives in P space, so cells keep their shape at any aspect and scale with the output height.
vec2 cellSizeP() { return vec2(Cell_Size * 0.66, Cell_Size) / 1080.0; }

// Two values of 0..1 in one integer, 16 bits each.
uint pack2(vec2 v) { uvec2 q = uvec2(v * 65535.0 + 0.5); return q.x | (q.y << 16); }
vec2 unpack2(uint q) { return vec2(uvec2(q & 0xFFFFu, q >> 16)) * (1.0 / 65535.0); }

// What depends on the cell alone, worked out once per cell: the glyph (low 25 bits of x), the colour of the cell's lit
// glyph pixels (the palette colour scaled by the level) and the glow over the whole cell. Both are limited to 1 here:
// they only add to the colour, which is limited to 1 before anything else reads it.
uvec4 fxCell(vec2 cellIdx)
{
    int pal = int(Palette + 0.5);
    vec2 centreUV = toUV((cellIdx + 0.5) * cellSizeP());

    vec3 cellCol = srcRGB(centreUV);
    float level = contrastF(luma(cellCol), Contrast);
    float centreMask = maskAt(centreUV);
    bool onPerson = centreMask >= 0.5;

    // Off the person the level is 0, so the glyph is blank and no letter shows: the cell draws nothing there.
    if (Person_Only) {
        if (!onPerson)
            level = 0.0;
    } else {
        level = max(level, Floor * (0.6 + 0.4 * hash21(cellIdx * 0.37)));
    }

    int g = GLY[clamp(int(level * 8.0), 0, 7)];

    // Letters change ten times a second, only in cells bright enough to carry one.
    float tk = tick(10.0);
    if (level > 0.2 && hash21(cellIdx + tk) < Flicker * 0.25)
        g = HEXG[clamp(int(hash21(cellIdx * 1.3 + tk) * 6.0), 0, 5)];

    vec3 pc = paletteColour(pal, cellCol);
    vec3 lit = clamp(pc * (0.45 + 1.6 * level), 0.0, 1.0);
    vec3 glow = clamp(pc * Glow * 0.35 * level, 0.0, 1.0);
    return uvec4(uint(g), pack2(lit.rg), pack2(vec2(lit.b, glow.r)), pack2(glow.gb));
}

void main()
{
    SETUP

    // The cell index comes from this pixel's own (displaced) coordinate; the rest of the cell from the cell data.
    vec2 cellSize = cellSizeP();
    vec2 cellIdx = floor(P / cellSize);
    vec2 lp = fract(P / cellSize);
    uvec4 cell = cellAt(cellIdx);

    float coverage = glyph(lp, int(cell.x));
    vec2 litRG = unpack2(cell.y);
    vec2 litB_glowR = unpack2(cell.z);
    vec2 glowGB = unpack2(cell.w);
    vec3 colour = vec3(litRG, litB_glowR.x) * coverage + vec3(litB_glowR.y, glowGB) + s * Background * 0.3;

    // Off the person the cell's glyph is blank, so the coverage needs no mask of its own.
    float alpha = Person_Only ? max(coverage, Background * a) : max(a, coverage);

    fragColor = FINISH(colour, alpha);
}
