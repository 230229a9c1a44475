// Variants of the main program without the wrapper blocks whose controls are off: the same picture as
// the full program, frame by frame, through every combination of the switches and across switches
// made mid-run (the full program drawing while the driver builds a variant in the background); the full
// program when a variant cannot be built; and no compile for a second instance.
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "GLCallHooks.h"
#include "PassAccess.h"
#include "PassFixtures.h"
#include "PluginHarness.h"
#include "effects/ascii/IMAG_ASCII.h"
#include "framework/ShaderAssembly.h"
#include "gl/Program.h"

namespace {

using quarn::PassAccess;
using quarn::testing::GLTest;
using quarn::testing::Image;
using quarn::testing::MakeTexture;
using quarn::testing::PluginHarness;
using quarn::testing::Rgba;

constexpr int kW = 96, kH = 64;

// A keyed figure with texture that crosses the frame and jumps now and then, so the body velocity,
// the spring displacement and the reveal history all move.
GLuint MovingFigure(int frame, int kW = kW, int kH = kH) {
    const float cx = 0.3f + 0.03f * static_cast<float>(frame % 12) + (frame % 5 == 0 ? 0.05f : 0.0f);
    return MakeTexture(kW, kH, Image(kW, kH, [&](int x, int y) {
                           const float u = (x + 0.5f) / kW, v = (y + 0.5f) / kH;
                           const float d = std::hypot((u - cx) * 1.5f, v - 0.5f);
                           const float a = d < 0.3f ? 1.0f : (d < 0.34f ? (0.34f - d) / 0.04f : 0.0f);
                           const float shade = 0.5f + 0.5f * std::sin(u * 40.0f + v * 23.0f);
                           return Rgba{shade * a, (1.0f - shade) * a, 0.7f * a, a};
                       }));
}

struct Switches {
    bool inertia, studio, reveal;
    bool volume = false;  // the effect's Volume_3D relighting
};

void Apply(PluginHarness<IMAG_ASCII>& p, const Switches& s) {
    p.Set("Inertia", s.inertia ? 2.0f : 0.0f);
    p.Set("Studio_3D", s.studio ? 1.0f : 0.0f);
    p.Set("Motion_Mode", s.reveal ? 1.0f : 0.0f);
    p.Set("Volume_3D", s.volume ? 0.7f : 0.0f);
}

// The blocks a variant leaves out; below 4,000,000 pixels the inertia block takes the inline taps.
unsigned IdleOf(const Switches& s, bool bigOutput = false) {
    const unsigned unusedPath = bigOutput ? quarn::kInertiaInlinePath : quarn::kInertiaPrefilteredPath;
    return (s.inertia ? unusedPath : quarn::kInertiaBlock) | (s.studio ? 0u : quarn::kStudio3DBlock) |
           (s.reveal ? 0u : quarn::kRevealBlock) | (s.volume ? 0u : quarn::kVolume3DBlock);
}

// One frame of the same input and time in two instances; the number of pixels that differ.
int FrameDifference(PluginHarness<IMAG_ASCII>& a, PluginHarness<IMAG_ASCII>& b, int frame) {
    const GLuint input = MovingFigure(frame, a.w, a.h);
    const double time = frame / 60.0;
    EXPECT_EQ(a.Frame(input, time), ffgl::FF_SUCCESS);
    EXPECT_EQ(b.Frame(input, time), ffgl::FF_SUCCESS);
    glDeleteTextures(1, &input);
    const std::vector<float> pa = a.Read(), pb = b.Read();
    int differing = 0;
    for (size_t i = 0; i < pa.size(); i += 4)
        differing += pa[i] != pb[i] || pa[i + 1] != pb[i + 1] || pa[i + 2] != pb[i + 2] || pa[i + 3] != pb[i + 3];
    return differing;
}

void Prepare(PluginHarness<IMAG_ASCII>& p) {
    p.Set("Flicker", 0.0f);  // the shader clock runs on real time, apart in each instance
    p.Set("Person_Only", 0.0f);
    p.Set("Render_Scale", 1.0f);  // Full
}

class MainVariants : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        for (PluginHarness<IMAG_ASCII>* p : {&variants, &full}) {
            Prepare(*p);
            ASSERT_TRUE(p->Init());
        }
        PassAccess::BreakMainVariants(full.effect);
    }

    int FrameDifference(int frame) { return ::FrameDifference(variants, full, frame); }

    PluginHarness<IMAG_ASCII> variants{kW, kH};
    PluginHarness<IMAG_ASCII> full{kW, kH};  // every variant fails to build: always the full program
};

// Every combination of the three wrapper switches (and the effect's Volume 3D on and off), held for a few frames of a
// moving input and then switched mid-run: each frame equals the full program's bit for bit, so the switch shows no
// black or stale frame.
TEST_F(MainVariants, EveryCombinationDrawsWhatTheFullProgramDraws) {
    const Switches order[] = {{true, true, true, true}, {false, false, false},      {true, false, false, true},
                              {false, true, false},     {false, false, true, true}, {true, true, false},
                              {false, true, true},      {true, false, true},        {false, false, false, true},
                              {false, false, false}};
    int frame = 0;
    bool anyPicture = false;
    for (const Switches& s : order) {
        Apply(variants, s);
        Apply(full, s);
        const unsigned idle = IdleOf(s);
        // While the driver builds the variant in the background the full program draws; the frames go on
        // until the variant has drawn a few.
        int drawnByVariant = 0;
        for (int k = 0; k < 2000 && drawnByVariant < 3; ++k, ++frame) {
            SCOPED_TRACE(testing::Message() << "frame " << frame << " inertia " << s.inertia << " studio " << s.studio
                                            << " reveal " << s.reveal << " volume " << s.volume);
            EXPECT_EQ(FrameDifference(frame), 0);
            if (idle == 0) {
                ++drawnByVariant;
                continue;
            }
            const bool ready = PassAccess::MainVariantReady(variants.effect, idle);
            EXPECT_TRUE(ready || PassAccess::MainVariantPending(variants.effect, idle));
            EXPECT_FALSE(PassAccess::MainVariantReady(full.effect, idle));
            EXPECT_TRUE(PassAccess::MainVariantFailed(full.effect, idle) ||
                        PassAccess::MainVariantPending(full.effect, idle));
            if (ready)
                ++drawnByVariant;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_EQ(drawnByVariant, 3);
        const std::vector<float> out = variants.Read();
        for (size_t i = 3; i < out.size(); i += 4) anyPicture = anyPicture || out[i] > 0.0f;
    }
    EXPECT_TRUE(anyPicture);
    // The frames above ran the physics step as one draw into both targets.
    EXPECT_TRUE(variants.effect.Fields().Physics()[0].both.Exists());
    EXPECT_TRUE(variants.effect.Fields().Physics()[1].both.Exists());
    EXPECT_NO_GL_ERROR();
}

// Above 4,000,000 pixels the inertia block reads the pre-filtered field; the variant without the inline
// taps draws what the full program draws.
TEST_F(MainVariants, BigOutputVariantDrawsWhatTheFullProgramDraws) {
    PluginHarness<IMAG_ASCII> bigVariants(2048, 2000), bigFull(2048, 2000);
    for (PluginHarness<IMAG_ASCII>* p : {&bigVariants, &bigFull}) {
        Prepare(*p);
        Apply(*p, {true, false, false});
        ASSERT_TRUE(p->Init());
    }
    PassAccess::BreakMainVariants(bigFull.effect);
    const unsigned idle = IdleOf({true, false, false}, true);
    int drawnByVariant = 0;
    for (int frame = 0; frame < 1000 && drawnByVariant < 2; ++frame) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(::FrameDifference(bigVariants, bigFull, frame), 0);
        if (PassAccess::MainVariantReady(bigVariants.effect, idle)) ++drawnByVariant;
    }
    ASSERT_TRUE(bigVariants.effect.LastFrame().bigOutput);
    EXPECT_EQ(drawnByVariant, 2);
    EXPECT_NO_GL_ERROR();
}

// A second instance on the same context finds every variant in the program cache.
TEST_F(MainVariants, SecondInstanceCompilesNothing) {
    Apply(variants, {false, false, false});
    Apply(full, {false, false, false});
    const unsigned idle = quarn::kInertiaBlock | quarn::kStudio3DBlock | quarn::kRevealBlock | quarn::kVolume3DBlock;
    // A build under way in the background is not shared: the first instance's has to end first.
    for (int frame = 0; frame < 2000 && !PassAccess::MainVariantReady(variants.effect, idle); ++frame) {
        EXPECT_EQ(FrameDifference(frame), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(PassAccess::MainVariantReady(variants.effect, idle));
    const int builds = ffgl::ProgramBuildCount();
    PluginHarness<IMAG_ASCII> second(kW, kH);
    Apply(second, {false, false, false});
    ASSERT_TRUE(second.Init());
    const GLuint input = MovingFigure(1);
    for (int frame = 0; frame < 2000 && !PassAccess::MainVariantReady(second.effect, idle); ++frame) {
        EXPECT_EQ(second.Frame(input, frame / 60.0), ffgl::FF_SUCCESS);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    glDeleteTextures(1, &input);
    EXPECT_TRUE(PassAccess::MainVariantReady(second.effect, idle));
    EXPECT_EQ(ffgl::ProgramBuildCount(), builds);
}

// Where the driver builds in the background, the programs that controls switch on later (the reveal, the
// five debris programs, the scaled output's blit) start building at initialisation, so the frames that
// first draw with them compile nothing.
TEST_F(MainVariants, ProgramsControlsSwitchOnLaterAreBuiltAhead) {
    if (!ffgl::ParallelCompileAvailable()) GTEST_SKIP() << "the driver offers no background builds";
    PluginHarness<IMAG_ASCII> plugin(kW, kH);
    // The main variant for these controls is started at initialisation too.
    plugin.Set("Motion_Mode", 1.0f);  // Motion: the reveal
    plugin.Set("Scope", 1.0f);
    plugin.Set("Material", 9.0f);  // Sparks
    plugin.Set("Debris", 1.0f);
    ASSERT_TRUE(plugin.Init());
    const GLuint input = MovingFigure(1);
    {
        quarn::testing::GLCallHooks hooks;
        ASSERT_EQ(plugin.Frame(input, 0.0), ffgl::FF_SUCCESS);
        EXPECT_EQ(hooks.ShadersMade(), 0);
    }
    EXPECT_TRUE(plugin.effect.Stage().RevealActive());
    EXPECT_NE(PassAccess::DebrisOf(plugin.effect).Capture(), nullptr) << "the frame drew with debris";

    plugin.Set("Debris", 0.0f);
    plugin.Set("Render_Scale", 3.0f);  // 50%: the main pass draws into the scaled target, the blit brings it out
    {
        quarn::testing::GLCallHooks hooks;
        ASSERT_EQ(plugin.Frame(input, 1.0 / 60.0), ffgl::FF_SUCCESS);
        EXPECT_EQ(hooks.ShadersMade(), 0);
    }
    EXPECT_NE(plugin.effect.Scaled().Target(), nullptr);
    glDeleteTextures(1, &input);
    EXPECT_NO_GL_ERROR();
}

}  // namespace
