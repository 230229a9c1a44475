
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

void main()
{
    SETUP

    int pal = int(Palette + 0.5);

    // The grid lives in P space, so cells keep their shape at any aspect and scale with the output height.
    vec2 cellSize = vec2(Cell_Size * 0.66, Cell_Size) / 1080.0;
    vec2 cellIdx = floor(P / cellSize);
    vec2 lp = fract(P / cellSize);
    vec2 centreUV = toUV((cellIdx + 0.5) * cellSize);

    vec3 cellCol = srcRGB(centreUV);
    float level = contrastF(luma(cellCol), Contrast);
    float centreMask = maskAt(centreUV);
    bool onPerson = centreMask >= 0.5;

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

    float coverage = glyph(lp, g);
    vec3 pc = paletteColour(pal, cellCol);
    vec3 colour = pc * coverage * (0.45 + 1.6 * level) + pc * Glow * 0.35 * level + s * Background * 0.3;

    float alpha;
    if (Person_Only)
        alpha = max(coverage * (onPerson ? 1.0 : 0.0), Background * a);
    else
        alpha = max(a, coverage);

    fragColor = finish(colour, alpha, uv);
}
