// The analysis fields seen end to end, through plugMain only, on the synthetic performer: the person mask keeps
// the glyphs on the figure, the motion reveal shows the effect only where the figure moves and the source picture
// elsewhere, inertia makes the picture lag an abrupt start, and every frame is a finite, valid premultiplied
// picture. The host framebuffer here is 32-bit float, so nothing the plugin writes is clamped or rounded before it
// is checked, and a pixel the plugin leaves undrawn keeps an invalid colour that the checks catch.
#include <glad/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "Performer.h"
#include "PluginSession.h"

namespace e2e {
namespace {

using host::PerformerMotion;

constexpr int kW = 320;
constexpr int kH = 180;
constexpr double kFps = 30.0;
// Cell_Size 40 gives cells of 4.4 x 6.7 pixels at 180 lines: the smallest in which every glyph row is sampled.
constexpr double kCellSize = 40.0;
// Colour never above alpha: the undrawn sentinel fails the premultiplied check.
constexpr std::array<float, 4> kSentinel = {1.0f, 0.0f, 1.0f, 0.5f};

using Rgba = std::array<float, 4>;

// Floats, rows bottom-up as GL stores them.
struct Picture {
    int width = 0, height = 0;
    std::vector<float> rgba;
    Rgba At(int x, int y) const {
        const float* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

// The premultiplied picture the host's input texture holds after uploading `straight` (rows top-down).
Picture AsUploaded(const host::Image& straight) {
    host::Image pm = straight;
    host::Premultiply(pm);
    Picture p{pm.width, pm.height, std::vector<float>(pm.rgba.size())};
    for (int y = 0; y < pm.height; ++y) {
        const uint8_t* row = pm.Pixel(0, pm.height - 1 - y);
        for (int i = 0; i < pm.width * 4; ++i) p.rgba[static_cast<size_t>(y) * pm.width * 4 + i] = row[i] / 255.0f;
    }
    return p;
}

// Linear filtering with clamp-to-edge, as the plugin samples the host's texture; uv 0..1, v up.
Rgba Sample(const Picture& p, double u, double v) {
    const double tx = u * p.width - 0.5, ty = v * p.height - 0.5;
    const int x0 = static_cast<int>(std::floor(tx)), y0 = static_cast<int>(std::floor(ty));
    const double fx = tx - x0, fy = ty - y0;
    auto at = [&](int x, int y) { return p.At(std::clamp(x, 0, p.width - 1), std::clamp(y, 0, p.height - 1)); };
    const Rgba a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
    Rgba out{};
    for (int k = 0; k < 4; ++k) {
        out[k] = static_cast<float>((a[k] * (1 - fx) + b[k] * fx) * (1 - fy) + (c[k] * (1 - fx) + d[k] * fx) * fy);
    }
    return out;
}

float Luma(float r, float g, float b) {
    return 0.299f * r + 0.587f * g + 0.114f * b;
}

// The glyph cell of an output pixel: the grid lives in P space (x scaled by the aspect, height 1), cells
// Cell_Size x 0.66 wide and Cell_Size high in 1080ths of the height.
struct Cell {
    int ix = 0, iy = 0;
    double u = 0.0, v = 0.0;  // centre
    bool operator<(const Cell& o) const { return std::make_pair(ix, iy) < std::make_pair(o.ix, o.iy); }
};

constexpr double kCellW = kCellSize * 0.66 / 1080.0, kCellH = kCellSize / 1080.0;
constexpr double kAspect = static_cast<double>(kW) / kH;

Cell CellAt(int ix, int iy) {
    return {ix, iy, (ix + 0.5) * kCellW / kAspect, (iy + 0.5) * kCellH};
}

Cell CellOf(int x, int y) {
    return CellAt(static_cast<int>(std::floor((x + 0.5) / kW * kAspect / kCellW)),
                  static_cast<int>(std::floor((y + 0.5) / kH / kCellH)));
}

// An RGBA32F framebuffer for the host side.
class FloatFramebuffer {
public:
    ~FloatFramebuffer() { Release(); }

    bool Create(int width, int height) {
        GLint framebuffer = 0, texture = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glGenFramebuffers(1, &framebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
        const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
        width_ = width;
        height_ = height;
        return complete;
    }

    void Release() {
        if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
        if (texture_) glDeleteTextures(1, &texture_);
        framebuffer_ = texture_ = 0;
    }

    // Leaves this framebuffer bound; the host applies its own state before each call anyway.
    void Clear(const Rgba& c) {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glDisable(GL_SCISSOR_TEST);
        glClearColor(c[0], c[1], c[2], c[3]);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    Picture Read() const {
        Picture p{width_, height_, std::vector<float>(static_cast<size_t>(width_) * height_ * 4)};
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
        glReadPixels(0, 0, width_, height_, GL_RGBA, GL_FLOAT, p.rgba.data());
        return p;
    }

    GLuint framebuffer() const { return framebuffer_; }

private:
    GLuint framebuffer_ = 0, texture_ = 0;
    int width_ = 0, height_ = 0;
};

// A control by name: a number, or the label of an option.
struct Control {
    const char* name;
    std::string value;
};
using Controls = std::vector<Control>;

class AnalysisEndToEnd : public PluginSession {
protected:
    void SetUp() override {
        PluginSession::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(output.Create(kW, kH)) << "float host framebuffer incomplete";
        host->SetStateCheck(true);
        Initialise();
    }

    void TearDown() override {
        for (hostabi::FFInstanceID id : instances) {
            host::ApplyLegalHostState(static_cast<int>(output.framebuffer()), {0, 0, kW, kH});
            EXPECT_TRUE(host->Deinstantiate(id));
        }
        instances.clear();
        if (host) {
            std::string changed;
            for (const std::string& line : host->StateViolations()) changed += "\n  " + line;
            EXPECT_TRUE(changed.empty()) << "host GL state changed by plugMain:" << changed;
        }
        output.Release();
        PluginSession::TearDown();
    }

    hostabi::FFInstanceID NewInstance(std::initializer_list<Controls> groups) {
        host::ApplyLegalHostState(static_cast<int>(output.framebuffer()), {0, 0, kW, kH});
        hostabi::FFInstanceID id = host->Instantiate({0, 0, kW, kH});
        EXPECT_NE(id, nullptr) << "INSTANTIATE_GL failed";
        if (!id) return nullptr;
        instances.push_back(id);
        for (const auto& group : groups) {
            for (const Control& c : group) EXPECT_TRUE(host->SetParameter(id, IndexOf(c.name), ValueOf(c))) << c.name;
        }
        return id;
    }

    float ValueOf(const Control& c) const {
        const host::ParameterInfo& p = description.parameters[IndexOf(c.name)];
        for (size_t e = 0; e < p.elementNames.size(); ++e) {
            if (p.elementNames[e] == c.value) return p.elementValues[e];
        }
        return std::stof(c.value);
    }

    // Puts the performer's picture for a frame into the host's input texture; returns it as the texture holds it.
    Picture ShowPerformer(PerformerMotion motion, int frame, double seconds) {
        const host::Image picture = host::RenderPerformer(kW, kH, host::PosePerformer(motion, seconds, frame, kW, kH));
        std::string error;
        EXPECT_TRUE(input.Upload(picture, hardwareWidth, hardwareHeight, error)) << error;
        return AsUploaded(picture);
    }

    // One host frame of one instance into the float framebuffer, read back.
    Picture Render(hostabi::FFInstanceID id, double seconds) {
        output.Clear(kSentinel);
        host::ApplyLegalHostState(static_cast<int>(output.framebuffer()), {0, 0, kW, kH});
        hostabi::FFGLTextureStruct texture = input.Describe();
        EXPECT_TRUE(host->SetTime(id, seconds));
        EXPECT_TRUE(host->SetBeatInfo(id, 120.0f, 0.25f));
        EXPECT_TRUE(host->Process(id, &texture, output.framebuffer())) << "PROCESS_OPENGL failed at " << seconds;
        return output.Read();
    }

    FloatFramebuffer output;
    std::vector<hostabi::FFInstanceID> instances;
    int hardwareWidth = 0, hardwareHeight = 0;  // input allocation; 0: the picture's size
};

// What a host may composite without checks: finite, within 0..1, colour never above alpha.
void ExpectValidPremultiplied(const Picture& p, const std::string& what) {
    int bad = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const Rgba c = p.At(x, y);
            bool ok = true;
            for (float v : c) ok = ok && std::isfinite(v) && v >= 0.0f && v <= 1.0f;
            for (int k = 0; k < 3; ++k) ok = ok && c[k] <= c[3] + 1e-6f;
            if (!ok && bad++ == 0) firstX = x, firstY = y;
        }
    }
    EXPECT_EQ(bad, 0) << what << ": pixels outside premultiplied bounds, the first at (" << firstX << ", " << firstY
                      << ")";
}

// Every test: no debris (pieces would leave the figure), no letters (they follow the clock), cells big enough to
// draw glyphs in.
const Controls kQuiet = {{"Debris", "0"}, {"Flicker", "0"}, {"Cell_Size", "40"}};

// ---- the person mask ------------------------------------------------------------------------------------------

struct PersonCase {
    const char* what;
    const char* edgeSmooth;
    // How far below 0.5 the mask at a lit cell's centre, measured on the input, may be. With Edge_Smooth on, the
    // mask reads the alpha after the full-resolution stabilisation, which trails a moving edge: at 1/30 s steps
    // amin is 1 - 0.72^2 = 0.48, a change e of the alpha is followed at rate amin + smoothstep(0.1, 0.45, e), and
    // the most left behind in one step, (1 - rate) x e, is 0.07 (at e near 0.17); larger changes are taken at once.
    float tolerance;
};

void PrintTo(const PersonCase& c, std::ostream* out) {
    *out << c.what;
}

class PersonScope : public AnalysisEndToEnd, public ::testing::WithParamInterface<PersonCase> {};

// Lit pixels by glyph cell. With Person_Only, Background 0 and Mix 1 the alpha is the glyph's coverage, 0 or 1;
// `partial` counts the pixels in between.
struct LitCells {
    std::map<Cell, int> lit;
    int partial = 0;
};

LitCells LitByCell(const Picture& out) {
    LitCells cells;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const float a = out.At(x, y)[3];
            if (std::min(a, 1.0f - a) > 1e-5f) ++cells.partial;
            if (a >= 0.5f) ++cells.lit[CellOf(x, y)];
        }
    }
    return cells;
}

// Cells whose centre lies well inside the figure, opaque at all four texels around it now and a frame ago (so no
// stabilisation lag either), with a level that picks a dense glyph: star, hash or at-sign, each with a full row
// that some pixel of a 4.4 x 6.7 pixel cell samples. Contrast 0.5 makes the level clamp((v - 0.5) x 2 + 0.5) of
// the centre's luma v; glyph index 5 starts at level 0.625.
std::vector<Cell> DenseCellsOnFigure(const Picture& in, const Picture& previous) {
    std::vector<Cell> dense;
    for (int iy = 0; iy * kCellH < 1.0; ++iy) {
        for (int ix = 0; ix * kCellW < kAspect; ++ix) {
            const Cell cell = CellAt(ix, iy);
            const int x0 = static_cast<int>(std::floor(cell.u * kW - 0.5));
            const int y0 = static_cast<int>(std::floor(cell.v * kH - 0.5));
            bool inside = x0 >= 0 && y0 >= 0 && x0 + 1 < kW && y0 + 1 < kH;
            for (int k = 0; inside && k < 4; ++k) {
                const int x = x0 + (k & 1), y = y0 + k / 2;
                inside = in.At(x, y)[3] == 1.0f && previous.At(x, y)[3] == 1.0f;
            }
            if (!inside) continue;
            const Rgba centre = Sample(in, cell.u, cell.v);
            const float level = std::clamp((Luma(centre[0], centre[1], centre[2]) - 0.5f) * 2.0f + 0.5f, 0.0f, 1.0f);
            if (level >= 0.645f) dense.push_back(cell);
        }
    }
    return dense;
}

// A lit glyph pixel lies in a cell whose centre is on the person (mask at least 0.5), and a cell well inside the
// figure whose level picks a dense glyph lights some of its pixels.
TEST_P(PersonScope, GlyphsOnlyOnTheWalkingFigure) {
    const PersonCase& c = GetParam();
    hostabi::FFInstanceID id = NewInstance(
        {kQuiet, {{"Scope", "Person"}, {"Person_Only", "1"}, {"Inertia", "0"}, {"Edge_Smooth", c.edgeSmooth}}});
    ASSERT_NE(id, nullptr);
    Picture previous;
    size_t denseCells = 0;
    for (int frame = 0; frame < 6; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const double seconds = frame / kFps;
        const Picture in = ShowPerformer(PerformerMotion::Walk, frame, seconds);
        if (frame == 0) previous = in;
        const Picture out = Render(id, seconds);
        ExpectValidPremultiplied(out, "person scope");

        const LitCells cells = LitByCell(out);
        EXPECT_EQ(cells.partial, 0) << "pixels with an alpha between 0 and 1";
        int lit = 0, offFigure = 0;
        for (const auto& [cell, n] : cells.lit) {
            lit += n;
            if (Sample(in, cell.u, cell.v)[3] < 0.5f - c.tolerance) offFigure += n;
        }
        EXPECT_EQ(offFigure, 0) << "of " << lit << " lit pixels, in cells whose centre is off the person";

        const std::vector<Cell> dense = DenseCellsOnFigure(in, previous);
        denseCells += dense.size();
        const auto dark = std::count_if(dense.begin(), dense.end(), [&](const Cell& d) { return !cells.lit.count(d); });
        EXPECT_EQ(dark, 0) << "of " << dense.size() << " dense cells on the figure, without a lit pixel";
        previous = in;
    }
    // The head and upper arms are bright enough for dense glyphs: the check above is not empty.
    EXPECT_GE(denseCells, 6u * 5u);
}

const PersonCase kPersonCases[] = {
    {"edge_smooth_off", "0", 0.03f},
    {"edge_smooth_default", "0.8", 0.1f},
};

INSTANTIATE_TEST_SUITE_P(Walking, PersonScope, ::testing::ValuesIn(kPersonCases),
                         [](const ::testing::TestParamInfo<PersonCase>& info) { return std::string(info.param.what); });

// ---- the motion reveal -----------------------------------------------------------------------------------------

// Glyphs in every cell (Person_Only off with the highest Floor gives every cell a level of at least 0.36), drawn
// white at full strength (0.45 + 1.6 x 0.36 > 1) and nothing else (Glow 0, Background 0): an effect pixel is
// either (1, 1, 1, 1) on a glyph or (0, 0, 0, a) beside it, a being the input's alpha. Edge_Smooth 0 makes the
// full-resolution stage a plain copy, so the reveal compares the input frames themselves.
const Controls kRevealLook = {{"Motion_Mode", "Motion"}, {"Motion", "1"}, {"Person_Only", "0"}, {"Floor", "0.6"},
                              {"Palette", "White"},      {"Glow", "0"},   {"Edge_Smooth", "0"}, {"Inertia", "0"}};

// Motion_Sens 0.6: a texel counts as changed from 0.14 - 0.11 x 0.6 = 0.074 of premultiplied luma, or of 0.8 x
// the alpha change. Rounding through 8-bit targets moves values by a step or two, hence a margin.
constexpr float kRevealThreshold = 0.074f;
constexpr float kMargin = 0.01f;

float Change(const Picture& cur, const Picture& prev, int x, int y) {
    const Rgba c = cur.At(x, y), p = prev.At(x, y);
    return std::max(std::fabs(Luma(c[0], c[1], c[2]) - Luma(p[0], p[1], p[2])), 0.8f * std::fabs(c[3] - p[3]));
}

// Pixels whose 3 x 3 neighbourhood surely holds 5 or more changed texels: raw motion 1, so the history is 1 and
// the reveal weight smoothstep(0.02, 0.5, 1) is 1 — the effect shows unmixed.
std::vector<bool> SurelyRevealed(const Picture& cur, const Picture& prev) {
    std::vector<bool> changed(static_cast<size_t>(kW) * kH), revealed(changed.size());
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) changed[y * kW + x] = Change(cur, prev, x, y) >= kRevealThreshold + kMargin;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            int n = 0;
            for (int j = -1; j <= 1; ++j)
                for (int i = -1; i <= 1; ++i)
                    n += changed[std::clamp(y + j, 0, kH - 1) * kW + std::clamp(x + i, 0, kW - 1)];
            revealed[y * kW + x] = n >= 5;
        }
    }
    return revealed;
}

// Marks every pixel within `radius` (square) of a texel that may have counted as changed between the two frames.
void MarkNearChange(const Picture& cur, const Picture& prev, int radius, std::vector<bool>& near) {
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            if (Change(cur, prev, x, y) < kRevealThreshold - kMargin) continue;
            for (int j = std::max(0, y - radius); j <= std::min(kH - 1, y + radius); ++j)
                for (int i = std::max(0, x - radius); i <= std::min(kW - 1, x + radius); ++i) near[j * kW + i] = true;
        }
    }
}

float MaxDifference(const Rgba& a, const Rgba& b) {
    float d = 0.0f;
    for (int k = 0; k < 4; ++k) d = std::max(d, std::fabs(a[k] - b[k]));
    return d;
}

// The source picture at a pixel, as the full-resolution stage hands it on. Under an alpha of 0.02 or less the
// stage keeps the previous frame's colour under the current alpha, so only the alpha is exact there.
bool ShowsSource(const Rgba& out, const Rgba& in) {
    constexpr float kStep = 1.5f / 255.0f;
    if (in[3] <= 0.02f) return std::fabs(out[3] - in[3]) <= kStep;
    return MaxDifference(out, in) <= kStep;
}

// The host's input texture as allocated: the picture's own size, or larger with the picture in its bottom-left
// corner. The full-resolution stage and the reveal history then have the allocation's layout, and the wrapper
// reads the reveal at the allocation's coordinate while it reads the source at the picture's.
struct InputLayout {
    const char* what;
    int hardwareWidth, hardwareHeight;
};

void PrintTo(const InputLayout& l, std::ostream* out) {
    *out << l.what;
}

class MotionReveal : public AnalysisEndToEnd, public ::testing::WithParamInterface<InputLayout> {
protected:
    void SetUp() override {
        AnalysisEndToEnd::SetUp();
        hardwareWidth = GetParam().hardwareWidth;
        hardwareHeight = GetParam().hardwareHeight;
    }
};

TEST_P(MotionReveal, EffectWhereTheFigureMovesSourceElsewhere) {
    hostabi::FFInstanceID id = NewInstance({kQuiet, kRevealLook});
    ASSERT_NE(id, nullptr);
    // A pixel further than this from every change of the run has no history: the history spreads by 2 texels a
    // frame with weight 0.125 and decays, so 3 steps out it is below the 0.02 where the reveal starts.
    constexpr int kQuietRadius = 12;
    std::vector<bool> nearChange(static_cast<size_t>(kW) * kH);
    Picture previous;
    int frame = 0;
    for (; frame < 6; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const Picture in = ShowPerformer(PerformerMotion::Walk, frame, frame / kFps);
        const Picture out = Render(id, frame / kFps);
        ExpectValidPremultiplied(out, "motion reveal");
        if (frame > 0) MarkNearChange(in, previous, kQuietRadius, nearChange);
        // The first two frames of the stage warm up the stabilisation and the reveal: no raw motion yet.
        if (frame >= 2) {
            const std::vector<bool> revealed = SurelyRevealed(in, previous);
            int shown = 0, notEffect = 0, glyph = 0, unlikeSource = 0;
            for (int y = 0; y < kH; ++y) {
                for (int x = 0; x < kW; ++x) {
                    if (!revealed[y * kW + x]) continue;
                    ++shown;
                    const Rgba o = out.At(x, y), i = in.At(x, y);
                    const bool white = MaxDifference(o, {1.0f, 1.0f, 1.0f, 1.0f}) <= 1e-3f;
                    const bool beside = MaxDifference(o, {0.0f, 0.0f, 0.0f, i[3]}) <= 1e-3f;
                    if (!white && !beside) ++notEffect;
                    if (white) ++glyph;
                    if (MaxDifference(o, i) > 0.25f) ++unlikeSource;
                }
            }
            EXPECT_GE(shown, 100) << "too little surely revealed motion to judge";
            EXPECT_EQ(notEffect, 0) << "of " << shown << " pixels on the moving figure, not the effect's";
            EXPECT_GE(glyph, 10) << "glyphs drawn where the figure moves";
            EXPECT_GE(unlikeSource, 20) << "pixels where the effect visibly replaces the source";
        }
        if (frame >= 2) {
            int quiet = 0, notSource = 0;
            for (int y = 0; y < kH; ++y) {
                for (int x = 0; x < kW; ++x) {
                    if (nearChange[y * kW + x]) continue;
                    ++quiet;
                    if (!ShowsSource(out.At(x, y), in.At(x, y))) ++notSource;
                }
            }
            EXPECT_GE(quiet, kW * kH / 4);
            EXPECT_EQ(notSource, 0) << "of " << quiet << " pixels away from all motion, not the source";
        }
        previous = in;
    }
    // The same look without the reveal draws glyphs in the quiet area too, so showing the source there was the
    // reveal's doing.
    ASSERT_TRUE(host->SetParameter(id, IndexOf("Motion_Mode"), ValueOf({"Motion_Mode", "No Motion"})));
    ShowPerformer(PerformerMotion::Walk, frame, frame / kFps);
    const Picture plain = Render(id, frame / kFps);
    int quietGlyphs = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) quietGlyphs += !nearChange[y * kW + x] && plain.At(x, y)[3] > 0.5f;
    EXPECT_GE(quietGlyphs, 500);
}

TEST_P(MotionReveal, StillFigureShowsTheSourceEverywhere) {
    hostabi::FFInstanceID id = NewInstance({kQuiet, kRevealLook});
    ASSERT_NE(id, nullptr);
    // The reveal history starts empty when its targets are made, and a still figure adds no motion after the
    // warm-up: the reveal weight is 0 everywhere and the wrapper shows the input.
    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const Picture in = ShowPerformer(PerformerMotion::Still, frame, frame / kFps);
        const Picture out = Render(id, frame / kFps);
        ExpectValidPremultiplied(out, "still figure");
        if (frame < 2) continue;
        int notSource = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) notSource += !ShowsSource(out.At(x, y), in.At(x, y));
        EXPECT_EQ(notSource, 0);
    }
}

const InputLayout kInputLayouts[] = {
    {"picture_sized_input", 0, 0},
    {"padded_input", 512, 256},
};

INSTANTIATE_TEST_SUITE_P(InputLayouts, MotionReveal, ::testing::ValuesIn(kInputLayouts),
                         [](const ::testing::TestParamInfo<InputLayout>& info) {
                             return std::string(info.param.what);
                         });

// ---- inertia ----------------------------------------------------------------------------------------------------

// Mean x of the lit pixels.
double LitCentreX(const Picture& p) {
    double sum = 0.0;
    int n = 0;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            if (p.At(x, y)[3] < 0.5f) continue;
            sum += x;
            ++n;
        }
    }
    return n ? sum / n : 0.0;
}

// The start-stop performer stands from 1 s to 2 s and walks off to the right at 2 s. Its acceleration drives the
// spring to a displacement opposite to it, which the wrapper applies as fxUV = uv - D x Inertia: the picture is
// drawn from further right, so it trails the figure to the left. At rest the spring is at rest and both
// instances draw the same picture; with Inertia 0 the picture carries nothing from earlier frames.
TEST_F(AnalysisEndToEnd, InertiaMakesThePictureLagAnAbruptStart) {
    const Controls look = {{"Scope", "Person"}, {"Person_Only", "1"}, {"Edge_Smooth", "0"}};
    hostabi::FFInstanceID steady = NewInstance({kQuiet, look, {{"Inertia", "0"}}});
    hostabi::FFInstanceID lagging = NewInstance({kQuiet, look, {{"Inertia", "2"}}});
    ASSERT_TRUE(steady && lagging);
    constexpr int kFirst = 56, kStart = 60, kLast = 63;  // frames at 30 per second; frame 60 is the last at rest
    Picture last;
    for (int frame = kFirst; frame <= kLast; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const double seconds = frame / kFps;
        ShowPerformer(PerformerMotion::StartStop, frame, seconds);
        const Picture a = Render(steady, seconds), b = Render(lagging, seconds);
        ExpectValidPremultiplied(a, "Inertia 0");
        ExpectValidPremultiplied(b, "Inertia 2");
        int differing = 0;
        for (size_t i = 0; i < a.rgba.size(); i += 4) {
            bool same = true;
            for (int k = 0; k < 4; ++k) same = same && std::fabs(a.rgba[i + k] - b.rgba[i + k]) <= 1e-6f;
            differing += !same;
        }
        // Two warm-up frames of the physics, then rest.
        if (frame >= kFirst + 2 && frame <= kStart) {
            EXPECT_EQ(differing, 0) << "a body at rest displaces the picture";
        }
        if (frame >= kStart + 2) {
            EXPECT_GE(differing, 50) << "the picture does not ride the accelerating body";
            EXPECT_LT(LitCentreX(b) - LitCentreX(a), -1.0) << "the picture does not trail the start";
        }
        last = a;
    }
    // Inertia 0 keeps no memory in the picture: a new instance draws the last frame identically.
    hostabi::FFInstanceID fresh = NewInstance({kQuiet, look, {{"Inertia", "0"}}});
    ASSERT_NE(fresh, nullptr);
    const Picture again = Render(fresh, kLast / kFps);
    float worst = 0.0f;
    for (size_t i = 0; i < again.rgba.size(); ++i) worst = std::max(worst, std::fabs(again.rgba[i] - last.rgba[i]));
    EXPECT_LE(worst, 1e-6f);
}

}  // namespace
}  // namespace e2e
