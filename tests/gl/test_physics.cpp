// Body physics and the inertia pre-filter with the real programs on a small field: velocity
// retention of a still body, the warm-up, an abrupt start that saturates the spring, and the
// pre-filter's taps and weights.
#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "PassFixtures.h"
#include "ShaderSources.h"
#include "framework/passes/Physics.h"
#include "gl/Program.h"
#include "gl/ScreenQuad.h"

namespace {

using quarn::DrawInertiaPrefilter;
using quarn::DrawPhysics;
using quarn::PhysicsParams;
using quarn::testing::MakeSolidTexture;
using quarn::testing::MakeTexture;
using quarn::testing::PassSuite;

using quarn::testing::At;
using quarn::testing::Image;
using quarn::testing::Rgba;
using quarn::testing::Target;
using quarn::testing::Texture;

// Wide enough that the flow window, the neighbour ring and the clamped borders stay apart from the
// texels the tests look at.
constexpr int kW = 64, kH = 36;
constexpr int kCx = 32, kCy = 18;
constexpr float kDt = 1.0f / 60.0f;

float U(int x) {
    return (static_cast<float>(x) + 0.5f) / kW;
}

// A body with structure along x: signal 0.75 g + 0.25 a = 0.75 + 8 (u - 0.5 - shift), a slope of 8
// per uv, so the flow window's trace is 64 x 10.85 = 694, well above the 200 of full confidence.
Rgba RampTexel(int x, float shift) {
    return {0.0f, 1.0f, 0.0f, 32.0f * (U(x) - 0.5f - shift)};
}

class PhysicsPasses : public PassSuite {
protected:
    static PhysicsParams Params(float inertia, bool warm) {
        PhysicsParams p;
        p.texelX = 1.0f / kW;
        p.texelY = 1.0f / kH;
        p.dt = kDt;
        p.inertia = inertia;
        p.warm = warm;
        return p;
    }
};

// ---- a still body -----------------------------------------------------------------------------------------

struct StillCase {
    const char* name;
    std::function<Rgba(int, int)> field;
    float vx, vy;  // velocity already in the physics field
    float factor;  // expected velocity / previous velocity after one step
};

// keep = exp(-dt x 1.5) = 0.9753 inside the body and exp(-dt x 4) = 0.9355 outside at 1/60 s. With
// structure the full confidence pulls 60 % of the way to the measured velocity, which is 0.
const StillCase kStillCases[] = {
    {"inside a flat body",
     [](int, int) {
         return Rgba{0.0f, 1.0f, 0.0f, 0.0f};
     },
     0.5f, -0.3f, 0.9753f},
    {"outside the body",
     [](int, int) {
         return Rgba{0.0f, 0.0f, 0.0f, 0.0f};
     },
     0.5f, -0.3f, 0.9355f},
    {"inside a textured body", [](int x, int) { return RampTexel(x, 0.0f); }, 0.5f, -0.3f, 0.4f * 0.9753f},
    {"a textured body at rest stays at rest", [](int x, int) { return RampTexel(x, 0.0f); }, 0.0f, 0.0f, 0.0f},
};

TEST_F(PhysicsPasses, StillBodyMeasuresNoMotionAndVelocityDecaysByKeep) {
    Target spring(kW, kH, GL_RGBA16F);
    Target phys(kW, kH, GL_RGBA16F);
    for (const StillCase& c : kStillCases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> fieldPixels = Image(kW, kH, c.field);
        Texture field(MakeTexture(kW, kH, fieldPixels));
        Texture physPrev(MakeSolidTexture(kW, kH, c.vx, c.vy, 0.0f, 0.0f));
        // Last frame's signal equals this frame's: nothing moved.
        Texture springPrev(MakeTexture(kW, kH, Image(kW, kH, [&](int x, int y) {
                                           const Rgba f = c.field(x, y);
                                           return Rgba{0.0f, 0.0f, f[1], f[3]};
                                       })));
        DrawPhysics(Program(shaders::physics), runner, field.id, physPrev.id, springPrev.id, spring.rt, phys.rt,
                    Params(1.0f, true));
        const std::vector<float> p = phys.Read();
        const std::vector<float> s = spring.Read();
        int wrong = 0;
        for (int y = 6; y < kH - 6; ++y)
            for (int x = 8; x < kW - 8; ++x) {
                wrong += std::fabs(At(p, kW, x, y, 0) - c.vx * c.factor) > 6e-4f;
                wrong += std::fabs(At(p, kW, x, y, 1) - c.vy * c.factor) > 6e-4f;
                // The spring state carries this frame's signal on to the next.
                wrong += std::fabs(At(s, kW, x, y, 2) - At(fieldPixels, kW, x, y, 1)) > 1e-3f;
                wrong += std::fabs(At(s, kW, x, y, 3) - At(fieldPixels, kW, x, y, 3)) > 2e-2f;
            }
        EXPECT_EQ(wrong, 0) << "centre " << At(p, kW, kCx, kCy, 0) << ", " << At(p, kW, kCx, kCy, 1);
    }
    EXPECT_NO_GL_ERROR();
}

// The flow's confidence, smoothstep(20, 200, trace), grows with the structure in the window. A
// signal 0.75 + alpha (u - uc)^2 centred on the texel looked at has the trace
// 4 alpha^2 (1.5 e)^2 x 14.822 there (e = 1/64): 52.1, 117.2 and 325.7 for alpha 40, 60 and 100. A
// still body then keeps keep x (1 - 0.6 w) of its velocity.
TEST_F(PhysicsPasses, FlowConfidenceGrowsWithStructure) {
    const struct {
        float alpha, factor;
    } cases[] = {{0.0f, 0.97531f}, {40.0f, 0.92609f}, {60.0f, 0.64746f}, {100.0f, 0.39012f}};
    Target spring(kW, kH, GL_RGBA16F);
    Target phys(kW, kH, GL_RGBA16F);
    Texture physPrev(MakeSolidTexture(kW, kH, 0.5f, -0.3f, 0.0f, 0.0f));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alpha);
        auto luma = [&](int x) {
            const float d = U(x) - U(kCx);
            return 4.0f * c.alpha * d * d;
        };
        Texture field(MakeTexture(kW, kH, Image(kW, kH, [&](int x, int) { return Rgba{0.0f, 1.0f, 0.0f, luma(x)}; })));
        Texture springPrev(MakeTexture(kW, kH, Image(kW, kH, [&](int x, int) {
                                           return Rgba{0.0f, 0.0f, 1.0f, luma(x)};
                                       })));
        DrawPhysics(Program(shaders::physics), runner, field.id, physPrev.id, springPrev.id, spring.rt, phys.rt,
                    Params(1.0f, true));
        const std::vector<float> p = phys.Read();
        EXPECT_NEAR(At(p, kW, kCx, kCy, 0), 0.5f * c.factor, 1e-3f);
        EXPECT_NEAR(At(p, kW, kCx, kCy, 1), -0.3f * c.factor, 1e-3f);
    }
    EXPECT_NO_GL_ERROR();
}

// During warm-up the step stores zero velocity and displacement and only hands the signal on.
TEST_F(PhysicsPasses, WarmUpStoresOnlyTheSignal) {
    Target spring(kW, kH, GL_RGBA16F);
    Target phys(kW, kH, GL_RGBA16F);
    Texture field(MakeSolidTexture(kW, kH, 0.9f, 0.6f, 0.3f, 0.2f));
    Texture physPrev(MakeSolidTexture(kW, kH, 1.0f, -2.0f, 0.05f, -0.04f));
    Texture springPrev(MakeSolidTexture(kW, kH, 0.7f, 0.2f, 0.0f, 0.0f));
    DrawPhysics(Program(shaders::physics), runner, field.id, physPrev.id, springPrev.id, spring.rt, phys.rt,
                Params(1.0f, false));
    const std::vector<float> p = phys.Read();
    const std::vector<float> s = spring.Read();
    const Rgba wantSpring = {0.0f, 0.0f, 0.6f, 0.2f};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(At(p, kW, kCx, kCy, k), 0.0f) << "physics channel " << k;
        EXPECT_NEAR(At(s, kW, kCx, kCy, k), wantSpring[k], 1e-3f) << "spring channel " << k;
    }
    EXPECT_NO_GL_ERROR();
}

// ---- one step from a known state ----------------------------------------------------------------------------

// A body ramp along x or y moved by v dt since last frame. The flow solve gives
// vn = v S / (1.02 S + 0.001) with S = 694.16 (0.98039 v), gated by smoothstep(0.03, 0.09, |vn|);
// from rest with full confidence the new velocity is 0.6 vn.
struct FlowCase {
    const char* name;
    bool alongY;
    float v;     // uv/s along the ramp's axis
    float want;  // velocity along that axis after one step
};

const FlowCase kFlowCases[] = {
    {"moving right", false, 1.5f, 0.88235f},
    {"moving left", false, -1.5f, -0.88235f},
    {"moving down", true, -1.5f, -0.88235f},
    {"slow motion is partly gated", false, 0.05f, 0.0069925f},
    {"noise below 0.03 uv/s is no motion", true, 0.02f, 0.0f},
};

Rgba RampAlong(bool alongY, int x, int y, float shift) {
    const float u = alongY ? (static_cast<float>(y) + 0.5f) / kH : U(x);
    return {0.0f, 1.0f, 0.0f, 32.0f * (u - 0.5f - shift)};
}

TEST_F(PhysicsPasses, FlowMeasuresTheBodyVelocity) {
    Target spring(kW, kH, GL_RGBA16F);
    Target phys(kW, kH, GL_RGBA16F);
    Texture rest(MakeSolidTexture(kW, kH, 0.0f, 0.0f, 0.0f, 0.0f));
    for (const FlowCase& c : kFlowCases) {
        SCOPED_TRACE(c.name);
        Texture field(
            MakeTexture(kW, kH, Image(kW, kH, [&](int x, int y) { return RampAlong(c.alongY, x, y, c.v * kDt); })));
        Texture springPrev(MakeTexture(kW, kH, Image(kW, kH, [&](int x, int y) {
                                           const Rgba f = RampAlong(c.alongY, x, y, 0.0f);
                                           return Rgba{0.0f, 0.0f, f[1], f[3]};
                                       })));
        DrawPhysics(Program(shaders::physics), runner, field.id, rest.id, springPrev.id, spring.rt, phys.rt,
                    Params(1.0f, true));
        const std::vector<float> p = phys.Read();
        const float along = At(p, kW, kCx, kCy, c.alongY ? 1 : 0);
        const float across = At(p, kW, kCx, kCy, c.alongY ? 0 : 1);
        EXPECT_NEAR(along, c.want, 3e-4f + 3e-3f * std::fabs(c.want));
        EXPECT_NEAR(across, 0.0f, 1e-4f);
    }
    EXPECT_NO_GL_ERROR();
}

// A flat body (no flow confidence) with a known velocity, displacement and spring velocity. By
// hand, with keep 0.97531 and c = 0.7 sqrt(101) = 7.03491 at 1/60 s and Inertia 1.5:
//   x: v 8 -> 7.80248, acc -11.85 clamped to -6, sv 0.3 -> 0.68116, D 0.02 -> 0.031353;
//   y: v -0.5 -> -0.48765, acc 0.74070, sv 0.1 -> 0.049556, D -0.01 -> -0.0091741.
TEST_F(PhysicsPasses, SpringStepFromAKnownState) {
    Target spring(kW, kH, GL_RGBA16F);
    Target phys(kW, kH, GL_RGBA16F);
    Texture field(MakeSolidTexture(kW, kH, 0.0f, 1.0f, 0.0f, 0.0f));
    Texture physPrev(MakeSolidTexture(kW, kH, 8.0f, -0.5f, 0.02f, -0.01f));
    Texture springPrev(MakeSolidTexture(kW, kH, 0.3f, 0.1f, 1.0f, 0.0f));
    DrawPhysics(Program(shaders::physics), runner, field.id, physPrev.id, springPrev.id, spring.rt, phys.rt,
                Params(1.5f, true));
    const std::vector<float> p = phys.Read();
    const std::vector<float> s = spring.Read();
    EXPECT_NEAR(At(p, kW, kCx, kCy, 0), 7.80248f, 8e-3f);
    EXPECT_NEAR(At(p, kW, kCx, kCy, 1), -0.48765f, 5e-4f);
    EXPECT_NEAR(At(s, kW, kCx, kCy, 0), 0.68116f, 1e-3f);
    EXPECT_NEAR(At(s, kW, kCx, kCy, 1), 0.049556f, 2e-4f);
    EXPECT_NEAR(At(p, kW, kCx, kCy, 2), 0.031353f, 5e-5f);
    EXPECT_NEAR(At(p, kW, kCx, kCy, 3), -0.0091741f, 2e-5f);
    EXPECT_NO_GL_ERROR();
}

// Velocity from the ring of eight neighbours at 2.5 texels, weighted 0.3 + mask. The body (moving
// at 1 uv/s, mask 1) starts two texels right of the centre texel, whose ring then sees it fully at
// +2.5 texels and by a fraction f = 2.5 cos 45 - 1 = 0.76777 at the two diagonals to the right:
// nbr = (1.3 + 2 (0.3 + f) f) / (1.3 + 2 (0.3 + f) + 5 x 0.3) = 0.59560, and outside the body the new
// velocity is 0.65 x nbr x 0.93551 = 0.36217. The luma cancels the mask so the flow sees no structure.
TEST_F(PhysicsPasses, NeighbourSpreadCountsTheBodyMore) {
    Target spring(kW, kH, GL_RGBA16F);
    Target phys(kW, kH, GL_RGBA16F);
    auto right = [](int x) { return x >= kCx + 2; };
    const std::vector<float> fieldPixels = Image(kW, kH, [&](int x, int) {
        return right(x) ? Rgba{0.0f, 1.0f, 0.0f, -3.0f} : Rgba{0.0f, 0.0f, 0.0f, 0.0f};
    });
    Texture field(MakeTexture(kW, kH, fieldPixels));
    Texture physPrev(MakeTexture(kW, kH, Image(kW, kH, [&](int x, int) {
                                     return Rgba{right(x) ? 1.0f : 0.0f, 0.0f, 0.0f, 0.0f};
                                 })));
    Texture springPrev(MakeTexture(kW, kH, Image(kW, kH, [&](int x, int) {
                                       return right(x) ? Rgba{0.0f, 0.0f, 1.0f, -3.0f} : Rgba{0.0f, 0.0f, 0.0f, 0.0f};
                                   })));
    DrawPhysics(Program(shaders::physics), runner, field.id, physPrev.id, springPrev.id, spring.rt, phys.rt,
                Params(1.0f, true));
    const std::vector<float> p = phys.Read();
    EXPECT_NEAR(At(p, kW, kCx, kCy, 0), 0.36217f, 2e-3f);
    EXPECT_NEAR(At(p, kW, kCx, kCy, 1), 0.0f, 1e-4f);
    EXPECT_NO_GL_ERROR();
}

// ---- an abrupt start ------------------------------------------------------------------------------------------

// The textured body starts from rest, speeds up along +x by 0.2 uv/s every frame for 15 frames and
// then moves at 3 uv/s. The clamped acceleration (6 uv/s^2, a drive of 18 uv/s^2 with a static
// deflection of 0.178) saturates the displacement at -0.08, against the acceleration; at constant
// speed the spring swings back through 0. Without inertia there is no drive and no displacement.
struct RunResult {
    float minDx = 0.0f, maxDxAfterRamp = 0.0f, maxAbsDy = 0.0f, finalVx = 0.0f, finalVy = 0.0f;
    int firstSaturatedFrame = -1;
};

TEST_F(PhysicsPasses, AbruptStartSaturatesTheSpringAgainstTheAcceleration) {
    const int rampFrames = 15, cruiseFrames = 30;
    for (float inertia : {1.0f, 0.0f}) {
        SCOPED_TRACE(testing::Message() << "Inertia " << inertia);
        Target spring[2] = {Target(kW, kH, GL_RGBA16F), Target(kW, kH, GL_RGBA16F)};
        Target phys[2] = {Target(kW, kH, GL_RGBA16F), Target(kW, kH, GL_RGBA16F)};
        Texture field(MakeTexture(kW, kH, Image(kW, kH, [](int x, int) { return RampTexel(x, 0.0f); })));
        RunResult run;
        float shift = 0.0f, speed = 0.0f;
        int current = 0;
        for (int frame = 0; frame <= rampFrames + cruiseFrames; ++frame) {
            if (frame > 0) {
                speed = frame <= rampFrames ? 0.2f * frame : 3.0f;
                shift += speed * kDt;
                const std::vector<float> moved = Image(kW, kH, [&](int x, int) { return RampTexel(x, shift); });
                glBindTexture(GL_TEXTURE_2D, field.id);
                glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kW, kH, GL_RGBA, GL_FLOAT, moved.data());
                glBindTexture(GL_TEXTURE_2D, 0);
            }
            const int next = 1 - current;
            // Frame 0 is a warm-up frame: it only stores the signal.
            DrawPhysics(Program(shaders::physics), runner, field.id, phys[current].rt.Texture(),
                        spring[current].rt.Texture(), spring[next].rt, phys[next].rt, Params(inertia, frame > 0));
            current = next;
            const std::vector<float> p = phys[current].Read();
            const float dx = At(p, kW, kCx, kCy, 2), dy = At(p, kW, kCx, kCy, 3);
            run.minDx = std::fmin(run.minDx, dx);
            if (run.firstSaturatedFrame < 0 && dx <= -0.0799f) run.firstSaturatedFrame = frame;
            if (frame > rampFrames) run.maxDxAfterRamp = std::fmax(run.maxDxAfterRamp, dx);
            run.maxAbsDy = std::fmax(run.maxAbsDy, std::fabs(dy));
            if (inertia == 0.0f) {
                EXPECT_EQ(dx, 0.0f) << "frame " << frame;
            }
            run.finalVx = At(p, kW, kCx, kCy, 0);
            run.finalVy = At(p, kW, kCx, kCy, 1);
        }
        // The velocity settles at 0.6 vn / (1 - 0.4 keep) with vn = v / 1.02: 0.9645 v.
        EXPECT_NEAR(run.finalVx, 0.9645f * 3.0f, 0.03f * 3.0f);
        EXPECT_NEAR(run.finalVy, 0.0f, 1e-3f);
        EXPECT_LT(run.maxAbsDy, 1e-4f);
        if (inertia > 0.0f) {
            EXPECT_NEAR(run.minDx, -0.08f, 1e-4f);
            EXPECT_GT(run.firstSaturatedFrame, 0);
            EXPECT_LE(run.firstSaturatedFrame, rampFrames);
            EXPECT_GT(run.maxDxAfterRamp, 0.01f) << "the spring does not swing back through 0";
        } else {
            EXPECT_EQ(run.minDx, 0.0f);
            EXPECT_EQ(run.maxDxAfterRamp, 0.0f);
        }
    }
    EXPECT_NO_GL_ERROR();
}

// ---- inertia pre-filter ------------------------------------------------------------------------------------

// Offsets of the nine taps: the golden-angle spiral out to 0.04, x scaled by aspYX; weight 2 at
// the centre and 1 elsewhere.
void SpiralMean(float aspYX, double& ox, double& oy) {
    ox = oy = 0.0;
    for (int k = 1; k <= 8; ++k) {
        const double a = 2.39996 * k, r = 0.04 * std::sqrt(k / 8.0);
        ox += std::cos(a) * r * aspYX;
        oy += std::sin(a) * r;
    }
    ox /= 10.0;
    oy /= 10.0;
}

TEST_F(PhysicsPasses, InertiaPrefilterAveragesNineSpiralTaps) {
    Target out(kW, kH, GL_RGBA16F);
    for (float aspYX : {1080.0f / 1920.0f, 1.0f}) {
        SCOPED_TRACE(aspYX);
        // A displacement that grows linearly away from the centre texel: the filtered value there is
        // the weighted mean of the tap offsets.
        const float uc = U(kCx), vc = (kCy + 0.5f) / kH;
        Texture phys(MakeTexture(kW, kH, Image(kW, kH, [&](int x, int y) {
                                     return Rgba{0.0f, 0.0f, U(x) - uc, (y + 0.5f) / kH - vc};
                                 })));
        DrawInertiaPrefilter(Program(shaders::inertia_prefilter), runner, phys.id, out.rt, aspYX);
        const std::vector<float> px = out.Read();
        double ox = 0.0, oy = 0.0;
        SpiralMean(aspYX, ox, oy);
        EXPECT_NEAR(At(px, kW, kCx, kCy, 0), ox, 5e-5);
        EXPECT_NEAR(At(px, kW, kCx, kCy, 1), oy, 5e-5);
        EXPECT_EQ(At(px, kW, kCx, kCy, 2), 0.0f);
        EXPECT_EQ(At(px, kW, kCx, kCy, 3), 1.0f);
    }
    // A uniform displacement passes unchanged everywhere, borders included: the weights sum to 10.
    Texture uniform(MakeSolidTexture(kW, kH, 0.7f, 0.7f, 0.03f, -0.02f));
    DrawInertiaPrefilter(Program(shaders::inertia_prefilter), runner, uniform.id, out.rt, 0.5625f);
    const std::vector<float> px = out.Read();
    int wrong = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            wrong += std::fabs(At(px, kW, x, y, 0) - 0.03f) > 1e-4f || std::fabs(At(px, kW, x, y, 1) + 0.02f) > 1e-4f;
    EXPECT_EQ(wrong, 0);
    EXPECT_NO_GL_ERROR();
}

TEST(InertiaAspect, IsHeightOverWidthWithAZeroWidthCountedAsOne) {
    EXPECT_FLOAT_EQ(quarn::InertiaAspect(1920, 1080), 0.5625f);
    EXPECT_FLOAT_EQ(quarn::InertiaAspect(1080, 1920), 1920.0f / 1080.0f);
    EXPECT_FLOAT_EQ(quarn::InertiaAspect(0, 20), 20.0f);
}

// ---- one draw with two outputs ----------------------------------------------------------------------------

// Three chained steps over a moving textured body with velocity and spring state everywhere: the
// single draw into a target pair leaves both targets exactly as the two draws do.
TEST_F(PhysicsPasses, OneDrawIntoAPairStoresWhatTwoDrawsStore) {
    Target twoSpring[2] = {{kW, kH, GL_RGBA16F}, {kW, kH, GL_RGBA16F}};
    Target twoPhys[2] = {{kW, kH, GL_RGBA16F}, {kW, kH, GL_RGBA16F}};
    Target oneSpring[2] = {{kW, kH, GL_RGBA16F}, {kW, kH, GL_RGBA16F}};
    Target onePhys[2] = {{kW, kH, GL_RGBA16F}, {kW, kH, GL_RGBA16F}};
    quarn::TargetPair pairs[2];
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(pairs[i].Create(oneSpring[i].rt, onePhys[i].rt));
    const std::vector<float> start = Image(kW, kH, [](int x, int y) {
        return Rgba{0.3f * std::sin(x * 0.4f), 0.2f * std::cos(y * 0.3f), 0.01f * std::sin(static_cast<float>(x + y)),
                    -0.02f};
    });
    for (int i = 0; i < 2; ++i)
        for (const Target* t : {&twoSpring[i], &twoPhys[i], &oneSpring[i], &onePhys[i]})
            quarn::testing::Upload(t->rt, start);
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        Texture field(MakeTexture(kW, kH, Image(kW, kH, [&](int x, int y) {
                                      const float body = std::fabs(y - kCy) < 10 ? 1.0f : 0.2f;
                                      return Rgba{body, body * 0.9f, 0.0f, RampTexel(x, 0.01f * step)[3] + 0.1f * y};
                                  })));
        const int cur = step % 2, next = 1 - cur;
        const PhysicsParams params = Params(1.5f, step > 0);
        DrawPhysics(Program(shaders::physics), runner, field.id, twoPhys[cur].rt.Texture(), twoSpring[cur].rt.Texture(),
                    twoSpring[next].rt, twoPhys[next].rt, params);
        DrawPhysics(Program(shaders::physics), runner, field.id, onePhys[cur].rt.Texture(), oneSpring[cur].rt.Texture(),
                    oneSpring[next].rt, onePhys[next].rt, params, &pairs[next]);
        EXPECT_EQ(twoSpring[next].Read(), oneSpring[next].Read());
        EXPECT_EQ(twoPhys[next].Read(), onePhys[next].Read());
    }
    // The step did something: the spring state is not what it started from.
    EXPECT_NE(oneSpring[1].Read(), start);
    for (quarn::TargetPair& pair : pairs) pair.Release();
    EXPECT_NO_GL_ERROR();
}

TEST_F(PhysicsPasses, APairRefusesMissingOrMismatchedTargets) {
    Target a(kW, kH, GL_RGBA16F), b(kW, kH, GL_RGBA16F), small(kW / 2, kH, GL_RGBA16F);
    quarn::RenderTarget missing;
    quarn::TargetPair pair;
    EXPECT_FALSE(pair.Create(a.rt, missing));
    EXPECT_FALSE(pair.Create(a.rt, small.rt));
    EXPECT_FALSE(pair.Exists());
    ASSERT_TRUE(pair.Create(a.rt, b.rt));
    EXPECT_EQ(pair.Width(), kW);
    pair.Release();
    EXPECT_FALSE(pair.Exists());
    EXPECT_NO_GL_ERROR();
}

}  // namespace
