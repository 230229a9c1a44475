// The glyph picture, checked pixel by pixel against a model built from the glyph pictures, the
// palette and the colour formula of the effect.
#include <cmath>

#include "PluginHarness.h"
#include "effects/ascii/IMAG_ASCII.h"

namespace {

using quarn::testing::GLTest;
using quarn::testing::MakeSolidTexture;
using quarn::testing::MakeTexture;
using quarn::testing::PluginHarness;

// Density ramp, darkest first, rows top to bottom.
const char* const kRamp[8][5] = {
    {".....", ".....", ".....", ".....", "....."}, {".....", ".....", ".....", ".....", "..#.."},
    {".....", "..#..", ".....", "..#..", "....."}, {".....", ".....", ".###.", ".....", "....."},
    {".....", "..#..", ".###.", "..#..", "....."}, {"#.#.#", ".###.", "#####", ".###.", "#.#.#"},
    {".#.#.", "#####", ".#.#.", "#####", ".#.#."}, {".###.", "#...#", "#.###", "#....", ".####"},
};

struct Palette {
    float r, g, b;
};
// Indexed by the same number that a test gives the "Palette" control, so the order here must
// follow the effect's own.
const Palette kPalettes[4] = {{1.0f, 0.18f, 0.08f}, {0.1f, 0.9f, 1.0f}, {0.2f, 1.0f, 0.35f}, {1.0f, 1.0f, 1.0f}};

float Level(float luma, float contrast) {
    return std::fmin(std::fmax((luma - 0.5f) * (1.0f + 2.0f * contrast) + 0.5f, 0.0f), 1.0f);
}

struct Expected {
    bool skip = false;  // too close to an element or level boundary to call
    float rgba[4] = {0, 0, 0, 0};
};

// Expected premultiplied output at pixel (x, y) of a w x h output for an opaque grey input whose
// straight value at the pixel's cell centre is greyAt(centre uv). Defaults otherwise, Flicker 0.
template <typename Grey>
Expected Model(int x, int y, int w, int h, float cellSize, int palette, Grey greyAt) {
    Expected e;
    const double aspect = static_cast<double>(w) / h;
    // Both axes are measured in picture heights, so a cell keeps its shape at any aspect ratio.
    const double px = (x + 0.5) / w * aspect, py = (y + 0.5) / h;
    // Cell sizes are in units of 1/1080 of the height: size 40 in a 135-pixel-high output is 5
    // pixels tall and 3.3 wide.
    const double cw = cellSize * 0.66 / 1080.0, ch = cellSize / 1080.0;
    const double cx = std::floor(px / cw), cy = std::floor(py / ch);
    const double lx = px / cw - cx, ly = py / ch - cy;
    // A cell is 6 by 7 elements. The 5 by 5 glyph leaves the rightmost column and the top and
    // bottom rows blank as spacing.
    const double gx = lx * 6.0, gy = ly * 7.0;
    // A pixel centre this close to an element's edge could round to either side on the GPU, so it
    // isn't judged.
    if (std::fabs(gx - std::round(gx)) < 0.03 || std::fabs(gy - std::round(gy)) < 0.03) e.skip = true;
    // Dividing by the aspect takes the cell centre back to texture uv. One sample decides the
    // glyph and colour of the whole cell.
    const float grey = greyAt(((cx + 0.5) * cw) / aspect, (cy + 0.5) * ch);
    const float level = Level(grey, 0.5f);
    // Near a multiple of 1/8 the glyph choice is just as uncertain. Levels of exactly 0 and 1 come
    // from the clamp and stay in the comparison.
    if (std::fabs(level * 8.0f - std::round(level * 8.0f)) < 0.02f && level > 0.0f && level < 1.0f) e.skip = true;
    // Level 0.54 gives 4.32 and so glyph 4. Level 1 gives 8, which the upper bound brings back to
    // the last glyph.
    const int glyph = std::min(std::max(static_cast<int>(level * 8.0f), 0), 7);
    const int column = static_cast<int>(std::floor(gx)), rowFromBottom = static_cast<int>(std::floor(gy));
    bool lit = false;
    // The ramp lists rows from the top while y grows upwards: element row 5 reads string 0, and
    // row 1 reads string 4.
    if (column <= 4 && rowFromBottom >= 1 && rowFromBottom <= 5) lit = kRamp[glyph][5 - rowFromBottom][column] == '#';
    if (!lit) return e;  // alpha is the coverage: transparent black
    const Palette p = kPalettes[palette];
    // At level 0.54 this is about 1.39, so palette 0 gives red 1.39, limited to 1 below as the
    // RGBA8 target would, and green 0.25.
    const float k = 0.45f + 1.6f * level + 0.4f * 0.35f * level;
    e.rgba[0] = std::fmin(p.r * k, 1.0f);
    e.rgba[1] = std::fmin(p.g * k, 1.0f);
    e.rgba[2] = std::fmin(p.b * k, 1.0f);
    e.rgba[3] = 1.0f;
    return e;
}

template <typename Grey>
void ExpectPicture(const std::vector<float>& pixels, int w, int h, float cellSize, int palette, Grey greyAt) {
    int compared = 0, wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Expected e = Model(x, y, w, h, cellSize, palette, greyAt);
            if (e.skip) continue;
            ++compared;
            const float* got = &pixels[(static_cast<size_t>(y) * w + x) * 4];
            bool same = true;
            for (int c = 0; c < 4; ++c) same = same && std::fabs(got[c] - e.rgba[c]) <= 2.5f / 255.0f;
            // The increment runs only for a mismatch: the first five are printed, and the rest are
            // still counted for the final check.
            if (!same && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " got " << got[0] << " " << got[1] << " " << got[2] << " "
                              << got[3] << " want " << e.rgba[0] << " " << e.rgba[1] << " " << e.rgba[2] << " "
                              << e.rgba[3];
        }
    // Without this, a model that skipped nearly every pixel would pass while checking almost
    // nothing.
    EXPECT_GT(compared, w * h / 2);
    EXPECT_EQ(wrong, 0);
}

// The inherited set-up demands a working context, and the inherited tear-down turns shader build
// warnings into failures.
class AsciiEffect : public GLTest {};

TEST_F(AsciiEffect, FlatGreyPicksTheGlyphOfItsLevelInThePaletteColour) {
    struct Case {
        float grey;
        int palette;
    };
    // Levels 0 (blank), 0.54 (plus), 0.7 (star), 1 and 0.88 (at-sign) in Red, Cyan, Green and White.
    const Case cases[] = {{0.25f, 0}, {0.52f, 0}, {0.6f, 1}, {0.8f, 2}, {0.69f, 3}};
    const int w = 240, h = 135;
    for (const Case& c : cases) {
        // Names the grey in failures reported from inside ExpectPicture and Set, which otherwise
        // don't show the case.
        SCOPED_TRACE(c.grey);
        PluginHarness<IMAG_ASCII> plugin(w, h);
        plugin.Set("Flicker", 0.0f);
        plugin.Set("Cell_Size", 40.0f);
        plugin.Set("Palette", static_cast<float>(c.palette));
        ASSERT_TRUE(plugin.Init());
        const GLuint input = MakeSolidTexture(w, h, c.grey, c.grey, c.grey, 1.0f);
        ASSERT_EQ(plugin.Frame(input, 0.0), ffgl::FF_SUCCESS);
        ExpectPicture(plugin.Read(), w, h, 40.0f, c.palette, [&](double, double) { return c.grey; });
        glDeleteTextures(1, &input);
        EXPECT_NO_GL_ERROR();
    }
}

TEST_F(AsciiEffect, GradientPicksTheGlyphOfEachCellCentre) {
    const int w = 320, h = 180;
    // Greys of about 0.2 to 0.8 become levels from 0 to 1 after the contrast stretch, so one
    // picture runs through all eight glyphs.
    std::vector<float> ramp(static_cast<size_t>(w) * h * 4);
    // Grey rising left to right, defined at texel centres so linear filtering reproduces it.
    auto greyAtU = [&](double u) { return static_cast<float>(0.2 + 0.6 * u); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float g = greyAtU((x + 0.5) / w);
            float* p = &ramp[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = p[1] = p[2] = g;
            p[3] = 1.0f;
        }
    PluginHarness<IMAG_ASCII> plugin(w, h);
    plugin.Set("Flicker", 0.0f);
    plugin.Set("Cell_Size", 30.0f);
    ASSERT_TRUE(plugin.Init());
    const GLuint input = MakeTexture(w, h, ramp);
    ASSERT_EQ(plugin.Frame(input, 0.0), ffgl::FF_SUCCESS);
    const double half = 0.5 / w;
    // Palette 0 is expected although the test never sets it: it relies on the default that the
    // harness pushed. Limiting u to the outermost texel centres mirrors the clamp-to-edge wrap set
    // by MakeTexture.
    ExpectPicture(plugin.Read(), w, h, 30.0f, 0,
                  [&](double u, double) { return greyAtU(std::fmin(std::fmax(u, half), 1.0 - half)); });
    glDeleteTextures(1, &input);
}

TEST_F(AsciiEffect, MixZeroGivesTheInputBack) {
    const int w = 64, h = 36;
    PluginHarness<IMAG_ASCII> plugin(w, h);
    plugin.Set("Mix", 0.0f);
    ASSERT_TRUE(plugin.Init());
    // Premultiplied half-transparent orange.
    const GLuint input = MakeSolidTexture(w, h, 0.4f, 0.2f, 0.0f, 0.5f);
    ASSERT_EQ(plugin.Frame(input, 0.0), ffgl::FF_SUCCESS);
    const std::vector<float> pixels = plugin.Read();
    for (size_t i = 0; i < pixels.size(); i += 4) {
        ASSERT_NEAR(pixels[i], 0.4f, 1.5f / 255);
        ASSERT_NEAR(pixels[i + 1], 0.2f, 1.5f / 255);
        ASSERT_NEAR(pixels[i + 2], 0.0f, 1.5f / 255);
        ASSERT_NEAR(pixels[i + 3], 0.5f, 1.5f / 255);
    }
    glDeleteTextures(1, &input);
}

TEST_F(AsciiEffect, FlickerShowsLettersOnlyInBrightCells) {
    // Flicker 1: about a quarter of the cells above level 0.2 change glyph; none at or below it.
    const int w = 320, h = 180;
    for (float grey : {0.3f, 0.75f}) {
        // The two instances get the same input and time and differ only in Flicker, so any
        // difference in the pictures comes from that control.
        PluginHarness<IMAG_ASCII> still(w, h), flicker(w, h);
        still.Set("Flicker", 0.0f);
        flicker.Set("Flicker", 1.0f);
        ASSERT_TRUE(still.Init());
        ASSERT_TRUE(flicker.Init());
        const GLuint input = MakeSolidTexture(w, h, grey, grey, grey, 1.0f);
        ASSERT_EQ(still.Frame(input, 0.0), ffgl::FF_SUCCESS);
        ASSERT_EQ(flicker.Frame(input, 0.0), ffgl::FF_SUCCESS);
        const std::vector<float> a = still.Read(), b = flicker.Read();
        size_t differing = 0;
        // Compares alpha alone, which is the glyph coverage: a gap above 0.5 means an element is
        // lit in one picture and not in the other.
        for (size_t i = 3; i < a.size(); i += 4) differing += std::fabs(a[i] - b[i]) > 0.5f;
        const double share = static_cast<double>(differing) / (a.size() / 4);
        if (grey < 0.35f) {
            EXPECT_EQ(differing, 0u) << "level " << Level(grey, 0.5f);  // level 0.1
        } else {
            // This is a share of pixels, not cells. A changed glyph still agrees with the old one
            // wherever both are lit or both blank, so the share stays below that of the changed
            // cells.
            EXPECT_GT(share, 0.02);  // some cells show letters...
            EXPECT_LT(share, 0.25);  // ...not most of them
        }
        glDeleteTextures(1, &input);
    }
}

}  // namespace
