// The debris simulation with its real program on the debris component: pieces written by hand into
// the state textures and read back after a step, against the drag, floor, wall and ageing formulas
// worked out here in double; the birth of pieces on a made-up outline.
#include <algorithm>
#include <cmath>
#include <vector>

#include "DebrisTestUtil.h"
#include "PassFixtures.h"
#include "ffgl/Program.h"
#include "framework/passes/Debris.h"
#include "framework/passes/DebrisMaterials.h"

namespace {

using quarn::Debris;
using quarn::DebrisStepInputs;
using quarn::kDebrisMaterials;
using quarn::kDebrisPieces;
using quarn::testing::DebrisState;
using quarn::testing::MakeSolidTexture;
using quarn::testing::PassSuite;
using quarn::testing::Piece;
using quarn::testing::ReadFront;
using quarn::testing::Texture;
using quarn::testing::WriteFront;

constexpr int kSolid = 1, kGasFire = 5, kLight = 6, kSandDust = 8;
constexpr double kDt = 1.0 / 60.0;
// The capture target: 64 x 36, aspect 1.7778.
constexpr int kCaptureW = 64, kCaptureH = 36;

class DebrisSimulation : public PassSuite {
protected:
    void SetUp() override {
        PassSuite::SetUp();
        ASSERT_TRUE(debris.Prepare(runner, kCaptureW, kCaptureH));
        FillCapture(0.0f);
    }
    void TearDown() override {
        debris.Release();
        PassSuite::TearDown();
    }

    // The capture target as the main pass would leave it: a uniform colour of alpha `a`.
    void FillCapture(float a) {
        glBindFramebuffer(GL_FRAMEBUFFER, debris.Capture()->Framebuffer());
        glClearColor(0.5f * a, 0.5f * a, 0.5f * a, a);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(0, 0, 0, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    // One step reading the mask field `field` and the physics field `phys`; returns the new state.
    DebrisState Step(const DebrisStepInputs& base, GLuint field, GLuint phys) {
        DebrisStepInputs in = base;
        in.fieldTex = in.motionTex = field;
        in.physTex = phys;
        debris.Simulate(runner, in);
        debris.Flip();
        return ReadFront(debris);
    }
    // A step with field and physics textures of uniform value.
    DebrisState Step(const DebrisStepInputs& base, const float field[4], const float phys[2]) {
        Texture f(MakeSolidTexture(8, 8, field[0], field[1], field[2], field[3]));
        Texture p(MakeSolidTexture(8, 8, phys[0], phys[1], 0.0f, 0.0f));
        return Step(base, f.id, p.id);
    }
    // A step with nobody in the picture.
    DebrisState Step(const DebrisStepInputs& in) {
        const float field[4] = {0, 0, 0, 0}, phys[2] = {0, 0};
        return Step(in, field, phys);
    }

    static DebrisStepInputs Inputs(int row, float collide = 1.0f, float ground = 1.0f) {
        DebrisStepInputs in;
        in.dt = static_cast<float>(kDt);
        in.amount = 1.0f;
        in.row = row;
        in.collide = collide;
        in.ground = ground;
        return in;
    }

    Debris debris;
};

// The exact linear-drag step of a free piece, in double.
struct Free {
    double tau, k, vx, vy, px, py;
};
Free DragStep(const Piece& p, int row) {
    const auto& m = kDebrisMaterials[row];
    const double mid = 0.5 * (double(m.mSizeMin) + m.mSizeMax);
    const double tau = m.mTau * std::clamp(p.size / mid, 0.35, 2.8);
    const double k = std::exp(-kDt / tau);
    const double gvy = -double(p.grav) * tau;
    Free f{tau, k, 0, 0, 0, 0};
    f.vx = p.vx * k;
    f.vy = gvy + (p.vy - gvy) * k;
    f.px = p.px + p.vx * tau * (1 - k);
    f.py = p.py + gvy * kDt + (p.vy - gvy) * tau * (1 - k);
    return f;
}

Piece Flying(float px, float py, float vx, float vy, float size) {
    Piece p;
    p.px = px, p.py = py, p.vx = vx, p.vy = vy;
    p.life = 1.0f, p.grav = 4.9f, p.ang = 0.3f, p.spin = 2.0f;
    p.size = size, p.sd = 3.0f, p.lifeS = 1.2f;
    p.z = 0.5f, p.vz = 0.3f, p.tilt = 0.2f, p.tspd = 1.0f;
    return p;
}

TEST_F(DebrisSimulation, FreePieceFollowsTheExactDragStep) {
    // Middle size (tau = mTau), twice it, and far above the 2.8 cap of the drag scale.
    const Piece pieces[] = {Flying(0.4f, 0.6f, 0.1f, 0.2f, 0.021f), Flying(0.6f, 0.8f, -0.3f, 1.5f, 0.042f),
                            Flying(0.2f, 0.5f, 0.5f, -0.4f, 0.3f)};
    WriteFront(debris, {{5, pieces[0]}, {40, pieces[1]}, {95, pieces[2]}});
    const int misses = ffgl::MissingUniformCount();
    const DebrisState s = Step(Inputs(kSolid));
    EXPECT_EQ(ffgl::MissingUniformCount(), misses) << "every uniform the step sets is in the program";
    const int index[] = {5, 40, 95};
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        const Piece& p = pieces[n];
        const Free f = DragStep(p, kSolid);
        const Piece got = s.At(index[n]);
        EXPECT_NEAR(got.px, f.px, 1e-4);
        EXPECT_NEAR(got.py, f.py, 1e-4);
        EXPECT_NEAR(got.vx, f.vx, 1e-4);
        EXPECT_NEAR(got.vy, f.vy, 1e-4);
        EXPECT_NEAR(got.life, 1.0 - kDt / (2.2 * 1.2), 1e-6);
        EXPECT_FLOAT_EQ(got.grav, 4.9f);
        EXPECT_NEAR(got.ang, 0.3 + 2.0 * kDt, 1e-6);
        EXPECT_NEAR(got.spin, 2.0 * std::exp(-kDt / 1.5), 1e-6);
        EXPECT_FLOAT_EQ(got.size, p.size);
        EXPECT_FLOAT_EQ(got.sd, 3.0f);
        EXPECT_EQ(got.spawned, 0.0f);
        EXPECT_FLOAT_EQ(got.lifeS, 1.2f);
        EXPECT_NEAR(got.vz, 0.3 * f.k, 1e-6);
        EXPECT_NEAR(got.z, 0.5 + 0.3 * f.k * kDt, 1e-6);
        EXPECT_NEAR(got.tilt, 0.2 + kDt, 1e-6);
        EXPECT_NEAR(got.tspd, std::exp(-kDt / 2.0), 1e-6);
    }
    // Nobody in the picture: the dead stay dead.
    EXPECT_EQ(s.Live(), 3);
    EXPECT_EQ(debris.Seed(), 1.0f * 0.61803f + 1.0f);
    EXPECT_FLOAT_EQ(debris.PTime(), static_cast<float>(kDt));
    EXPECT_NO_GL_ERROR();
}

TEST_F(DebrisSimulation, StoredLifeFactorAtOrBelowATenthCountsAsOne) {
    Piece a = Flying(0.5f, 0.5f, 0, 0, 0.021f), b = a;
    a.lifeS = 0.1f;
    b.lifeS = 0.0f;
    WriteFront(debris, {{0, a}, {1, b}});
    const DebrisState s = Step(Inputs(kSolid));
    for (int i : {0, 1}) {
        EXPECT_NEAR(s.At(i).life, 1.0 - kDt / 2.2, 1e-6);
        EXPECT_EQ(s.At(i).lifeS, 1.0f);
    }
}

// A step that overflows, or a state that already holds NaN, kills the piece instead of keeping a value that is not
// finite: NaN fails every culling test, and the drawing passes could make anything of it.
TEST_F(DebrisSimulation, APieceWhoseStepIsNotFiniteDies) {
    Piece fall = Flying(0.5f, 0.5f, 0, 3.4e38f, 0.021f), turn = Flying(0.5f, 0.5f, 0, 0, 0.021f);
    fall.grav = 3.4e38f;  // the drag step's (vOld - gv) overflows
    turn.ang = turn.spin = 3.4e38f;
    Piece lost = Flying(std::nanf(""), 0.5f, 0, 0, 0.021f), healthy = Flying(0.5f, 0.5f, 0, 0, 0.021f);
    WriteFront(debris, {{0, fall}, {1, turn}, {2, lost}, {3, healthy}});
    const DebrisState s = Step(Inputs(kSolid));
    for (int i : {0, 1, 2}) {
        SCOPED_TRACE(i);
        const std::array<float, 4> stages[] = {s.At(i).Stage(0), s.At(i).Stage(1), s.At(i).Stage(2), s.At(i).Stage(3)};
        for (const auto& stage : stages)
            for (float v : stage) EXPECT_TRUE(std::isfinite(v)) << v;
        EXPECT_EQ(s.At(i).life, 0.0f);
    }
    EXPECT_NEAR(s.At(3).life, 1.0 - kDt / (2.2 * 1.2), 1e-6);
}

TEST_F(DebrisSimulation, FloorBounceWithRestitutionThenSettlesFlat) {
    const auto& solid = kDebrisMaterials[kSolid];
    // size 0.02: floor at 0.03 + 0.01.
    Piece p = Flying(0.5f, 0.0405f, 0.3f, -1.0f, 0.02f);
    p.tilt = 2.8f;
    p.tspd = 0.0f;
    p.spin = 1.0f;
    p.lifeS = 1.4f;
    WriteFront(debris, {{7, p}});
    const DebrisState s = Step(Inputs(kSolid));
    const Free f = DragStep(p, kSolid);
    ASSERT_LT(f.py, 0.04) << "the step takes the piece below the floor";
    const Piece got = s.At(7);
    EXPECT_FLOAT_EQ(got.py, 0.04f);
    EXPECT_NEAR(got.vy, -f.vy * solid.mRest, 1e-4);
    EXPECT_NEAR(got.vx, f.vx * (1 - solid.mFric * 0.7) * std::exp(-kDt * 6 * solid.mFric), 1e-4);
    EXPECT_NEAR(got.spin, 1.0 * 0.4 * std::exp(-kDt / 1.5), 1e-6);
    EXPECT_NEAR(got.ang, 0.3 + 0.4 * kDt, 1e-6);
    EXPECT_NEAR(got.tilt, 2.8 + (3.14159 - 2.8) * 0.25, 1e-5);

    // Each later landing is slower; below 0.06 uv/s it stops, and the piece lies flat.
    DebrisState last = s;
    for (int frame = 0; frame < 90; ++frame) last = Step(Inputs(kSolid));
    const Piece rest = last.At(7);
    EXPECT_GT(rest.life, 0.0f);
    EXPECT_FLOAT_EQ(rest.py, 0.04f);
    EXPECT_EQ(rest.vy, 0.0f);
    EXPECT_NEAR(rest.tilt, 3.14159, 1e-4);
    EXPECT_LT(std::fabs(rest.vx), 1e-3f);
}

// Collide scales the body, floor and walls together; Ground below 0.5 removes only the floor.
TEST_F(DebrisSimulation, CollideAndGroundSwitchFloorAndWalls) {
    const struct {
        float collide, ground;
        bool floor, walls;
    } cases[] = {
        {1.0f, 1.0f, true, true}, {1.0f, 0.6f, true, true}, {1.0f, 0.4f, false, true}, {0.0f, 1.0f, false, false}};
    const float rest = kDebrisMaterials[kSolid].mRest;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "collide " << c.collide << " ground " << c.ground);
        const Piece falling = Flying(0.5f, 0.045f, 0.0f, -1.0f, 0.02f);
        const Piece left = Flying(0.01f, 0.7f, -2.0f, 0.0f, 0.021f);
        const Piece right = Flying(0.99f, 0.7f, 2.0f, 0.0f, 0.021f);
        WriteFront(debris, {{0, falling}, {1, left}, {2, right}});
        const DebrisState s = Step(Inputs(kSolid, c.collide, c.ground));
        const Free fl = DragStep(left, kSolid), fr = DragStep(right, kSolid), ff = DragStep(falling, kSolid);
        if (c.floor) {
            EXPECT_FLOAT_EQ(s.At(0).py, 0.04f);
        } else {
            EXPECT_NEAR(s.At(0).py, ff.py, 1e-4);
        }
        if (c.walls) {
            EXPECT_EQ(s.At(1).px, 0.0f);
            EXPECT_NEAR(s.At(1).vx, -fl.vx * rest, 1e-4);
            EXPECT_EQ(s.At(2).px, 1.0f);
            EXPECT_NEAR(s.At(2).vx, -fr.vx * rest, 1e-4);
        } else {
            EXPECT_NEAR(s.At(1).px, fl.px, 1e-4);
            EXPECT_NEAR(s.At(2).px, fr.px, 1e-4);
        }
        if (c.floor) continue;
        // Without a floor the piece falls out of the frame and dies the frame it passes y = -0.2.
        DebrisState last = s;
        int frames = 0;
        while (last.At(0).life > 0.0f && frames < 120) {
            const Piece before = last.At(0);
            last = Step(Inputs(kSolid, c.collide, c.ground));
            ++frames;
            const Piece now = last.At(0);
            if (now.life > 0.0f) {
                EXPECT_GE(now.py, -0.2f);
            } else {
                EXPECT_LT(now.py, -0.2f) << "died at " << now.py;
                EXPECT_GE(before.py, -0.2f);
            }
        }
        EXPECT_EQ(last.At(0).life, 0.0f);
    }
}

TEST_F(DebrisSimulation, GasFireRisesAndNeverMeetsTheFloor) {
    Piece p = Flying(0.5f, 0.02f, 0.0f, 0.0f, 0.03f);
    p.grav = -0.9f;
    WriteFront(debris, {{3, p}});
    DebrisStepInputs in = Inputs(kGasFire);
    in.amount = 0.0f;  // keeps the turbulence the only random part of the step
    const DebrisState s = Step(in);
    const Free f = DragStep(p, kGasFire);
    // Turbulence: mTurb 0.25 x sqrt(dt) x 4 x (h - 0.5) reaches 0.065 uv/s; over one step its effect
    // on the position is nil (the position uses the velocity before it).
    EXPECT_NEAR(s.At(3).py, f.py, 1e-4);
    EXPECT_GT(s.At(3).py, 0.02f);
    // Terminal rise 0.9 x tau (0.415 s) = 0.37 uv/s, reached in about a second; the turbulence only
    // wobbles around it. After 1.5 s the piece is near 0.42.
    DebrisState last = s;
    for (int frame = 0; frame < 90; ++frame) last = Step(in);
    EXPECT_GT(last.At(3).py, 0.25f);
    EXPECT_GT(last.At(3).life, 0.0f);
}

TEST_F(DebrisSimulation, LightIgnoresCollideAndGround) {
    Piece low = Flying(0.5f, 0.02f, -0.1f, -0.5f, 0.01f);
    low.grav = 0.1f;
    Piece wall = Flying(0.005f, 0.5f, -1.0f, 0.0f, 0.01f);
    wall.grav = 0.1f;
    DebrisState results[2];
    const float controls[2][2] = {{1.0f, 1.0f}, {0.0f, 0.0f}};
    for (int n = 0; n < 2; ++n) {
        WriteFront(debris, {{0, low}, {1, wall}});
        DebrisStepInputs in = Inputs(kLight, controls[n][0], controls[n][1]);
        in.amount = 0.0f;
        results[n] = Step(in);
    }
    EXPECT_LT(results[0].At(0).py, 0.02f) << "no floor";
    EXPECT_LT(results[0].At(1).px, 0.0f) << "no wall";
    // The turbulence of the two steps differs only through the seed; compare the deterministic part.
    EXPECT_NEAR(results[0].At(0).py, results[1].At(0).py, 1e-6);
    EXPECT_NEAR(results[0].At(1).py, results[1].At(1).py, 1e-6);
}

// Inside the body, whose large blur rises to the right (b = u): the outward normal is -x. A piece moving
// right at 0.3 uv/s bounces back with r = mRest x mCollide, keeps (1 - fr) of its tangential (falling)
// velocity, spins from it, and is pushed out by pen = 0.004 (small blur 0.5) x mCollide.
TEST_F(DebrisSimulation, BodyBouncesPiecesBackOutAlongTheOutlineNormal) {
    constexpr int fw = 64;
    std::vector<float> ramp;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < fw; ++x) ramp.insert(ramp.end(), {1.0f, 0.5f, (x + 0.5f) / fw, 0.5f});
    Texture field(quarn::testing::MakeTexture(fw, 4, ramp));
    Texture still(MakeSolidTexture(8, 8, 0.0f, 0.0f, 0.0f, 0.0f));
    const double aspect = static_cast<double>(kCaptureW) / kCaptureH;
    const auto& solid = kDebrisMaterials[kSolid];
    for (float collide : {1.0f, 0.5f}) {
        SCOPED_TRACE(collide);
        Piece p = Flying(0.5f, 0.5f, 0.3f, 0.0f, 0.021f);
        p.life = 0.5f;  // age 1.1 s
        p.z = 0.0f, p.vz = 0.0f, p.spin = 0.0f, p.tspd = 0.0f;
        Piece deep = p, young = p;
        deep.z = 0.3f;       // in front of the body
        young.life = 0.97f;  // 0.066 s old
        WriteFront(debris, {{0, p}, {1, deep}, {2, young}});
        const DebrisState s = Step(Inputs(kSolid, collide), field.id, still.id);
        const Free f = DragStep(p, kSolid);
        const double c = collide, r = solid.mRest * c, fr = solid.mFric * c;
        const double vn = -f.vx * aspect;  // vr . n with n = (-1, 0)
        const Piece got = s.At(0);
        EXPECT_NEAR(got.vx, -r * vn * -1.0 / aspect, 1e-4);
        EXPECT_NEAR(got.vy, f.vy * (1 - fr), 1e-4);
        EXPECT_NEAR(got.px, f.px - 0.004 * c / aspect, 1e-5);
        EXPECT_NEAR(got.py, f.py, 1e-5);
        const double spin = -f.vy * -1.0 * 40 * fr;  // (vt.x n.y - vt.y n.x) x 40 x fr
        EXPECT_NEAR(got.spin, spin * std::exp(-kDt / 1.5), 1e-3);
        EXPECT_NEAR(got.tspd, std::fabs(vn) * 6 * fr * std::exp(-kDt / 2), 1e-4);
        // Pieces off the body's depth, or younger than 0.08 s, fly through.
        for (int i : {1, 2}) {
            EXPECT_NEAR(s.At(i).vx, f.vx, 1e-4);
            EXPECT_NEAR(s.At(i).px, f.px, 1e-5);
        }
    }
}

// ---- births ---------------------------------------------------------------------------------------------

float Fract(float x) {
    return x - std::floor(x);
}
float H21(float a, float b) {
    float px = Fract(a * 123.34f), py = Fract(b * 456.21f);
    const float d = px * (px + 45.32f) + py * (py + 45.32f);
    px += d;
    py += d;
    return Fract(px * py);
}

// Everywhere on the outline (large blur 0.5), moving fast, drawn solid: every candidate passes.
TEST_F(DebrisSimulation, SpawnChanceIsCappedAtNinetyFivePercent) {
    FillCapture(1.0f);
    const float field[4] = {1.0f, 1.0f, 0.5f, 0.5f}, phys[2] = {0.3f, 0.0f};
    const DebrisState s = Step(Inputs(kSandDust), field, phys);  // amount 1 x 0.6 x mSpawn 3 = 1.8
    const float seed = debris.Seed();
    int expectedDead = 0, checked = 0, wrong = 0;
    for (int i = 0; i < kDebrisPieces; ++i) {
        const float h = H21(static_cast<float>(i), seed);
        if (std::fabs(h - 0.95f) < 0.01f) continue;  // too close to call across float rounding
        ++checked;
        expectedDead += h >= 0.95f;
        const bool born = s.At(i).spawned == 1.0f;
        wrong += born != (h < 0.95f);
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(checked, 80);
    EXPECT_GT(expectedDead, 0) << "the seed gives no piece above the cap; the test shows nothing";
}

TEST_F(DebrisSimulation, NewbornsStartFromTheOutlineWithTheirMaterialsLaunch) {
    FillCapture(1.0f);
    const float field[4] = {1.0f, 1.0f, 0.5f, 0.5f}, phys[2] = {0.3f, 0.0f};
    for (int row : {kSolid, kGasFire, kLight}) {
        SCOPED_TRACE(row);
        const auto& m = kDebrisMaterials[row];
        WriteFront(debris, {});
        const DebrisState s = Step(Inputs(row), field, phys);
        const float seed = debris.Seed();
        int born = 0;
        for (int i = 0; i < kDebrisPieces; ++i) {
            const Piece p = s.At(i);
            if (p.spawned != 1.0f) {
                EXPECT_EQ(p.life, 0.0f);
                continue;
            }
            ++born;
            const float fi = static_cast<float>(i);
            // Candidate 0 passes everywhere.
            EXPECT_NEAR(p.px, H21(fi * 1.37f, seed * 1.1f), 2e-3f);
            EXPECT_NEAR(p.py, H21(fi, seed * 1.7f + 3.0f), 2e-3f);
            EXPECT_EQ(p.life, 1.0f);
            EXPECT_EQ(p.z, 0.0f);
            EXPECT_EQ(p.ang, 0.0f);
            EXPECT_EQ(p.tilt, 0.0f);
            EXPECT_GE(p.size, m.mSizeMin * 0.4f - 1e-7f);
            EXPECT_LE(p.size, m.mSizeMax * 2.0f + 1e-7f);
            EXPECT_GE(p.lifeS, 0.6f);
            EXPECT_LE(p.lifeS, 1.4f);
            EXPECT_GE(p.sd, 0.0f);
            EXPECT_LT(p.sd, 97.0f);
            if (m.mG >= 0.0f && m.mG < 0.5f) {
                EXPECT_GE(p.grav, 0.02f - 1e-6f);
                EXPECT_LE(p.grav, 0.14f + 1e-6f);
            } else {
                EXPECT_GE(p.grav * m.mG, m.mG * m.mG * 0.8f - 1e-5f);  // same sign as mG, |grav| 0.8 .. 1.2 |mG|
                EXPECT_LE(p.grav * m.mG, m.mG * m.mG * 1.2f + 1e-5f);
            }
        }
        EXPECT_GT(born, 60);
        // Born pieces move on the next frame and are no longer newborn.
        const DebrisState next = Step(Inputs(row), field, phys);
        for (int i = 0; i < kDebrisPieces; ++i) {
            if (s.At(i).spawned != 1.0f) continue;
            EXPECT_EQ(next.At(i).spawned, 0.0f);
            EXPECT_LT(next.At(i).life, 1.0f);
        }
    }
}

// A still body, an effect that drew nothing solid, or a place away from the outline: no birth.
TEST_F(DebrisSimulation, NoBirthWithoutMotionOutlineOrPicture) {
    const struct {
        const char* what;
        float captureAlpha;
        float field[4];
        float phys[2];
    } cases[] = {
        {"still body", 1.0f, {1.0f, 1.0f, 0.5f, 0.5f}, {0.0f, 0.0f}},
        {"slow body", 1.0f, {1.0f, 1.0f, 0.5f, 0.5f}, {0.05f, 0.0f}},
        {"transparent effect", 0.55f, {1.0f, 1.0f, 0.5f, 0.5f}, {0.3f, 0.0f}},
        {"inside the body", 1.0f, {1.0f, 1.0f, 0.9f, 0.5f}, {0.3f, 0.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FillCapture(c.captureAlpha);
        WriteFront(debris, {});
        for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(Step(Inputs(kSolid), c.field, c.phys).Live(), 0);
    }
}

}  // namespace
