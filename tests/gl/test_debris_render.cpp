// The debris atlas and render passes with the real programs on small targets, the piece state
// written by hand: the empty scene, tiles cut at birth, each shape drawn where its perspective puts
// it, in front of or behind the effect, the floor shadow, the digital blink and safe output.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "PassFixtures.h"
#include "ShaderSources.h"
#include "framework/passes/Debris.h"
#include "framework/passes/DebrisRender.h"
#include "gl/OcclusionQuery.h"
#include "gl/ScopedBindings.h"

namespace {

using quarn::DebrisDrawInputs;
using quarn::DebrisMaterial;
using quarn::DebrisStateTextures;
using quarn::testing::At;
using quarn::testing::Image;
using quarn::testing::PassSuite;
using quarn::testing::Rgba;
using quarn::testing::Target;

constexpr int kPieces = 96;
constexpr int kAtlasW = 384, kAtlasH = 256;  // 12 x 8 tiles of 32 x 32

// One piece as the simulation stores it (stage 0..3).
struct Piece {
    float x = 0.5f, y = 0.5f, vx = 0.0f, vy = 0.0f;
    float life = 1.0f, grav = 0.0f, ang = 0.0f, spin = 0.0f;
    float size = 0.05f, sd = 0.0f, spawned = 0.0f, lifeS = 1.0f;
    float z = 0.0f, vz = 0.0f, tilt = 0.0f, tspd = 0.0f;
};

// The render-side values of the material rows, by shape.
DebrisMaterial Row(int shape) {
    DebrisMaterial m{};
    m.mShape = shape;
    switch (shape) {
        case 0:
            m.mLife = 1.8f;
            break;
        case 1:
            m.mLife = 2.2f;
            break;
        case 2:
            m.mLife = 3.0f, m.mFlutA = 0.28f, m.mFlutW = 5.0f;
            break;
        case 3:
            m.mLife = 1.4f, m.mStretch = 0.12f;
            break;
        case 4:
            m.mLife = 2.0f, m.mExpand = 2.2f, m.mAdditive = 0.5f;
            break;
        case 5:
            m.mLife = 1.0f, m.mTwinkle = 1.0f, m.mAdditive = 1.0f;
            break;
        case 6:
            m.mLife = 0.9f, m.mStretch = 0.35f, m.mTwinkle = 0.3f, m.mAdditive = 1.0f;
            break;
        case 7:
            m.mLife = 1.6f, m.mStretch = 0.05f;
            break;
        default:
            m.mLife = 1.2f, m.mQuant = 1.0f;
            break;
    }
    return m;
}

// The hash as the shaders write it, in single precision.
float Fract(float v) {
    return v - std::floor(v);
}
float H21(float px, float py) {
    px = Fract(px * 123.34f);
    py = Fract(py * 456.21f);
    const float d = px * (px + 45.32f) + py * (py + 45.32f);
    px += d;
    py += d;
    return Fract(px * py);
}

// A ptime at which digital piece i is drawn (its blink interval is on).
float VisibleDigitalTime(int i) {
    for (int k = 0;; ++k)
        if (H21(static_cast<float>(i), static_cast<float>(k)) > 0.2f) return (k + 0.5f) / 15.0f;
}

struct Scene {
    Scene(int w, int h) : width(w), height(h), capture(w, h, GL_RGBA8), out(w, h, GL_RGBA32F) {}
    int width, height;
    Target s0{kPieces, 1, GL_RGBA32F}, s1{kPieces, 1, GL_RGBA32F}, s2{kPieces, 1, GL_RGBA32F},
        s3{kPieces, 1, GL_RGBA32F};
    Target atlas{kAtlasW, kAtlasH, GL_RGBA8};
    Target capture;
    Target out;

    DebrisStateTextures State() const { return {s0.rt.Texture(), s1.rt.Texture(), s2.rt.Texture(), s3.rt.Texture()}; }
    float Aspect() const { return static_cast<float>(width) / static_cast<float>(height); }

    void Write(const std::vector<std::pair<int, Piece>>& pieces) {
        std::vector<float> st[4];
        for (auto& s : st) s.assign(kPieces * 4, 0.0f);
        for (const auto& [i, p] : pieces) {
            const float v[4][4] = {{p.x, p.y, p.vx, p.vy},
                                   {p.life, p.grav, p.ang, p.spin},
                                   {p.size, p.sd, p.spawned, p.lifeS},
                                   {p.z, p.vz, p.tilt, p.tspd}};
            for (int s = 0; s < 4; ++s) std::copy(v[s], v[s] + 4, st[s].begin() + i * 4);
        }
        quarn::testing::Upload(s0.rt, st[0]);
        quarn::testing::Upload(s1.rt, st[1]);
        quarn::testing::Upload(s2.rt, st[2]);
        quarn::testing::Upload(s3.rt, st[3]);
    }
    void Picture(const Rgba& c) {
        quarn::testing::Upload(capture.rt, Image(width, height, [&](int, int) { return c; }));
    }
    void FillAtlas(const Rgba& c) {
        quarn::testing::Upload(atlas.rt, Image(atlas.rt.Width(), atlas.rt.Height(), [&](int, int) { return c; }));
    }
    // P-space centre of output pixel (x, y).
    std::pair<float, float> P(int x, int y) const { return {(x + 0.5f) / width * Aspect(), (y + 0.5f) / height}; }
};

// The debris programs as the component builds them, each with the shared piece-state code.
const quarn::DebrisProgramTexts& DebrisTexts() {
    static const quarn::DebrisProgramTexts texts = quarn::DefaultDebrisProgramTexts();
    return texts;
}

class DebrisPasses : public PassSuite {
protected:
    static ffgl::ShaderProgram& RenderProgram() { return Program(DebrisTexts().render.c_str()); }
    static ffgl::ShaderProgram& AtlasProgram() { return Program(DebrisTexts().atlas.c_str()); }

    std::vector<float> Render(Scene& scene, const DebrisMaterial& row, float ptime = 0.0f, float lastDt = 1.0f / 60) {
        DebrisDrawInputs in;
        in.capture = scene.capture.rt.Texture();
        in.atlas = scene.atlas.rt.Texture();
        in.state = scene.State();
        in.aspect = scene.Aspect();
        in.lastDt = lastDt;
        in.ptime = ptime;
        const GLint viewport[4] = {0, 0, scene.width, scene.height};
        {
            ffgl::ScopedFBOBinding fbo(scene.out.rt.Framebuffer());
            ffgl::ScopedViewport keep;
            quarn::DrawDebris(RenderProgram(), runner, in, row, viewport);
        }
        EXPECT_NO_GL_ERROR();
        return scene.out.Read();
    }
};

// Perspective-projected centre of a piece in P space: C + (pos - C) x DCAM / max(DCAM + z, 0.35).
std::pair<float, float> Projected(const Piece& p, float aspect) {
    const float persp = 2.0f / std::max(2.0f + p.z, 0.35f);
    return {aspect * 0.5f + (p.x * aspect - aspect * 0.5f) * persp, 0.5f + (p.y - 0.5f) * persp};
}

// ---- no live piece -------------------------------------------------------------------------------------

// Bilinear sample of a w x h picture at uv with clamp-to-edge, as the texture unit does it.
Rgba Bilinear(const std::vector<float>& px, int w, int h, float u, float v) {
    const float fx = std::clamp(u * w - 0.5f, 0.0f, w - 1.0f), fy = std::clamp(v * h - 0.5f, 0.0f, h - 1.0f);
    const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
    const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
    const float ax = fx - x0, ay = fy - y0;
    Rgba r{};
    for (int c = 0; c < 4; ++c) {
        const float bottom = At(px, w, x0, y0, c) * (1 - ax) + At(px, w, x1, y0, c) * ax;
        const float top = At(px, w, x0, y1, c) * (1 - ax) + At(px, w, x1, y1, c) * ax;
        r[c] = bottom * (1 - ay) + top * ay;
    }
    return r;
}

// A picture of soft blobs and steps in 8-bit steps; one column breaks premultiplication (rgb > a)
// so that the final clamp shows.
std::vector<float> TestPicture(int w, int h) {
    return Image(w, h, [](int x, int y) {
        const float a = static_cast<float>((x * 37 + y * 11) % 256) / 255.0f;
        const float r = std::min(a, static_cast<float>((x * 13) % 200) / 255.0f);
        const float g = std::min(a, static_cast<float>((y * 29) % 256) / 255.0f);
        const float b = x == 5 ? 1.0f : a * 0.5f;
        return Rgba{r, g, std::round(b * 255.0f) / 255.0f, a};
    });
}

TEST_F(DebrisPasses, WithoutLivePiecesTheOutputIsTheCaptureScaledToTheViewport) {
    // A dead piece with a tile and a state that would draw if it were alive.
    Piece dead;
    dead.life = 0.0f;
    const struct {
        int cw, ch;  // capture (render size)
        int ow, oh;  // viewport
    } cases[] = {{48, 27, 48, 27}, {24, 14, 48, 27}};
    for (const auto& c : cases) {
        Scene scene(c.ow, c.oh);
        Target capture(c.cw, c.ch, GL_RGBA8);
        const std::vector<float> picture = TestPicture(c.cw, c.ch);
        quarn::testing::Upload(capture.rt, picture);
        scene.capture.rt.Release();
        scene.capture.rt = std::move(capture.rt);
        scene.FillAtlas({1, 1, 1, 1});
        scene.Write({{0, dead}, {40, dead}});
        const std::vector<float> out = Render(scene, Row(1));
        float worst = 0.0f;
        for (int y = 0; y < c.oh; ++y)
            for (int x = 0; x < c.ow; ++x) {
                Rgba e = Bilinear(picture, c.cw, c.ch, (x + 0.5f) / c.ow, (y + 0.5f) / c.oh);
                for (int k = 0; k < 3; ++k) e[k] = std::min(e[k], e[3]);
                for (int k = 0; k < 4; ++k) worst = std::max(worst, std::fabs(At(out, c.ow, x, y, k) - e[k]));
            }
        EXPECT_LT(worst, 0.012f) << c.cw << "x" << c.ch << " to " << c.ow << "x" << c.oh;
    }
}

// ---- the atlas -------------------------------------------------------------------------------------------

TEST_F(DebrisPasses, ANewbornTileHoldsThePictureAroundItsBirthPointAndKeepsIt) {
    constexpr int w = 64, h = 36;
    const Rgba red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1}, yellow{1, 1, 0, 1};
    Scene scene(w, h);
    quarn::testing::Upload(scene.capture.rt, Image(w, h, [&](int x, int y) {
                               return y < h / 2 ? (x < w / 2 ? red : green) : (x < w / 2 ? blue : yellow);
                           }));
    // Piece 13 (tile column 1, row 1) is born on the crossing of the quadrants, piece 30 (column 6,
    // row 2) inside the blue one; a square of 0.1 frame heights either side stays inside its quadrant.
    Piece centre, inBlue;
    centre.spawned = inBlue.spawned = 1.0f;
    centre.size = 0.1f;
    inBlue.x = 0.25f, inBlue.y = 0.75f, inBlue.size = 0.1f;
    scene.Write({{13, centre}, {30, inBlue}});
    Target previous(kAtlasW, kAtlasH, GL_RGBA8);
    quarn::testing::Upload(previous.rt, Image(384, 256, [](int, int) { return Rgba{0.2f, 0.2f, 0.2f, 0.4f}; }));

    auto capture = [&](const Target& from, const Target& to) {
        quarn::CaptureDebrisAtlas(AtlasProgram(), runner, to.rt, from.rt.Texture(), scene.capture.rt.Texture(),
                                  scene.State(), scene.Aspect());
        EXPECT_NO_GL_ERROR();
        return to.Read();
    };
    auto tile = [](const std::vector<float>& a, int i, int tx, int ty) {
        const int x = (i % 12) * 32 + tx, y = (i / 12) * 32 + ty;
        return Rgba{At(a, 384, x, y, 0), At(a, 384, x, y, 1), At(a, 384, x, y, 2), At(a, 384, x, y, 3)};
    };
    auto near = [](const Rgba& a, const Rgba& b) {
        for (int k = 0; k < 4; ++k)
            if (std::fabs(a[k] - b[k]) > 0.01f) return false;
        return true;
    };

    const std::vector<float> first = capture(previous, scene.atlas);
    // Tile texel (8, 8) lies at loc = -0.47: left and below the birth point, and so on round.
    EXPECT_TRUE(near(tile(first, 13, 8, 8), red));
    EXPECT_TRUE(near(tile(first, 13, 24, 8), green));
    EXPECT_TRUE(near(tile(first, 13, 8, 24), blue));
    EXPECT_TRUE(near(tile(first, 13, 24, 24), yellow));
    for (int t : {0, 15, 31}) EXPECT_TRUE(near(tile(first, 30, t, 31 - t), blue)) << t;
    // Tiles of pieces not born this frame are copied.
    EXPECT_TRUE(near(tile(first, 0, 0, 0), Rgba{0.2f, 0.2f, 0.2f, 0.4f}));
    EXPECT_TRUE(near(tile(first, 95, 31, 31), Rgba{0.2f, 0.2f, 0.2f, 0.4f}));
    EXPECT_TRUE(near(tile(first, 12, 16, 16), Rgba{0.2f, 0.2f, 0.2f, 0.4f}));

    // Next frame: the picture changes and nobody is born; the tiles keep what they caught.
    scene.Picture({0, 0, 0, 0});
    centre.spawned = inBlue.spawned = 0.0f;
    scene.Write({{13, centre}, {30, inBlue}});
    const std::vector<float> second = capture(scene.atlas, previous);
    EXPECT_EQ(first, second);
}

// ---- one piece of each shape -----------------------------------------------------------------------------

struct Coverage {
    float alphaAtCentre = 0.0f;
    float centroidX = 0.0f, centroidY = 0.0f;
    float outsideReach = 0.0f;  // largest alpha farther than `reach` from the centre
};

Coverage Measure(const Scene& scene, const std::vector<float>& out, std::pair<float, float> centre, float reach) {
    Coverage c;
    double sum = 0, sx = 0, sy = 0, best = 1e9;
    for (int y = 0; y < scene.height; ++y)
        for (int x = 0; x < scene.width; ++x) {
            const auto [px, py] = scene.P(x, y);
            const float a = At(out, scene.width, x, y, 3);
            const float d = std::hypot(px - centre.first, py - centre.second);
            if (d < best) best = d, c.alphaAtCentre = a;
            if (d > reach) c.outsideReach = std::max(c.outsideReach, a);
            sum += a, sx += a * px, sy += a * py;
        }
    if (sum > 0) c.centroidX = static_cast<float>(sx / sum), c.centroidY = static_cast<float>(sy / sum);
    return c;
}

TEST_F(DebrisPasses, EachShapeDrawsAroundItsPerspectiveProjectedPosition) {
    constexpr int w = 96, h = 54;
    const float aspect = static_cast<float>(w) / h;
    for (float z : {0.5f, -0.3f}) {
        for (int shape = 0; shape <= 8; ++shape) {
            Scene scene(w, h);
            scene.Picture({0, 0, 0, 0});
            scene.FillAtlas({0.9f, 0.5f, 0.1f, 1.0f});
            Piece p;
            p.x = 0.31f, p.y = 0.62f, p.z = z, p.size = 0.05f, p.sd = 0.4f;
            scene.Write({{5, p}});
            const std::vector<float> out = Render(scene, Row(shape), VisibleDigitalTime(5));
            const DebrisMaterial row = Row(shape);
            const float persp = 2.0f / (2.0f + z);
            // The flutter moves the leaf sideways by mFlutA / mFlutW sin(ph) x persp at age 0.
            auto centre = Projected(p, aspect);
            if (row.mFlutW > 0) centre.first += row.mFlutA / row.mFlutW * std::sin(p.sd) * persp;
            // The digital grid snap puts the square on the centre of its cell of side sz.
            if (row.mQuant > 0.5f) {
                const float q = p.size * persp;
                centre = {(std::floor(centre.first / q) + 0.5f) * q, (std::floor(centre.second / q) + 0.5f) * q};
            }
            // The reach of a still piece: sz0 (1 + mExpand) 1.7 + mFlutA 0.2.
            const float reach = p.size * persp * (1 + row.mExpand) * 1.7f + row.mFlutA * 0.2f + 1.5f / h;
            const Coverage c = Measure(scene, out, Projected(p, aspect), reach);
            const Coverage drawnAt = Measure(scene, out, centre, reach);
            SCOPED_TRACE(::testing::Message() << "shape " << shape << " z " << z);
            EXPECT_GT(drawnAt.alphaAtCentre, 0.15f);
            EXPECT_EQ(c.outsideReach, 0.0f);
            // The unprojected position is 0.068 (z 0.5) or 0.053 (z -0.3) frame heights away in x.
            EXPECT_NEAR(c.centroidX, centre.first, 0.025f);
            EXPECT_NEAR(c.centroidY, centre.second, 0.025f);
        }
    }
}

TEST_F(DebrisPasses, PiecesBehindAreHiddenByAnOpaqueEffectAndPiecesInFrontCoverIt) {
    constexpr int w = 64, h = 36;
    const Rgba effect{0.1f, 0.3f, 0.6f, 1.0f};
    for (int shape = 0; shape <= 8; ++shape) {
        for (float z : {-0.04f, -0.06f}) {
            Scene scene(w, h);
            scene.Picture(effect);
            scene.FillAtlas({0.9f, 0.5f, 0.1f, 1.0f});
            Piece p;
            p.z = z, p.size = 0.06f, p.sd = 0.4f;
            scene.Write({{7, p}});
            const std::vector<float> out = Render(scene, Row(shape), VisibleDigitalTime(7));
            float change = 0.0f;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    for (int k = 0; k < 4; ++k) change = std::max(change, std::fabs(At(out, w, x, y, k) - effect[k]));
            SCOPED_TRACE(::testing::Message() << "shape " << shape << " z " << z);
            if (z >= -0.05f)
                EXPECT_LT(change, 0.003f);
            else
                EXPECT_GT(change, 0.1f);
        }
    }
}

// ---- the floor shadow -----------------------------------------------------------------------------------

TEST_F(DebrisPasses, APieceNearTheFloorDarkensOnlyTheBottomEightPercentUnderIt) {
    constexpr int w = 96, h = 50;  // rows 0..3 lie below uv.y 0.08, row 4 does not
    const float aspect = static_cast<float>(w) / h;
    Scene scene(w, h);
    scene.Picture({0, 0, 0, 0});
    scene.FillAtlas({0.9f, 0.5f, 0.1f, 1.0f});
    Piece p;
    p.x = (w / 2 + 0.5f) / w, p.y = 0.15f, p.size = 0.01f;  // over the centre of column w / 2
    scene.Write({{3, p}});
    const std::vector<float> out = Render(scene, Row(0));
    // hgt = 0.12: shadow = exp(-|sp|^2 / (2 sz^2)) exp(-0.12 x 12) 0.5, sp = (dx, (y - 0.03) 5).
    for (int y = 0; y < 6; ++y)  // up to 0.11, clear of the piece itself
        for (int x = 0; x < w; ++x) {
            const auto [px, py] = scene.P(x, y);
            float expected = 0.0f;
            if (py < 0.08f) {
                const float sx = px - p.x * aspect, sy = (py - 0.03f) * 5.0f;
                expected = std::exp(-(sx * sx + sy * sy) / (2 * 0.01f * 0.01f)) * std::exp(-0.12f * 12) * 0.5f;
            }
            ASSERT_NEAR(At(out, w, x, y, 3), expected, 0.004f) << x << "," << y;
            EXPECT_EQ(At(out, w, x, y, 0), 0.0f);
        }
    // At the centre of row 1 (y = 0.03) the shadow is exp(-1.44) / 2 = 0.118.
    EXPECT_GT(At(out, w, w / 2, 1, 3), 0.11f);

    // High above the floor: no shadow at all.
    p.y = 0.3f;
    scene.Write({{3, p}});
    const std::vector<float> high = Render(scene, Row(0));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < w; ++x) EXPECT_EQ(At(high, w, x, y, 3), 0.0f);
}

// ---- the digital blink --------------------------------------------------------------------------------

TEST_F(DebrisPasses, DigitalPiecesBlinkOffInTheIntervalsTheHashPicks) {
    constexpr int w = 32, h = 18;
    Scene scene(w, h);
    scene.Picture({0, 0, 0, 0});
    scene.FillAtlas({0.9f, 0.5f, 0.1f, 1.0f});
    Piece a, b;
    a.x = 0.25f, b.x = 0.75f, a.y = b.y = 0.52f, a.size = b.size = 0.1f;
    scene.Write({{17, a}, {60, b}});
    int off[2] = {0, 0}, checked = 0, differ = 0;
    for (int k = 0; k < 150; ++k) {
        const float ptime = (k + 0.5f) / 15.0f + 100.0f;  // interval 1500 + k
        const std::vector<float> out = Render(scene, Row(8), ptime);
        const int pieces[2] = {17, 60};
        const int columns[2] = {w / 4, 3 * w / 4};
        for (int j = 0; j < 2; ++j) {
            const float hash = H21(static_cast<float>(pieces[j]), static_cast<float>(1500 + k));
            if (std::fabs(hash - 0.18f) < 0.002f) continue;  // too close to call in single precision
            ++checked;
            const bool drawn = At(out, w, columns[j], h / 2, 3) > 0.5f;
            EXPECT_EQ(drawn, hash >= 0.18f) << "piece " << pieces[j] << " interval " << 1500 + k;
            off[j] += drawn ? 0 : 1;
        }
        differ += (At(out, w, columns[0], h / 2, 3) > 0.5f) != (At(out, w, columns[1], h / 2, 3) > 0.5f) ? 1 : 0;
    }
    EXPECT_GT(checked, 290);
    // Each piece blinks, each on its own pattern.
    for (int j = 0; j < 2; ++j) {
        EXPECT_GT(off[j], 7);
        EXPECT_LT(off[j], 75);
    }
    EXPECT_GT(differ, 10);
}

// ---- safe output -------------------------------------------------------------------------------------

TEST_F(DebrisPasses, EveryPixelIsFiniteAndPremultipliedWhateverThePieces) {
    constexpr int w = 80, h = 45;
    std::vector<std::pair<int, Piece>> pieces;
    for (int i = 0; i < kPieces; ++i) {
        Piece p;
        p.x = Fract(i * 0.37f) * 1.2f - 0.1f;
        p.y = Fract(i * 0.61f) * 1.3f - 0.1f;
        p.vx = (Fract(i * 0.13f) - 0.5f) * (i % 7 == 0 ? 40.0f : 2.0f);
        p.vy = (Fract(i * 0.29f) - 0.5f) * 3.0f;
        p.life = i % 9 == 0 ? 0.0005f : Fract(i * 0.53f) + 0.01f;
        p.ang = i * 0.7f, p.tilt = i * 1.3f;
        p.size = i % 11 == 0 ? 0.0f : 0.005f + Fract(i * 0.71f) * 0.08f;  // size 0: a zero divisor
        p.sd = i * 0.97f;
        p.z = i % 5 == 0 ? -1.1f : (i % 5 == 1 ? 3.0f : Fract(i * 0.43f) * 2.0f - 1.0f);
        pieces.push_back({i, p});
    }
    for (int shape = 0; shape <= 8; ++shape) {
        Scene scene(w, h);
        quarn::testing::Upload(scene.capture.rt, TestPicture(w, h));
        quarn::testing::Upload(scene.atlas.rt, TestPicture(384, 256));
        scene.Write(pieces);
        const std::vector<float> out = Render(scene, Row(shape), 12.3f, 1.0f / 15);
        int bad = 0, drawn = 0;
        for (size_t i = 0; i < out.size(); i += 4) {
            const float a = out[i + 3];
            bool ok = std::isfinite(a) && a >= 0.0f && a <= 1.0f;
            for (int k = 0; k < 3; ++k) ok = ok && std::isfinite(out[i + k]) && out[i + k] >= 0 && out[i + k] <= a;
            bad += ok ? 0 : 1;
        }
        const std::vector<float> picture = TestPicture(w, h);
        for (size_t i = 0; i < out.size(); ++i) drawn += std::fabs(out[i] - picture[i]) > 0.05f ? 1 : 0;
        EXPECT_EQ(bad, 0) << "shape " << shape;
        EXPECT_GT(drawn, 50) << "shape " << shape;  // the pieces did draw
    }
}

// ---- the tile masks ----------------------------------------------------------------------------------

// The render pass with its tile masks draws exactly what it draws visiting every piece: the masks only
// leave out pieces whose reach test and floor shadow would have left them out anyway.
class DebrisTiles : public DebrisPasses {
protected:
    static ffgl::ShaderProgram& TilesProgram() { return Program(DebrisTexts().tiles.c_str()); }
    static ffgl::ShaderProgram& ReachProgram() { return Program(DebrisTexts().reach.c_str()); }

    // The output (bottom-up floats) of the render pass over `viewport` on a target of the given size,
    // with tile masks or without; `masks` receives the masks. Tiled, the passes are drawn as a frame draws
    // them, the render pass on the condition that the tiles pass wrote a square; `renderPrimitives`
    // receives the count of primitives the render pass drew.
    std::vector<float> RenderAt(Scene& scene, const DebrisMaterial& row, float ptime, int targetW, int targetH,
                                const GLint (&viewport)[4], bool tiled, std::vector<GLuint>* masks = nullptr,
                                GLuint* renderPrimitives = nullptr) {
        Target out(targetW, targetH, GL_RGBA32F);
        quarn::RenderTarget tiles;
        quarn::RenderTarget reach;
        ffgl::OcclusionQuery reached;
        DebrisDrawInputs in;
        in.capture = scene.capture.rt.Texture();
        in.atlas = scene.atlas.rt.Texture();
        in.state = scene.State();
        in.aspect = scene.Aspect();
        in.lastDt = 1.0f / 20;
        in.ptime = ptime;
        if (tiled) {
            EXPECT_TRUE(
                tiles.Create(quarn::DebrisTileCount(viewport[2]), quarn::DebrisTileCount(viewport[3]), GL_RGBA32UI));
            EXPECT_TRUE(reach.Create(kPieces, 1, GL_RGBA32F));
            EXPECT_TRUE(reached.Create());
            in.reached = reached.Handle();
            quarn::BinDebrisTiles({ReachProgram(), TilesProgram()}, runner, {reach, tiles}, in, row, viewport);
            in.tiles = tiles.Texture();
        }
        GLuint primitives = 0;
        glGenQueries(1, &primitives);
        {
            ffgl::ScopedFBOBinding fbo(out.rt.Framebuffer());
            ffgl::ScopedViewport keep;
            if (tiled) quarn::DrawEmptyDebrisSquares(Program(DebrisTexts().empty.c_str()), runner, in, viewport);
            glBeginQuery(GL_PRIMITIVES_GENERATED, primitives);
            quarn::DrawDebris(RenderProgram(), runner, in, row, viewport);
            glEndQuery(GL_PRIMITIVES_GENERATED);
        }
        GLuint drawn = 0;
        glGetQueryObjectuiv(primitives, GL_QUERY_RESULT, &drawn);
        glDeleteQueries(1, &primitives);
        if (renderPrimitives) *renderPrimitives = drawn;
        EXPECT_NO_GL_ERROR();
        if (tiled && masks) {
            masks->assign(static_cast<size_t>(tiles.Width()) * tiles.Height() * 4, 0u);
            ffgl::ScopedFBOBinding fbo(tiles.Framebuffer());
            glReadPixels(0, 0, tiles.Width(), tiles.Height(), GL_RGBA_INTEGER, GL_UNSIGNED_INT, masks->data());
            EXPECT_NO_GL_ERROR();
        }
        return out.Read();
    }
};

TEST_F(DebrisTiles, TheTiledRenderIsBitIdenticalToVisitingEveryPiece) {
    // Pieces everywhere, on and off the frame, near the floor, fast, near and far, some dead, and
    // some whose state is not finite.
    std::vector<std::pair<int, Piece>> pieces;
    for (int i = 0; i < kPieces; i += (i % 3 == 2 ? 2 : 1)) {
        Piece p;
        p.x = Fract(i * 0.37f) * 1.3f - 0.15f;
        p.y = i % 4 == 0 ? 0.03f + Fract(i * 0.19f) * 0.25f : Fract(i * 0.61f) * 1.3f - 0.15f;
        p.vx = (Fract(i * 0.13f) - 0.5f) * (i % 7 == 0 ? 30.0f : 2.0f);
        p.vy = (Fract(i * 0.29f) - 0.5f) * 3.0f;
        p.life = i % 13 == 0 ? 0.0f : Fract(i * 0.53f) + 0.01f;
        p.ang = i * 0.7f, p.tilt = i * 1.3f;
        p.size = 0.004f + Fract(i * 0.71f) * 0.06f;
        p.sd = i * 0.97f;
        p.z = i % 5 == 0 ? -1.1f : (i % 5 == 1 ? 2.5f : Fract(i * 0.43f) * 2.0f - 1.0f);
        if (i == 40) p.x = std::nanf("");
        if (i == 41) p.size = INFINITY;
        if (i == 42) p.vy = -INFINITY;
        pieces.push_back({i, p});
    }
    const struct {
        int w, h;           // scene (capture) size
        int tw, th;         // target
        GLint viewport[4];  // on the target
    } cases[] = {
        {64, 36, 64, 36, {0, 0, 64, 36}},  // whole squares
        {75, 43, 75, 43, {0, 0, 75, 43}},  // squares cut at the top and right
        {60, 34, 83, 51, {5, 9, 70, 39}},  // a viewport off the origin, larger than the capture
        {40, 90, 40, 90, {0, 0, 40, 90}},  // upright
    };
    int drawnPixels = 0;
    for (const auto& c : cases) {
        for (int shape = 0; shape <= 8; ++shape) {
            Scene scene(c.w, c.h);
            quarn::testing::Upload(scene.capture.rt, TestPicture(c.w, c.h));
            quarn::testing::Upload(scene.atlas.rt, TestPicture(384, 256));
            scene.Write(pieces);
            const float ptime = 7.7f + shape;
            const std::vector<float> all = RenderAt(scene, Row(shape), ptime, c.tw, c.th, c.viewport, false);
            const std::vector<float> tiled = RenderAt(scene, Row(shape), ptime, c.tw, c.th, c.viewport, true);
            SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " viewport " << c.viewport[0] << ","
                                              << c.viewport[1] << " shape " << shape);
            ASSERT_EQ(all.size(), tiled.size());
            int differ = 0;
            for (size_t i = 0; i < all.size(); ++i) differ += std::memcmp(&all[i], &tiled[i], sizeof(float)) ? 1 : 0;
            EXPECT_EQ(differ, 0);
            for (size_t i = 3; i < all.size(); i += 4) drawnPixels += all[i] > 0.0f ? 1 : 0;
        }
    }
    EXPECT_GT(drawnPixels, 1000);
}

// Bit i of a square's mask: one piece lands in the squares its reach touches and in no square
// farther than that, plus, while it can cast a shadow, in every square of the bottom 8 %.
TEST_F(DebrisTiles, APieceIsInTheSquaresItsReachTouchesAndInNoOther) {
    constexpr int w = 160, h = 90, kSq = quarn::kDebrisTilePixels;
    const float aspect = static_cast<float>(w) / h;
    const GLint viewport[4] = {0, 0, w, h};
    for (const float y : {0.6f, 0.1f}) {
        Scene scene(w, h);
        scene.Picture({0, 0, 0, 0});
        scene.FillAtlas({0.9f, 0.5f, 0.1f, 1.0f});
        Piece p;
        p.x = 0.4f, p.y = y, p.z = 0.5f, p.size = 0.04f;
        const int index = 70;  // word 2, bit 6
        scene.Write({{index, p}});
        std::vector<GLuint> masks;
        RenderAt(scene, Row(1), 0.0f, w, h, viewport, true, &masks);
        ASSERT_EQ(masks.size(), static_cast<size_t>(10 * 6 * 4));
        // Row 1 (Solid) at rest: ext = sz0 x 1.7 with sz0 = size x persp, persp = 2 / 2.5.
        const auto [cx, cy] = Projected(p, aspect);
        const float ext = p.size * 0.8f * 1.7f;
        int in = 0;
        for (int ty = 0; ty < 6; ++ty)
            for (int tx = 0; tx < 10; ++tx) {
                const GLuint* m = &masks[(static_cast<size_t>(ty) * 10 + tx) * 4];
                const bool set = (m[2] >> 6) & 1u;
                EXPECT_EQ(m[0] | m[1] | (m[2] & ~(1u << 6)) | m[3], 0u) << "no other piece lives";
                in += set ? 1 : 0;
                // Distance in P space from the centre to the square's pixel centres.
                const float x0 = (tx * kSq + 0.5f) / w * aspect, x1 = (std::min(tx * kSq + kSq, w) - 0.5f) / w * aspect;
                const float y0 = (ty * kSq + 0.5f) / h, y1 = (std::min(ty * kSq + kSq, h) - 0.5f) / h;
                const float dx = std::max({x0 - cx, cx - x1, 0.0f}), dy = std::max({y0 - cy, cy - y1, 0.0f});
                const float d = std::hypot(dx, dy);
                const bool shadowSquare = p.y - 0.03f < 0.2f && ty * kSq < 0.08f * h;
                SCOPED_TRACE(::testing::Message() << "y " << y << " square " << tx << "," << ty << " d " << d);
                if (d < ext * 0.99f || shadowSquare) {
                    EXPECT_TRUE(set);
                }
                if (d > ext + 4.0f / h && !shadowSquare) {
                    EXPECT_FALSE(set);
                }
            }
        EXPECT_LT(in, 20) << "most squares skip the piece";
    }
}

// When no square holds a piece the render pass is not drawn at all, and the empty-square program alone
// puts the capture (same size as the viewport here, so texel for pixel) on the output with the final
// clamp; as soon as a piece is in view the render pass draws again, as it draws visiting every piece.
TEST_F(DebrisTiles, WithNoPieceInViewTheRenderPassIsSkippedAndTheCaptureShows) {
    constexpr int w = 70, h = 40;
    const GLint viewport[4] = {0, 0, w, h};
    Piece dead;  // would draw at the centre if it were alive
    dead.life = 0.0f;
    Piece away;  // alive, off the right edge, too high for a floor shadow
    away.x = 2.5f, away.y = 0.6f, away.size = 0.03f;
    Piece inView;
    inView.x = 0.3f, inView.y = 0.6f, inView.size = 0.05f;
    const struct {
        const char* name;
        std::vector<std::pair<int, Piece>> pieces;
        bool drawn;
    } cases[] = {
        {"no piece alive", {{0, dead}, {50, dead}}, false},
        {"the only live piece out of view", {{0, dead}, {50, away}}, false},
        {"a piece in view", {{0, dead}, {50, away}, {95, inView}}, true},
    };
    const std::vector<float> picture = TestPicture(w, h);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene(w, h);
        quarn::testing::Upload(scene.capture.rt, picture);
        scene.FillAtlas({0.9f, 0.5f, 0.1f, 1.0f});
        scene.Write(c.pieces);
        GLuint primitives = 0;
        const std::vector<float> tiled = RenderAt(scene, Row(1), 0.0f, w, h, viewport, true, nullptr, &primitives);
        if (!c.drawn) {
            EXPECT_EQ(primitives, 0u);
            float worst = 0.0f;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    Rgba e{At(picture, w, x, y, 0), At(picture, w, x, y, 1), At(picture, w, x, y, 2),
                           At(picture, w, x, y, 3)};
                    for (int k = 0; k < 3; ++k) e[k] = std::min(e[k], e[3]);
                    for (int k = 0; k < 4; ++k) worst = std::max(worst, std::fabs(At(tiled, w, x, y, k) - e[k]));
                }
            EXPECT_LT(worst, 1e-6f);
            continue;
        }
        EXPECT_GT(primitives, 0u);
        const std::vector<float> all = RenderAt(scene, Row(1), 0.0f, w, h, viewport, false);
        ASSERT_EQ(all.size(), tiled.size());
        int differ = 0, piecePixels = 0;
        for (size_t i = 0; i < all.size(); ++i) {
            differ += std::memcmp(&all[i], &tiled[i], sizeof(float)) ? 1 : 0;
            piecePixels += std::fabs(tiled[i] - picture[i]) > 0.05f ? 1 : 0;
        }
        EXPECT_EQ(differ, 0);
        EXPECT_GT(piecePixels, 20) << "the piece shows";
    }
}

}  // namespace
