// Motion detection with the real programs on small fields: the motion field's thresholds and
// decaying history, the reveal's 3 x 3 rule, and the stage decisions that switch the reveal on.
#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "PassFixtures.h"
#include "PluginHarness.h"
#include "ShaderSources.h"
#include "effects/ascii/IMAG_ASCII.h"
#include "framework/passes/Motion.h"
#include "gl/Program.h"
#include "gl/ScreenQuad.h"

#include "PassAccess.h"

namespace {

using quarn::DrawMotionField;
using quarn::DrawRevealHistory;
using quarn::FullStageState;
using quarn::MotionFieldParams;
using quarn::PassAccess;
using quarn::RenderTarget;
using quarn::RevealParams;
using quarn::testing::GLTest;
using quarn::testing::MakeSolidTexture;
using quarn::testing::MakeTexture;
using quarn::testing::PassSuite;
using quarn::testing::PluginHarness;
using quarn::testing::ReadPixels;

using quarn::testing::At;
using quarn::testing::Image;
using quarn::testing::Rgba;
using quarn::testing::Target;
using quarn::testing::Texture;
using quarn::testing::Upload;

constexpr int kW = 32, kH = 18;

class MotionPasses : public PassSuite {
protected:
    static void TearDownTestSuite() {
        changed.Release();
        PassSuite::TearDownTestSuite();
    }
    // The reveal history with the real programs; the texels that changed go to the suite's target.
    static void RevealStep(GLuint cur, GLuint prev, GLuint hist, const RenderTarget& out, const RevealParams& params) {
        changed.Ensure(out.Width(), out.Height(), GL_R8);
        DrawRevealHistory({Program(shaders::reveal_changes), Program(shaders::reveal)}, runner, cur, prev, hist,
                          changed, out, params);
    }
    inline static RenderTarget changed;

    static MotionFieldParams FieldParams(float sens, float decay, bool warm) {
        MotionFieldParams p;
        p.texelX = 1.0f / kW;
        p.texelY = 1.0f / kH;
        p.sens = sens;
        p.decay = decay;
        p.warm = warm;
        return p;
    }
    static RevealParams Reveal(float thr, float decay, bool warm) {
        RevealParams p;
        p.texelX = 1.0f / kW;
        p.texelY = 1.0f / kH;
        p.thr = thr;
        p.decay = decay;
        p.warm = warm;
        return p;
    }
};

// ---- thresholds ---------------------------------------------------------------------------------------------

struct SensCase {
    float sens;
    float fieldThr;   // lower edge of the motion field's soft threshold
    float revealThr;  // the reveal's hard threshold
};

const SensCase kSensCases[] = {
    {0.0f, 0.14f, 0.14f},
    {0.6f, 0.0632f, 0.074f},
    {1.0f, 0.012f, 0.03f},
};

// Raw motion is smoothstep(thr, 2.5 thr + 0.02, |luma change|): probe below the band and at a
// quarter, the middle and past the top of it, in both directions.
TEST_F(MotionPasses, MotionFieldThresholdsFollowSensitivity) {
    const float before = 0.4f;
    Texture prev(MakeSolidTexture(kW, kH, 0.0f, 0.0f, before, 1.0f));
    Target out(kW, kH, GL_RGBA16F);
    for (const SensCase& c : kSensCases) {
        const float top = 2.5f * c.fieldThr + 0.02f;
        const struct {
            float t;
            float raw;
        } probes[] = {{-0.1f, 0.0f}, {0.25f, 0.15625f}, {0.5f, 0.5f}, {1.05f, 1.0f}};
        for (const auto& probe : probes)
            for (float sign : {1.0f, -1.0f}) {
                const float luma = before + sign * (c.fieldThr + probe.t * (top - c.fieldThr));
                SCOPED_TRACE(testing::Message() << "sens " << c.sens << " luma " << luma);
                Texture input(MakeSolidTexture(2 * kW, 2 * kH, luma, luma, luma, 1.0f));
                DrawMotionField(Program(shaders::motion_field), runner, input.id, prev.id, out.rt,
                                FieldParams(c.sens, 0.5f, true));
                const std::vector<float> px = out.Read();
                EXPECT_NEAR(At(px, kW, 10, 7, 1), probe.raw, 3e-3f);
                EXPECT_NEAR(At(px, kW, 10, 7, 0), probe.raw, 3e-3f);  // empty history: hist = raw
                EXPECT_NEAR(At(px, kW, 10, 7, 2), luma, 1e-3f);
                EXPECT_EQ(At(px, kW, 10, 7, 3), 1.0f);
            }
    }
    EXPECT_NO_GL_ERROR();
}

TEST_F(MotionPasses, RevealThresholdFollowsSensitivity) {
    Texture hist(MakeSolidTexture(kW, kH, 0.0f, 0.0f, 0.0f, 1.0f));
    Texture prev(MakeSolidTexture(kW, kH, 0.3f, 0.3f, 0.3f, 1.0f));
    Target out(kW, kH, GL_RGBA8);
    for (const SensCase& c : kSensCases) {
        EXPECT_NEAR(quarn::RevealThreshold(c.sens), c.revealThr, 1e-6f);
        for (float factor : {0.95f, 1.05f}) {
            SCOPED_TRACE(testing::Message() << "sens " << c.sens << " change " << factor << " x thr");
            const float luma = 0.3f + factor * c.revealThr;
            Texture cur(MakeSolidTexture(kW, kH, luma, luma, luma, 1.0f));
            RevealStep(cur.id, prev.id, hist.id, out.rt, Reveal(quarn::RevealThreshold(c.sens), 0.5f, true));
            const std::vector<float> px = out.Read();
            const float want = factor > 1.0f ? 1.0f : 0.0f;
            EXPECT_NEAR(At(px, kW, 9, 9, 0), want, 1e-3f);
            EXPECT_NEAR(At(px, kW, 9, 9, 1), want, 1e-3f);
        }
    }
    EXPECT_NO_GL_ERROR();
}

// ---- history ---------------------------------------------------------------------------------------------

TEST(MotionDecay, IsAPersistencePerSixtiethOfASecond) {
    const struct {
        float motionDecay, dt, want;
    } cases[] = {
        {0.99f, 1.0f / 60.0f, 0.99f},        //
        {0.99f, 1.0f / 15.0f, 0.96059601f},  // 0.99^4
        {0.92f, 1.0f / 30.0f, 0.8464f},      // 0.92^2
        {0.0f, 1.0f / 60.0f, 0.0f},          // only this frame's raw motion survives
        {1.0f, 1.0f / 60.0f, 0.999f},        // never quite sticks
    };
    for (const auto& c : cases)
        EXPECT_NEAR(quarn::MotionDecayFor(c.motionDecay, c.dt), c.want, 2e-6f) << c.motionDecay << " at " << c.dt;
}

TEST_F(MotionPasses, StillPictureGivesNoRawMotionAndDecayingHistories) {
    const float luma = 0.45f;
    Texture input(MakeSolidTexture(2 * kW, 2 * kH, luma, luma, luma, 1.0f));
    Target field[2] = {Target(kW, kH, GL_RGBA16F), Target(kW, kH, GL_RGBA16F)};
    Upload(field[0].rt, Image(kW, kH, [&](int, int) { return Rgba{0.8f, 0.0f, luma, 1.0f}; }));
    Texture still(MakeSolidTexture(kW, kH, 0.2f, 0.5f, 0.7f, 0.9f));
    Target reveal[2] = {Target(kW, kH, GL_RGBA8), Target(kW, kH, GL_RGBA8)};
    Upload(reveal[0].rt, Image(kW, kH, [&](int, int) { return Rgba{0.8f, 0.0f, 0.0f, 1.0f}; }));
    float want = 0.8f;
    for (int frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE(frame);
        const int cur = frame % 2, next = 1 - cur;
        DrawMotionField(Program(shaders::motion_field), runner, input.id, field[cur].rt.Texture(), field[next].rt,
                        FieldParams(0.6f, 0.9f, true));
        RevealStep(still.id, still.id, reveal[cur].rt.Texture(), reveal[next].rt, Reveal(0.074f, 0.9f, true));
        want *= 0.9f;
        const std::vector<float> f = field[next].Read();
        const std::vector<float> r = reveal[next].Read();
        int wrong = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                wrong += At(f, kW, x, y, 1) != 0.0f || At(r, kW, x, y, 1) != 0.0f;
                wrong += std::fabs(At(f, kW, x, y, 0) - want) > 2e-3f;
                // 8-bit history: up to half a step of rounding per frame.
                wrong += std::fabs(At(r, kW, x, y, 0) - want) > (frame + 1) * 0.5f / 255.0f + 1e-4f;
            }
        EXPECT_EQ(wrong, 0) << "field " << At(f, kW, 5, 5, 0) << " reveal " << At(r, kW, 5, 5, 0) << " want " << want;
    }
    EXPECT_NO_GL_ERROR();
}

// The history spreads: half of a texel's own trail and half of its four neighbours' mean.
TEST_F(MotionPasses, MotionHistorySpreadsToItsNeighbours) {
    const float luma = 0.45f;
    Texture input(MakeSolidTexture(2 * kW, 2 * kH, luma, luma, luma, 1.0f));
    Target prev(kW, kH, GL_RGBA16F);
    Target out(kW, kH, GL_RGBA16F);
    Upload(prev.rt, Image(kW, kH, [&](int x, int y) {
               return Rgba{x == 12 && y == 8 ? 1.0f : 0.0f, 0.0f, luma, 1.0f};
           }));
    DrawMotionField(Program(shaders::motion_field), runner, input.id, prev.rt.Texture(), out.rt,
                    FieldParams(0.6f, 0.5f, true));
    const std::vector<float> px = out.Read();
    EXPECT_NEAR(At(px, kW, 12, 8, 0), 0.5f * 0.5f, 1e-3f);          // mix(1, 0, 0.5) x decay
    EXPECT_NEAR(At(px, kW, 13, 8, 0), 0.5f * 0.25f * 0.5f, 1e-3f);  // mix(0, 1/4, 0.5) x decay
    EXPECT_NEAR(At(px, kW, 12, 7, 0), 0.0625f, 1e-3f);
    EXPECT_NEAR(At(px, kW, 13, 9, 0), 0.0f, 1e-3f);  // diagonals are not neighbours
    EXPECT_NO_GL_ERROR();
}

// Before warm-up the pass only collects the luma; a change that would count as motion does not.
TEST_F(MotionPasses, NoMotionBeforeWarmUp) {
    Texture prev(MakeSolidTexture(kW, kH, 0.0f, 0.0f, 0.0f, 0.0f));  // a freshly cleared field
    Texture input(MakeSolidTexture(2 * kW, 2 * kH, 0.9f, 0.9f, 0.9f, 1.0f));
    Target out(kW, kH, GL_RGBA16F);
    DrawMotionField(Program(shaders::motion_field), runner, input.id, prev.id, out.rt, FieldParams(1.0f, 0.9f, false));
    const std::vector<float> px = out.Read();
    EXPECT_EQ(At(px, kW, 4, 4, 0), 0.0f);
    EXPECT_EQ(At(px, kW, 4, 4, 1), 0.0f);
    EXPECT_NEAR(At(px, kW, 4, 4, 2), 0.9f, 1e-3f);
    EXPECT_NO_GL_ERROR();
}

// Only premultiplied luma counts for the field: alpha appearing over black is no motion.
TEST_F(MotionPasses, MotionFieldIgnoresAlphaOverBlack) {
    Texture prev(MakeSolidTexture(kW, kH, 0.0f, 0.0f, 0.0f, 1.0f));
    Texture input(MakeSolidTexture(2 * kW, 2 * kH, 0.0f, 0.0f, 0.0f, 1.0f));
    Target out(kW, kH, GL_RGBA16F);
    DrawMotionField(Program(shaders::motion_field), runner, input.id, prev.id, out.rt, FieldParams(1.0f, 0.9f, true));
    EXPECT_EQ(At(out.Read(), kW, 4, 4, 1), 0.0f);
    EXPECT_NO_GL_ERROR();
}

// ---- reveal -------------------------------------------------------------------------------------------------

// An edge moving by three texels changes columns 10, 11 and 12. The 3 x 3 counts across the row
// are 3, 6, 9, 6, 3 for columns 9 to 13, so raw = smoothstep(2.5, 5, n) gives 0.104 at 9 and 13.
struct EdgeCase {
    const char* name;
    Rgba lit;  // premultiplied colour on the lit side
};

const EdgeCase kEdgeCases[] = {
    {"luma edge", {1.0f, 1.0f, 1.0f, 1.0f}},
    {"keyed edge over transparent black", {0.0f, 0.0f, 0.0f, 0.5f}},  // 0.8 x 0.5 alpha change
};

TEST_F(MotionPasses, EdgeMovingThreeTexelsReveals) {
    Texture hist(MakeSolidTexture(kW, kH, 0.0f, 0.0f, 0.0f, 1.0f));
    Target out(kW, kH, GL_RGBA8);
    for (const EdgeCase& c : kEdgeCases) {
        SCOPED_TRACE(c.name);
        auto picture = [&](int firstLit) {
            return MakeTexture(kW, kH, Image(kW, kH, [&](int x, int) { return x >= firstLit ? c.lit : Rgba{}; }));
        };
        Texture cur(picture(10));
        Texture prev(picture(13));
        RevealStep(cur.id, prev.id, hist.id, out.rt, Reveal(0.074f, 0.9f, true));
        const std::vector<float> px = out.Read();
        const float want[] = {0.0f, 0.104f, 1.0f, 1.0f, 1.0f, 0.104f, 0.0f};  // columns 8 .. 14
        int wrong = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const float w = x >= 8 && x <= 14 ? want[x - 8] : 0.0f;
                wrong += std::fabs(At(px, kW, x, y, 1) - w) > 3e-3f;
                wrong += std::fabs(At(px, kW, x, y, 0) - w) > 3e-3f;  // empty history
            }
        EXPECT_EQ(wrong, 0) << "columns 9, 10: " << At(px, kW, 9, 5, 1) << " " << At(px, kW, 10, 5, 1);
    }
    EXPECT_NO_GL_ERROR();
}

// Each texel of the 3 x 3 neighbourhood counts once, whichever side of the texel it lies on: changed
// texels at offsets from the probe texel (16, 9), and raw = smoothstep(2.5, 5, n) there.
struct CountCase {
    const char* name;
    std::vector<std::array<int, 2>> changed;
    float raw;
};

const CountCase kCountCases[] = {
    {"the four corners", {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}}, 0.648f},
    {"the row above", {{-1, 1}, {0, 1}, {1, 1}}, 0.104f},
    {"the row below", {{-1, -1}, {0, -1}, {1, -1}}, 0.104f},
    {"the left column", {{-1, -1}, {-1, 0}, {-1, 1}}, 0.104f},
    {"the right column and the centre", {{1, -1}, {1, 0}, {1, 1}, {0, 0}}, 0.648f},
    {"the four sides and the centre", {{0, -1}, {-1, 0}, {1, 0}, {0, 1}, {0, 0}}, 1.0f},
    {"two next to it, two beyond it", {{1, 0}, {0, 1}, {2, 0}, {0, -2}}, 0.0f},
};

TEST_F(MotionPasses, RevealCountsEachTexelOfTheNeighbourhoodOnce) {
    Texture hist(MakeSolidTexture(kW, kH, 0.0f, 0.0f, 0.0f, 1.0f));
    Texture prev(MakeSolidTexture(kW, kH, 0.0f, 0.0f, 0.0f, 1.0f));
    Target out(kW, kH, GL_RGBA8);
    for (const CountCase& c : kCountCases) {
        SCOPED_TRACE(c.name);
        Texture cur(MakeTexture(kW, kH, Image(kW, kH, [&](int x, int y) {
                                    for (const auto& o : c.changed)
                                        if (x == 16 + o[0] && y == 9 + o[1]) return Rgba{1.0f, 1.0f, 1.0f, 1.0f};
                                    return Rgba{0.0f, 0.0f, 0.0f, 1.0f};
                                })));
        RevealStep(cur.id, prev.id, hist.id, out.rt, Reveal(0.074f, 0.9f, true));
        EXPECT_NEAR(At(out.Read(), kW, 16, 9, 1), c.raw, 3e-3f);
    }
    EXPECT_NO_GL_ERROR();
}

TEST_F(MotionPasses, FlickeringPixelNeverReveals) {
    Texture dark(MakeSolidTexture(kW, kH, 0.0f, 0.0f, 0.0f, 1.0f));
    Texture flash(
        MakeTexture(kW, kH, Image(kW, kH, [](int x, int y) {
                        return x == 16 && y == 9 ? Rgba{1.0f, 1.0f, 1.0f, 1.0f} : Rgba{0.0f, 0.0f, 0.0f, 1.0f};
                    })));
    Target hist[2] = {Target(kW, kH, GL_RGBA8), Target(kW, kH, GL_RGBA8)};
    for (int frame = 0; frame < 6; ++frame) {
        SCOPED_TRACE(frame);
        const bool on = frame % 2 == 0;
        const int cur = frame % 2, next = 1 - cur;
        // The most sensitive threshold; the pixel changes fully every frame.
        RevealStep(on ? flash.id : dark.id, on ? dark.id : flash.id, hist[cur].rt.Texture(), hist[next].rt,
                   Reveal(0.03f, 0.99f, true));
        const std::vector<float> px = hist[next].Read();
        float most = 0.0f;
        for (size_t i = 0; i < px.size(); i += 4) most = std::fmax(most, std::fmax(px[i], px[i + 1]));
        EXPECT_EQ(most, 0.0f);
    }
    EXPECT_NO_GL_ERROR();
}

TEST_F(MotionPasses, RevealBeforeWarmUpOnlyDecays) {
    Texture cur(MakeSolidTexture(kW, kH, 1.0f, 1.0f, 1.0f, 1.0f));
    Texture prev(MakeSolidTexture(kW, kH, 0.0f, 0.0f, 0.0f, 0.0f));
    Texture hist(MakeSolidTexture(kW, kH, 0.6f, 0.0f, 0.0f, 1.0f));
    Target out(kW, kH, GL_RGBA8);
    RevealStep(cur.id, prev.id, hist.id, out.rt, Reveal(0.074f, 0.5f, false));
    const std::vector<float> px = out.Read();
    EXPECT_NEAR(At(px, kW, 7, 7, 0), 0.3f, 1.0f / 255.0f);
    EXPECT_EQ(At(px, kW, 7, 7, 1), 0.0f);
    EXPECT_NO_GL_ERROR();
}

// ---- stage decisions ---------------------------------------------------------------------------------------

TEST(RevealRequest, NeedsMotionControlsMotionModeAndMotionAboveOneThousandth) {
    EXPECT_TRUE(quarn::RevealRequested(true, 1.0f, 1.0f));
    EXPECT_TRUE(quarn::RevealRequested(true, 1.0f, 0.0011f));
    EXPECT_FALSE(quarn::RevealRequested(true, 1.0f, 0.001f));  // strictly above
    EXPECT_FALSE(quarn::RevealRequested(true, 0.5f, 1.0f));
    EXPECT_FALSE(quarn::RevealRequested(false, 1.0f, 1.0f));
    EXPECT_TRUE(quarn::EdgeRequested(0.5f, 0.8f));
    EXPECT_FALSE(quarn::EdgeRequested(0.49f, 0.8f));
    EXPECT_FALSE(quarn::EdgeRequested(1.0f, 0.001f));
    EXPECT_TRUE(quarn::EdgeRequested(1.0f, 0.0011f));
}

TEST(FullStage, DecisionTableRestartsWarmUpsWhenTheStageOrTheRevealStarts) {
    struct Case {
        const char* name;
        FullStageState before;
        bool edge, reveal;
        bool runs;
        FullStageState after;
    };
    const Case cases[] = {
        {"neither request stops the stage", {true, true, 0, 0}, false, false, false, {false, false, 0, 0}},
        {"edge starts the stage", {false, false, 0, 0}, true, false, true, {true, false, 2, 2}},
        {"edge keeps a running stage warm", {true, false, 0, 0}, true, false, true, {true, false, 0, 0}},
        {"edge alone ends the reveal", {true, true, 0, 0}, true, false, true, {true, false, 0, 0}},
        {"reveal starts the stage", {false, false, 0, 0}, false, true, true, {true, true, 2, 2}},
        {"reveal joining a running stage restarts only its own warm-up",
         {true, false, 0, 0},
         true,
         true,
         true,
         {true, true, 0, 2}},
        {"a running reveal keeps its warm-up", {true, true, 1, 0}, false, true, true, {true, true, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FullStageState state = c.before;
        EXPECT_EQ(quarn::DecideFullStage(state, c.edge, c.reveal), c.runs);
        EXPECT_EQ(state.fullStageActive, c.after.fullStageActive);
        EXPECT_EQ(state.revealActive, c.after.revealActive);
        EXPECT_EQ(state.stabWarm, c.after.stabWarm);
        EXPECT_EQ(state.revealWarm, c.after.revealWarm);
    }
}

// ---- the passes inside an effect instance -----------------------------------------------------------------

class AnalysisInAnEffect : public GLTest {};

constexpr int kViewW = 64, kViewH = 36;  // fields of 480 x 270

// Largest |value| of channel c over a target.
float MaxAbs(const RenderTarget& target, int c) {
    const std::vector<float> px = ReadPixels(target.Framebuffer(), target.Width(), target.Height());
    float most = 0.0f;
    for (size_t i = static_cast<size_t>(c); i < px.size(); i += 4) most = std::fmax(most, std::fabs(px[i]));
    return most;
}

// Detection starts on the third frame after the field targets are made: the first two frames of
// the motion field and of the physics stay zero even though the picture changes every frame.
TEST_F(AnalysisInAnEffect, FieldsStayNeutralForTwoFramesAfterCreation) {
    PluginHarness<IMAG_ASCII> plugin(kViewW, kViewH);
    ASSERT_TRUE(plugin.Init());
    Texture dark(MakeSolidTexture(kViewW, kViewH, 0.2f, 0.2f, 0.2f, 1.0f));
    Texture light(MakeSolidTexture(kViewW, kViewH, 0.8f, 0.8f, 0.8f, 1.0f));
    for (int frame = 1; frame <= 3; ++frame) {
        SCOPED_TRACE(frame);
        ASSERT_EQ(plugin.Frame(frame % 2 ? dark.id : light.id, frame / 60.0), ffgl::FF_SUCCESS);
        const RenderTarget& motion = plugin.effect.Fields().MotionField();
        const std::vector<float> px = ReadPixels(motion.Framebuffer(), motion.Width(), motion.Height());
        EXPECT_NEAR(At(px, motion.Width(), 240, 135, 2), frame % 2 ? 0.2f : 0.8f, 2e-3f);  // luma always
        if (frame <= 2) {
            EXPECT_EQ(MaxAbs(motion, 0), 0.0f);
            EXPECT_EQ(MaxAbs(motion, 1), 0.0f);
            for (int c = 0; c < 4; ++c) EXPECT_EQ(MaxAbs(plugin.effect.Fields().PhysicsField(), c), 0.0f);
        } else {
            // A luma change of 0.6 is far past the default sensitivity's band.
            EXPECT_NEAR(At(px, motion.Width(), 240, 135, 1), 1.0f, 1e-3f);
            EXPECT_NEAR(At(px, motion.Width(), 240, 135, 0), 1.0f, 1e-3f);
        }
    }
    EXPECT_EQ(plugin.effect.Fields().Motion().WarmUp(), 0);
    EXPECT_EQ(plugin.effect.Fields().Physics().WarmUp(), 0);
    EXPECT_EQ(plugin.effect.Fields().FieldStab().WarmUp(), 0);
    EXPECT_NO_GL_ERROR();
}

// Scope "Person" with Edge_Smooth on runs the stage; "Full Frame" stops it unless the reveal asks
// for it; the reveal program and targets appear only with the reveal; the stage is capped by the
// render size while the output is scaled.
TEST_F(AnalysisInAnEffect, FullResolutionStageFollowsTheControls) {
    PluginHarness<IMAG_ASCII> plugin(kViewW, kViewH);
    plugin.Set("Render_Scale", 1.0f);  // Full
    plugin.Set("Scope", 1.0f);         // Person; the effect's own default is the whole frame
    ASSERT_TRUE(plugin.Init());
    Texture input(MakeSolidTexture(kViewW, kViewH, 0.3f, 0.2f, 0.1f, 1.0f));
    const quarn::FXBase& fx = plugin.effect;
    double time = 0.0;
    auto frame = [&] {
        time += 1.0 / 60.0;
        return plugin.Frame(input.id, time);
    };

    ASSERT_EQ(frame(), ffgl::FF_SUCCESS);
    EXPECT_TRUE(fx.Stage().Active());
    EXPECT_EQ(fx.LastFrame().frameInput, fx.Stage().Stabilised().Current().Texture());
    EXPECT_NE(fx.LastFrame().frameInput, input.id);
    EXPECT_EQ(fx.Stage().StageSize(), (quarn::Size{kViewW, kViewH}));
    EXPECT_EQ(fx.Stage().Stabilised().WarmUp(), 1);
    EXPECT_FALSE(fx.Stage().RevealProgram().IsReady());
    EXPECT_FALSE(fx.Stage().Reveal()[0].Exists());

    plugin.Set("Scope", 0.0f);
    ASSERT_EQ(frame(), ffgl::FF_SUCCESS);
    EXPECT_FALSE(fx.Stage().Active());
    EXPECT_EQ(fx.LastFrame().frameInput, input.id);

    plugin.Set("Motion_Mode", 1.0f);
    ASSERT_EQ(frame(), ffgl::FF_SUCCESS);
    EXPECT_TRUE(fx.Stage().Active());
    EXPECT_TRUE(fx.Stage().RevealActive());
    EXPECT_TRUE(fx.Stage().RevealProgram().IsReady());
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(fx.Stage().Reveal()[i].Width(), kViewW);
        EXPECT_EQ(fx.Stage().Reveal()[i].Height(), kViewH);
    }
    EXPECT_EQ(fx.Stage().Stabilised().WarmUp(), 1);  // restarted with the stage
    EXPECT_EQ(fx.Stage().Reveal().WarmUp(), 1);
    ASSERT_EQ(frame(), ffgl::FF_SUCCESS);
    EXPECT_EQ(fx.Stage().Reveal().WarmUp(), 0);

    plugin.Set("Motion", 0.001f);  // strictly above 0.001 is needed
    ASSERT_EQ(frame(), ffgl::FF_SUCCESS);
    EXPECT_FALSE(fx.Stage().Active());
    EXPECT_EQ(fx.LastFrame().frameInput, input.id);

    plugin.Set("Scope", 1.0f);
    plugin.Set("Render_Scale", 3.0f);  // 50%
    ASSERT_EQ(frame(), ffgl::FF_SUCCESS);
    EXPECT_EQ(fx.Stage().StageSize(), (quarn::Size{kViewW / 2, kViewH / 2}));
    EXPECT_EQ(fx.Stage().Stabilised().Current().Width(), kViewW / 2);
    EXPECT_FALSE(fx.Stage().Reveal()[0].Exists());  // released with the size change
    EXPECT_NO_GL_ERROR();
}

// Both persistence factors are taken before the step of the frame is updated, so a frame after a
// 1/30 s step smooths with 0.9 x 0.8 squared and decays with 0.92 squared.
TEST_F(AnalysisInAnEffect, PersistenceFactorsUseThePreviousStep) {
    PluginHarness<IMAG_ASCII> plugin(kViewW, kViewH);
    ASSERT_TRUE(plugin.Init());
    Texture input(MakeSolidTexture(kViewW, kViewH, 0.3f, 0.2f, 0.1f, 1.0f));
    const struct {
        double time;
        float edgeFade, motionDecay;
    } frames[] = {
        {1.0, 0.72f, 0.92f},               // the first frame steps 1/60 s
        {1.0 + 1.0 / 30.0, 0.72f, 0.92f},  // still the first frame's step
        {1.0 + 2.0 / 30.0, 0.5184f, 0.8464f},
    };
    for (const auto& f : frames) {
        SCOPED_TRACE(f.time);
        ASSERT_EQ(plugin.Frame(input.id, f.time), ffgl::FF_SUCCESS);
        EXPECT_NEAR(plugin.effect.LastFrame().edgeFade, f.edgeFade, 1e-5f);
        EXPECT_NEAR(plugin.effect.LastFrame().motionDecay, f.motionDecay, 1e-5f);
    }
    EXPECT_NO_GL_ERROR();
}

}  // namespace
