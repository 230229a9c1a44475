// Debris inside an effect instance, driven frame by frame as the host drives it: when it runs and
// when the frame is exactly the frame without it, births on a walking figure, "Auto", freezing,
// render-scale changes, GL de-initialisation, a debris program that does not compile and control
// values far outside their ranges.
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "DebrisTestUtil.h"
#include "GLCallHooks.h"
#include "PassAccess.h"
#include "PassFixtures.h"
#include "PluginHarness.h"
#include "effects/ascii/IMAG_ASCII.h"
#include "gl/Program.h"

namespace {

using quarn::Debris;
using quarn::kDebrisPieces;
using quarn::PassAccess;
using quarn::RenderTarget;
using quarn::testing::DebrisState;
using quarn::testing::GLDebugListener;
using quarn::testing::GLTest;
using quarn::testing::MakeTexture;
using quarn::testing::PluginHarness;
using quarn::testing::ReadFront;
using quarn::testing::ReadPixels;
using quarn::testing::Texture;

// At half render scale this frame is 32 x 18. Width over height is 16:9, which the disc and the
// blur lookups below have to allow for.
constexpr int kW = 64, kH = 36;
constexpr double kFps = 30.0;

// Material option values: 0 "None", 1 "Auto", 3 "Solid", 11 "Digital"; Render_Scale 1 "Full", 3 "50%".
constexpr float kNone = 0.0f, kAuto = 1.0f, kSolid = 3.0f, kDigital = 11.0f;

// A grey disc of radius 0.3 frame heights with a soft edge, over transparent black, centred at
// (cx, 0.5) in uv; premultiplied.
GLuint Disc(float cx) {
    // One RGBA float texel per pixel, row by row from y = 0, so the texel (x, y) starts at (y * kW
    // + x) * 4.
    std::vector<float> px(static_cast<size_t>(kW) * kH * 4);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // The distance is taken from the pixel centre. The x part is scaled by kW / kH, so
            // both parts are in frame heights and the disc comes out round instead of stretched to
            // 16:9.
            const float dx = ((x + 0.5f) / kW - cx) * kW / kH, dy = (y + 0.5f) / kH - 0.5f;
            // Alpha is 0.5 at radius 0.3 and ramps over 0.05: at 0.275 it is 0.025 / 0.05 + 0.5 =
            // 1, at 0.325 it is 0.
            const float a = std::clamp((0.3f - std::sqrt(dx * dx + dy * dy)) / 0.05f + 0.5f, 0.0f, 1.0f);
            float* p = &px[(static_cast<size_t>(y) * kW + x) * 4];
            p[0] = p[1] = p[2] = 0.6f * a;
            p[3] = a;
        }
    return MakeTexture(kW, kH, px);
}

// The tests share one order of calls: Configure, then Init, then Walk with a rising frame number,
// then a look at the pieces through Of and ReadFront. The frame number sets both the figure's
// place and the host time, so two instances walked through the same numbers get the same input.
class DebrisInAnEffect : public GLTest {
protected:
    // An instance that returns its input (Mix 0) with the person scope, so the figure's outline is
    // the mask's and the captured picture is solid on the figure.
    static void Configure(PluginHarness<IMAG_ASCII>& plugin, float material, float amount, float scale = 1.0f) {
        plugin.Set("Mix", 0.0f);
        plugin.Set("Scope", 1.0f);
        plugin.Set("Material", material);
        plugin.Set("Debris", amount);
        plugin.Set("Render_Scale", scale);
    }

    // Frame n of a figure walking right at 0.6 uv/s (or standing at 0.4 when `still`).
    static ffgl::FFResult Walk(PluginHarness<IMAG_ASCII>& plugin, int n, bool still = false) {
        // The centre moves 0.02 uv a frame, 0.6 uv/s at 30 fps: frame 0 is at 0.25, frame 13 at
        // 0.51, frame 29 at 0.83. The texture is a local, so it stays in scope until Frame has
        // returned.
        Texture input(Disc(still ? 0.4f : 0.25f + 0.02f * static_cast<float>(n)));
        return plugin.Frame(input.id, n / kFps);
    }

    // This is the effect's own component, not a snapshot: a reference taken once shows the results
    // of later frames, and must not outlive the harness.
    static const Debris& Of(const PluginHarness<IMAG_ASCII>& plugin) { return PassAccess::DebrisOf(plugin.effect); }
};

// ---- when debris runs ------------------------------------------------------------------------------------

struct PathCase {
    const char* what;
    float material, amount;
    // Whether debris is expected to run, which the test reads from its capture target and its
    // state textures being there.
    bool active;
};

// The last case does run debris, but a figure that stands still gives birth to nothing, so even
// that picture must equal the reference float for float.
TEST_F(DebrisInAnEffect, FrameWithoutDebrisOrWithoutPiecesIsTheFrameWithoutDebris) {
    const PathCase cases[] = {{"None", kNone, 1.0f, false},
                              {"amount 0.001", kSolid, 0.001f, false},
                              {"Solid, still figure", kSolid, 1.0f, true}};
    // These are option values, not factors: 1 is "Full" and 3 is "50%". Each scale gets its own
    // reference.
    for (float scale : {1.0f, 3.0f}) {
        PluginHarness<IMAG_ASCII> reference(kW, kH);
        Configure(reference, kNone, 0.0f, scale);
        ASSERT_TRUE(reference.Init());
        for (int n = 0; n < 3; ++n) ASSERT_EQ(Walk(reference, n, true), ffgl::FF_SUCCESS);
        const std::vector<float> want = reference.Read();
        for (const PathCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << ", Render_Scale " << scale);
            PluginHarness<IMAG_ASCII> plugin(kW, kH);
            Configure(plugin, c.material, c.amount, scale);
            ASSERT_TRUE(plugin.Init());
            for (int n = 0; n < 3; ++n) ASSERT_EQ(Walk(plugin, n, true), ffgl::FF_SUCCESS);
            EXPECT_EQ(plugin.Read(), want);
            const Debris& debris = Of(plugin);
            EXPECT_EQ(debris.Capture() != nullptr, c.active);
            EXPECT_EQ(debris.FrontState(0).Exists(), c.active);
            // At 50% the effect has its own scaled target only while debris is off. With debris
            // on, the capture is already the reduced size and that target must not exist.
            EXPECT_EQ(plugin.effect.Scaled().Target() != nullptr, !c.active && scale != 1.0f);
            if (!c.active) continue;
            // The capture target is the render size; a still figure sheds nothing.
            const int side = scale == 1.0f ? 1 : 2;
            // At 50% this gives 32 x 18. The minimum height of 16 does not take hold at this frame
            // size.
            EXPECT_EQ(debris.Capture()->Width(), kW / side);
            EXPECT_EQ(debris.Capture()->Height(), std::max(16, kH / side));
            EXPECT_EQ(ReadFront(debris).Live(), 0);
            // The counter goes up once for each frame debris runs, births or not, so three frames
            // give 3.
            EXPECT_EQ(debris.Counter(), 3);
        }
    }
    EXPECT_NO_GL_ERROR();
}

// ---- births on a walking figure --------------------------------------------------------------------------

// Large blur of the mask field at uv, bilinear as the shader reads it.
float LargeBlurAt(const std::vector<float>& field, int w, int h, float u, float v) {
    // Texel centres lie at half steps, hence the - 0.5: with w = 64, u = 0.5 gives 31.5, halfway
    // between texels 31 and 32. The clamp repeats the edge texel for a position on or beyond the
    // border.
    const float tx = std::clamp(u * w - 0.5f, 0.0f, w - 1.0f), ty = std::clamp(v * h - 0.5f, 0.0f, h - 1.0f);
    const int x0 = static_cast<int>(tx), y0 = static_cast<int>(ty);
    const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
    const float fx = tx - x0, fy = ty - y0;
    // The large blur is the third of the four channels, hence the + 2.
    auto b = [&](int x, int y) { return field[(static_cast<size_t>(y) * w + x) * 4 + 2]; };
    return (b(x0, y0) * (1 - fx) + b(x1, y0) * fx) * (1 - fy) + (b(x0, y1) * (1 - fx) + b(x1, y1) * fx) * fy;
}

// The mask moves with the figure, so a birth is checked against the field of the very frame in
// which its spawned flag is 1.
TEST_F(DebrisInAnEffect, WalkingFigureShedsPiecesFromItsOutline) {
    PluginHarness<IMAG_ASCII> plugin(kW, kH);
    Configure(plugin, kSolid, 1.0f);
    ASSERT_TRUE(plugin.Init());
    DebrisState previous = {};
    int births = 0;
    for (int n = 0; n < 14; ++n) {
        ASSERT_EQ(Walk(plugin, n), ffgl::FF_SUCCESS);
        const DebrisState s = ReadFront(Of(plugin));
        const RenderTarget& mask = plugin.effect.Fields().MaskField();
        const std::vector<float> field = ReadPixels(mask.Framebuffer(), mask.Width(), mask.Height());
        for (int i = 0; i < kDebrisPieces; ++i) {
            const quarn::testing::Piece p = s.At(i);
            if (p.spawned == 1.0f) {
                ++births;
                EXPECT_EQ(p.life, 1.0f);
                // Born near the outline: the large blur there is 0.5 +- 0.325.
                EXPECT_LE(std::fabs(LargeBlurAt(field, mask.Width(), mask.Height(), p.px, p.py) - 0.5f), 0.33f)
                    << "piece " << i << " at " << p.px << ", " << p.py;
            } else if (n > 0 && previous.state[0].size() && previous.At(i).spawned == 1.0f) {
                // A slot that is born again in the very next frame takes the branch above and
                // counts as another birth, so only pieces that went on living are compared here.
                EXPECT_LT(p.life, 1.0f) << "a newborn ages from the next frame on";
            }
        }
        previous = s;
    }
    // Without this the checks in the loop could pass by never meeting a birth.
    EXPECT_GT(births, 0);
    EXPECT_NO_GL_ERROR();
}

// Both instances get the same frames, so any difference in their states could come only from the
// material choice.
TEST_F(DebrisInAnEffect, AutoIsTheEffectsOwnMaterialBitForBit) {
    PluginHarness<IMAG_ASCII> automatic(kW, kH), digital(kW, kH);
    Configure(automatic, kAuto, 1.0f);
    Configure(digital, kDigital, 1.0f);
    ASSERT_TRUE(automatic.Init());
    ASSERT_TRUE(digital.Init());
    // The material index is two below the option value, 11 - 2 = 9, since options 0 and 1 are
    // "None" and "Auto".
    EXPECT_EQ(automatic.effect.AutoMaterial(), 9);
    for (int n = 0; n < 12; ++n) {
        ASSERT_EQ(Walk(automatic, n), ffgl::FF_SUCCESS);
        ASSERT_EQ(Walk(digital, n), ffgl::FF_SUCCESS);
    }
    const DebrisState a = ReadFront(Of(automatic)), d = ReadFront(Of(digital));
    // Two empty states would also be equal, so live pieces are required first.
    EXPECT_GT(a.Live(), 0);
    EXPECT_TRUE(a == d);
}

// The steady debris frame makes no GL object and builds no program; the pool lease is kept.
TEST_F(DebrisInAnEffect, SteadyDebrisFramesCreateNoGLObjects) {
    PluginHarness<IMAG_ASCII> plugin(kW, kH);
    Configure(plugin, kSolid, 1.0f, 3.0f);
    ASSERT_TRUE(plugin.Init());
    int n = 0;
    // The state has a front and a back side that flip each debris frame. After two frames both
    // have been used, and the counts taken next are a settled baseline.
    for (; n < 2; ++n) ASSERT_EQ(Walk(plugin, n), ffgl::FF_SUCCESS);
    const int targets = quarn::RenderTargetCreateCount(), builds = ffgl::ProgramBuildCount();
    const quarn::SharedTarget* capture = Of(plugin).CaptureHolder();
    for (; n < 5; ++n) ASSERT_EQ(Walk(plugin, n), ffgl::FF_SUCCESS);
    EXPECT_EQ(quarn::RenderTargetCreateCount(), targets);
    EXPECT_EQ(ffgl::ProgramBuildCount(), builds);
    EXPECT_EQ(Of(plugin).CaptureHolder(), capture);
    // This instance is the one holder of the pooled target. A higher count would mean that a frame
    // took the lease again without giving it back.
    EXPECT_EQ(capture->refCount, 1);

    // The host's state is read once per call: with the debris units 0-7 and the main pass's units 13, 14 and 15,
    // eleven units have their host binding read; the input check asks three times (see the steady-frame bound).
    std::vector<int> perFrame;
    {
        quarn::testing::GLCallHooks hooks;
        for (; n < 8; ++n) {
            // Walk is not used here because it also makes the input texture. Making it before the
            // count is read keeps its GL calls out of the frame's figure.
            Texture input(Disc(0.25f + 0.02f * static_cast<float>(n)));
            const int before = hooks.Queries();
            ASSERT_EQ(plugin.Frame(input.id, n / kFps), ffgl::FF_SUCCESS);
            perFrame.push_back(hooks.Queries() - before);
        }
    }
    for (int q : perFrame) EXPECT_EQ(q, perFrame[0]) << "every steady debris frame asks the same";
    // The bound is 36, of which 2 * 11 = 22 belongs to the eleven units. It is an upper limit, so
    // asking less also passes.
    EXPECT_LE(perFrame[0], 6 + 4 + 2 * 11 + 3 + 1);
}

TEST_F(DebrisInAnEffect, EveryDebrisObjectIsGoneAfterTheInstance) {
    // The pool outlives a single instance and may already hold targets, so its size is compared
    // with this earlier one and not with zero.
    const int pool = quarn::SharedTargetPoolSize();
    // The hooks are set before the instance exists, so they see its objects made as well as
    // deleted. The input textures of Walk are counted too.
    quarn::testing::GLCallHooks hooks;
    {
        PluginHarness<IMAG_ASCII> plugin(kW, kH);
        Configure(plugin, kSolid, 1.0f, 3.0f);
        ASSERT_TRUE(plugin.Init());
        for (int n = 0; n < 3; ++n) ASSERT_EQ(Walk(plugin, n), ffgl::FF_SUCCESS);
        // Shows that debris really made its objects; otherwise the check for leftovers would prove
        // nothing.
        ASSERT_TRUE(Of(plugin).FrontState(0).Exists());
    }
    EXPECT_EQ(hooks.Live(), (std::map<std::string, size_t>{})) << "objects left behind";
    EXPECT_EQ(quarn::SharedTargetPoolSize(), pool);
}

// ---- values a host may send ------------------------------------------------------------------------------

bool AllFinite(const std::vector<float>& values) {
    // An empty vector also passes, so the test below separately asks for live pieces.
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

// Any finite value is legal in a parameter call. However far outside its range a debris control is set, every
// piece's state stays finite, and so does the picture; the walking figure keeps shedding pieces.
TEST_F(DebrisInAnEffect, HostileControlValuesLeaveEveryStateTexelFinite) {
    // 3.4e38 is just under the largest float, so even doubling it overflows to infinity, and
    // -1e-38 is below the smallest normal float. The amount is never set far below its range,
    // since a tiny amount turns debris off and would leave nothing to test.
    const struct {
        const char* what;
        float material, amount, inertia, collide, ground;
    } cases[] = {
        {"Inertia far below its range", kSolid, 1.0f, -3.4e38f, 1.0f, 1.0f},
        {"Collide far above its range", kSolid, 1.0f, 1.0f, 3.4e38f, 1.0f},
        {"every control far above", kDigital, 3.4e38f, 3.4e38f, 3.4e38f, 3.4e38f},
        {"every control far below but the amount", 9.0f, 1.0f, -3.4e38f, -3.4e38f, -3.4e38f},
        {"large and tiny values", kAuto, 1e6f, 1e30f, -1e-38f, 1e6f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PluginHarness<IMAG_ASCII> plugin(kW, kH);
        Configure(plugin, c.material, c.amount);
        plugin.Set("Inertia", c.inertia);
        plugin.Set("Collide", c.collide);
        plugin.Set("Ground", c.ground);
        ASSERT_TRUE(plugin.Init());
        int mostLive = 0;
        for (int n = 0; n < 30; ++n) {
            ASSERT_EQ(Walk(plugin, n), ffgl::FF_SUCCESS);
            const DebrisState s = ReadFront(Of(plugin));
            for (int stage = 0; stage < quarn::kDebrisStages; ++stage)
                ASSERT_TRUE(AllFinite(s.state[stage])) << "stage " << stage << ", frame " << n;
            ASSERT_TRUE(AllFinite(plugin.Read())) << "frame " << n;
            // The largest count over the run is kept because pieces may have died again by the
            // last frame.
            mostLive = std::max(mostLive, s.Live());
        }
        EXPECT_GT(mostLive, 0);
    }
    EXPECT_NO_GL_ERROR();
}

// ---- lifecycle ------------------------------------------------------------------------------------------

TEST_F(DebrisInAnEffect, FramesWithoutDebrisFreezeThePieces) {
    PluginHarness<IMAG_ASCII> plugin(kW, kH);
    Configure(plugin, kSolid, 1.0f);
    ASSERT_TRUE(plugin.Init());
    int n = 0;
    for (; n < 12; ++n) ASSERT_EQ(Walk(plugin, n), ffgl::FF_SUCCESS);
    const Debris& debris = Of(plugin);
    const DebrisState frozen = ReadFront(debris);
    ASSERT_GT(frozen.Live(), 0);
    const float ptime = debris.PTime();
    const int counter = debris.Counter();
    // Three ways to switch debris off: the material, an amount of zero, and an amount too small to
    // count. Host time and the figure move on during these frames while the pieces and their clock
    // must not.
    const struct { float material, amount; } off[] = {{kNone, 1.0f}, {kSolid, 0.0f}, {kSolid, 0.001f}};
    for (const auto& o : off) {
        plugin.Set("Material", o.material);
        plugin.Set("Debris", o.amount);
        ASSERT_EQ(Walk(plugin, n++), ffgl::FF_SUCCESS);
        EXPECT_TRUE(ReadFront(debris) == frozen);
        EXPECT_EQ(debris.PTime(), ptime);
        EXPECT_EQ(debris.Counter(), counter);
    }
    plugin.Set("Material", kSolid);
    plugin.Set("Debris", 1.0f);
    ASSERT_EQ(Walk(plugin, n++), ffgl::FF_SUCCESS);
    EXPECT_EQ(debris.Counter(), counter + 1);
    // A piece that was alive goes on from where it stopped: one step of ageing.
    const DebrisState resumed = ReadFront(debris);
    int continued = 0;
    for (int i = 0; i < kDebrisPieces; ++i) {
        const float before = frozen.At(i).life, after = resumed.At(i).life;
        // A piece with little life left could die in this one step, so only those with more than
        // 0.2 before and some life after are compared.
        if (before > 0.2f && after > 0.0f) {
            const float lifeS = frozen.At(i).lifeS;
            // Life falls by the step over the lifetime, 2.2 s for Solid times the piece's own
            // lifeS. With a step of 1/30 s and lifeS 1 that is 0.015. Had the three frames without
            // debris counted as well, the fall would be four times that, far outside the
            // tolerance.
            EXPECT_NEAR(after, before - plugin.effect.Fields().Step().analysisDt / (2.2f * lifeS), 1e-5f);
            ++continued;
        }
    }
    EXPECT_GT(continued, 0);
}

TEST_F(DebrisInAnEffect, RenderScaleChangeKeepsThePiecesAndDeinitialisationClearsThem) {
    PluginHarness<IMAG_ASCII> plugin(kW, kH);
    Configure(plugin, kSolid, 1.0f);
    ASSERT_TRUE(plugin.Init());
    int n = 0;
    for (; n < 12; ++n) ASSERT_EQ(Walk(plugin, n), ffgl::FF_SUCCESS);
    const Debris& debris = Of(plugin);
    const DebrisState before = ReadFront(debris);
    ASSERT_GT(before.Live(), 0);
    // The texture names are noted so that a flip, which swaps them, can be told from a target made
    // anew.
    const GLuint stateTexture = debris.FrontState(0).Texture(), otherTexture = debris.BackState(0).Texture();
    const GLuint atlasTexture = debris.FrontAtlas().Texture();

    plugin.Set("Render_Scale", 3.0f);  // 50%
    ASSERT_EQ(Walk(plugin, n++), ffgl::FF_SUCCESS);
    EXPECT_EQ(debris.Capture()->Width(), kW / 2);
    // The same textures, flipped once; the pieces flew on.
    EXPECT_EQ(debris.FrontState(0).Texture(), otherTexture);
    EXPECT_EQ(debris.BackState(0).Texture(), stateTexture);
    EXPECT_EQ(debris.BackAtlas().Texture(), atlasTexture);
    const DebrisState after = ReadFront(debris);
    int continued = 0;
    for (int i = 0; i < kDebrisPieces; ++i) continued += before.At(i).life > 0.2f && after.At(i).life > 0.0f;
    EXPECT_GT(continued, 0);

    const float ptime = debris.PTime();
    const int counter = debris.Counter(), index = debris.Index();
    // De-initialising drops the GL objects and the programs, while the clock, the counter and the
    // index are plain members that keep their values.
    plugin.effect.DeInitGL();
    // The effect is called directly here, past the harness, so the harness's own flag has to be
    // brought into line by hand, and again after InitGL.
    plugin.initialised = false;
    EXPECT_EQ(debris.Capture(), nullptr);
    EXPECT_FALSE(debris.FrontState(0).Exists());
    EXPECT_FALSE(debris.FrontAtlas().Exists());
    EXPECT_FALSE(debris.SimulationProgram().IsReady());
    EXPECT_EQ(debris.PTime(), ptime);
    EXPECT_EQ(debris.Counter(), counter);
    EXPECT_EQ(debris.Index(), index);

    const ffgl::FFGLViewportStruct viewport{0, 0, kW, kH};
    ASSERT_EQ(plugin.effect.InitGL(&viewport), ffgl::FF_SUCCESS);
    plugin.initialised = true;
    // A standing figure sheds nothing, so whatever the state holds after this frame would be left
    // over from before.
    ASSERT_EQ(Walk(plugin, n++, true), ffgl::FF_SUCCESS);
    const DebrisState fresh = ReadFront(debris);
    EXPECT_EQ(fresh.Live(), 0);
    for (int i = 0; i < kDebrisPieces; ++i) {
        // Dead slots must be zero in position and size too, which shows that the new state
        // textures start out cleared.
        EXPECT_EQ(fresh.At(i).px, 0.0f);
        EXPECT_EQ(fresh.At(i).size, 0.0f);
    }
    EXPECT_NO_GL_ERROR();
}

TEST_F(DebrisInAnEffect, ProgramThatFailsToCompileTurnsDebrisOffUntilDeinitialisation) {
    PluginHarness<IMAG_ASCII> reference(kW, kH);
    // Material "None" with the full amount: the picture the effect must fall back to when its
    // debris program fails.
    Configure(reference, kNone, 1.0f);
    ASSERT_TRUE(reference.Init());
    ASSERT_EQ(Walk(reference, 0), ffgl::FF_SUCCESS);

    PluginHarness<IMAG_ASCII> plugin(kW, kH);
    Configure(plugin, kSolid, 1.0f);
    ASSERT_TRUE(plugin.Init());
    const Debris& debris = Of(plugin);
    quarn::DebrisProgramTexts broken = quarn::DefaultDebrisProgramTexts();
    broken.simulation = "#version 410 core\nout vec4 fragColor;\nvoid main() { fragColor = nothing; }\n";
    // The texts are swapped after Init and before the first frame, which is when the debris
    // programs are built. Only the simulation text is broken, by an undeclared name.
    PassAccess::UseDebrisProgramTexts(plugin.effect, broken);
    // Announces the driver's compiler message as expected. It stays in scope to the end of the
    // test, so it also covers the second failure below.
    GLDebugListener::Expected compileError(GL_DEBUG_SOURCE_SHADER_COMPILER);

    ::testing::internal::CaptureStdout();
    ASSERT_EQ(Walk(plugin, 0), ffgl::FF_SUCCESS);
    std::string out = ::testing::internal::GetCapturedStdout();
    // rfind with position 0 matches at the start alone, so this asks that the output begins with
    // the error text.
    EXPECT_EQ(out.rfind("Fragment Shader error: ", 0), 0u) << out;
    EXPECT_TRUE(debris.CompileFailed());
    EXPECT_EQ(debris.Capture(), nullptr);
    EXPECT_FALSE(debris.RenderProgram().IsReady()) << "all three programs go together";
    EXPECT_EQ(plugin.Read(), reference.Read()) << "the effect still draws";

    // The failure is remembered: a second frame must neither build nor print anything, or a broken
    // program would cost a compile on each frame.
    const int builds = ffgl::ProgramBuildCount();
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(Walk(plugin, 1), ffgl::FF_SUCCESS);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(ffgl::ProgramBuildCount(), builds) << "no second attempt";

    plugin.effect.DeInitGL();
    EXPECT_FALSE(debris.CompileFailed());
    const ffgl::FFGLViewportStruct viewport{0, 0, kW, kH};
    ASSERT_EQ(plugin.effect.InitGL(&viewport), ffgl::FF_SUCCESS);
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(Walk(plugin, 2), ffgl::FF_SUCCESS);
    out = ::testing::internal::GetCapturedStdout();
    // The broken texts are still in place after InitGL, so the same message again proves that a
    // new attempt was made.
    EXPECT_EQ(out.rfind("Fragment Shader error: ", 0), 0u) << "tried again after de-initialisation: " << out;
    EXPECT_NO_GL_ERROR();
}

}  // namespace
