// Effect memory through the frame: pre-pass sizes and values, state iterations and restarts, the
// echo history's captures, resets and ages, failed targets, and release at GL de-initialisation.
#include <cmath>
#include <memory>

#include "MemoryTestEffect.h"
#include "PluginHarness.h"
#include "ffgl/ScopedBindings.h"

namespace {

using quarn::MemorySize;
using quarn::testing::GLTest;
using quarn::testing::MakeSolidTexture;
using quarn::testing::MemorySetup;
using quarn::testing::MemoryTestEffect;
using quarn::testing::NextMemorySetup;
using quarn::testing::PluginHarness;
using quarn::testing::ReadPixels;
using Harness = PluginHarness<MemoryTestEffect>;

constexpr int W = 64, H = 36;

class EffectMemoryTest : public GLTest {
protected:
    void TearDown() override {
        NextMemorySetup() = MemorySetup{};
        GLTest::TearDown();
    }

    std::unique_ptr<Harness> Make(const MemorySetup& setup) {
        NextMemorySetup() = setup;
        auto plugin = std::make_unique<Harness>(W, H);
        plugin->Set("Inertia", 0.0f);
        plugin->Set("Edge_Smooth", 0.0f);
        plugin->Set("Scope", 0.0f);
        plugin->Set("Render_Scale", 1.0f);  // Full: the render size is the viewport
        EXPECT_TRUE(plugin->Init());
        return plugin;
    }
};

// A host frame with its own viewport; a viewport larger than the framebuffer is legal and keeps
// big render sizes cheap, since only the framebuffer's pixels are shaded.
ffgl::FFResult FrameAt(Harness& plugin, GLuint input, double time, GLint vw = W, GLint vh = H) {
    ffgl::FFGLTextureStruct texture{W, H, W, H, input};
    ffgl::FFGLTextureStruct* textures[1] = {&texture};
    ffgl::ProcessOpenGLStruct frame{1, textures, plugin.output.Framebuffer()};
    glBindFramebuffer(GL_FRAMEBUFFER, plugin.output.Framebuffer());
    glViewport(0, 0, vw, vh);
    plugin.effect.SetTime(time);
    const ffgl::FFResult result = plugin.effect.ProcessOpenGL(&frame);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, W, H);
    return result;
}

const float* Pixel(const std::vector<float>& pixels, int width, int x, int y) {
    return &pixels[(static_cast<size_t>(y) * width + x) * 4];
}

float UniformFloat(GLuint program, const char* name) {
    float v = 0.0f;
    glGetUniformfv(program, glGetUniformLocation(program, name), &v);
    return v;
}

TEST_F(EffectMemoryTest, PreTargetSizeFollowsTheRenderAndItsValuesReachTheMainPass) {
    struct Case {
        GLint vw, vh;
        MemorySize want;
    };
    const Case cases[] = {{1920, 1080, {1280, 720}}, {3840, 2160, {1357, 763}}, {1280, 720, {1280, 720}}};
    MemorySetup setup;
    setup.state = false;
    setup.historyFrames = 0;
    auto plugin = Make(setup);
    const GLuint input = MakeSolidTexture(W, H, 0.5f, 0.5f, 0.5f, 1.0f);
    double t = 0.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vw);
        ASSERT_EQ(FrameAt(*plugin, input, t += 1 / 60.0, c.vw, c.vh), ffgl::FF_SUCCESS);
        const quarn::RenderTarget& pre = plugin->effect.Memory().PreTarget();
        EXPECT_EQ((MemorySize{pre.Width(), pre.Height()}), c.want);
        EXPECT_EQ(pre.Format(), static_cast<GLenum>(GL_RGBA16F));
        // Texel (10, 20) holds its own uv.
        float texel[4];
        glBindFramebuffer(GL_READ_FRAMEBUFFER, pre.Framebuffer());
        glReadPixels(10, 20, 1, 1, GL_RGBA, GL_FLOAT, texel);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        EXPECT_NEAR(texel[0], 10.5f / c.want.width, 1e-3);
        EXPECT_NEAR(texel[1], 20.5f / c.want.height, 1e-3);
        EXPECT_FLOAT_EQ(texel[2], -2.0f) << "pre-pass values may be negative";
    }
    // 64 x 36 viewport: at most 720 rows, so the pre target is the render size and the main pass
    // shows (u, v, 0.5) at every pixel.
    ASSERT_EQ(FrameAt(*plugin, input, t += 1 / 60.0), ffgl::FF_SUCCESS);
    const std::vector<float> out = plugin->Read();
    for (int y : {0, 17, 35})
        for (int x : {0, 31, 63}) {
            const float* p = Pixel(out, W, x, y);
            EXPECT_NEAR(p[0], (x + 0.5f) / W, 1.5f / 255.0f);
            EXPECT_NEAR(p[1], (y + 0.5f) / H, 1.5f / 255.0f);
            EXPECT_NEAR(p[2], 0.5f, 1.5f / 255.0f);
        }
    // The program the last main pass drew with (a variant of the main program, or the full one).
    const auto program = [&] { return plugin->effect.MainProgram(); };
    float texel[2];
    glGetUniformfv(program(), glGetUniformLocation(program(), "preTexel"), texel);
    EXPECT_FLOAT_EQ(texel[0], 1.0f / W);
    EXPECT_FLOAT_EQ(texel[1], 1.0f / H);
    EXPECT_EQ(plugin->effect.seen.preTex, 4);
    glDeleteTextures(1, &input);
    EXPECT_NO_GL_ERROR();
}

TEST_F(EffectMemoryTest, FixedPreSizeIsAFloatTargetWhateverTheOutput) {
    MemorySetup setup;
    setup.preFixedWidth = 64;
    setup.preFixedHeight = 36;
    setup.state = false;
    setup.historyFrames = 0;
    auto plugin = Make(setup);
    const GLuint input = MakeSolidTexture(W, H, 0.5f, 0.5f, 0.5f, 1.0f);
    ASSERT_EQ(FrameAt(*plugin, input, 0.0, 1920, 1080), ffgl::FF_SUCCESS);
    const quarn::RenderTarget& pre = plugin->effect.Memory().PreTarget();
    ASSERT_EQ((MemorySize{pre.Width(), pre.Height()}), (MemorySize{64, 36}));
    EXPECT_EQ(pre.Format(), static_cast<GLenum>(GL_RGBA32F));
    const std::vector<float> texels = ReadPixels(pre.Framebuffer(), 64, 36);
    int wrong = 0;
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 64; ++x) {
            const float* p = Pixel(texels, 64, x, y);
            wrong += std::fabs(p[0] - (x + 0.5f) / 64.0f) > 1e-5f || std::fabs(p[1] - (y + 0.5f) / 36.0f) > 1e-5f ||
                     p[2] != -2.0f || p[3] != 1.0f;
        }
    EXPECT_EQ(wrong, 0);
    glDeleteTextures(1, &input);
}

// State after one frame of three iterations from a cleared memory: r = 3 stateDt, g = last
// iteration, b held at the top of the range, a (written as -1) held at 0.
void ExpectState(Harness& plugin, float wantR, const char* when) {
    SCOPED_TRACE(when);
    const quarn::RenderTarget& current = plugin.effect.Memory().StatePair().Current();
    const std::vector<float> state = ReadPixels(current.Framebuffer(), current.Width(), current.Height());
    const float* p = Pixel(state, current.Width(), 5, 5);
    EXPECT_NEAR(p[0], wantR, 2e-4f);
    EXPECT_FLOAT_EQ(p[1], 2.0f);
    EXPECT_GE(p[2], 60000.0f);
    EXPECT_LE(p[2], 65000.0f);
    EXPECT_FLOAT_EQ(p[3], 0.0f);
}

TEST_F(EffectMemoryTest, StateIteratesAndRestartsAfterAPauseOrAJumpBack) {
    MemorySetup setup;
    setup.pre = false;
    setup.historyFrames = 0;
    auto plugin = Make(setup);
    plugin->Set("Show", 1.0f);
    const GLuint input = MakeSolidTexture(W, H, 0.5f, 0.5f, 0.5f, 1.0f);
    // The program the last main pass drew with (a variant of the main program, or the full one).
    const auto program = [&] { return plugin->effect.MainProgram(); };
    const float sixtieth = 1.0f / 60.0f;

    ASSERT_EQ(FrameAt(*plugin, input, 10.0), ffgl::FF_SUCCESS);
    ExpectState(*plugin, 3 * sixtieth, "first frame");
    EXPECT_EQ((MemorySize{plugin->effect.Memory().StateSize()}), (MemorySize{W, H}));
    EXPECT_FLOAT_EQ(UniformFloat(program(), "stateDt"), sixtieth);
    // The main pass sees the third result: g = 2 -> 0.5, r = 0.05 -> 0.5.
    const std::vector<float> out = plugin->Read();
    EXPECT_NEAR(Pixel(out, W, 20, 20)[0], 0.5f, 1.5f / 255.0f);
    EXPECT_NEAR(Pixel(out, W, 20, 20)[1], 0.5f, 1.5f / 255.0f);
    EXPECT_EQ(plugin->effect.seen.stateTex, 8);

    ASSERT_EQ(FrameAt(*plugin, input, 10.05), ffgl::FF_SUCCESS);  // a normal step of 0.05 s
    EXPECT_FLOAT_EQ(UniformFloat(program(), "stateDt"), 0.05f);
    ExpectState(*plugin, 3 * sixtieth + 3 * 0.05f, "second frame");
    ASSERT_EQ(FrameAt(*plugin, input, 10.55), ffgl::FF_SUCCESS);  // 0.5 s: clamped to 1/15
    EXPECT_FLOAT_EQ(UniformFloat(program(), "stateDt"), 1.0f / 15.0f);

    ASSERT_EQ(FrameAt(*plugin, input, 12.55), ffgl::FF_SUCCESS);  // a 2 s pause clears the memory
    EXPECT_FLOAT_EQ(UniformFloat(program(), "stateDt"), sixtieth);
    ExpectState(*plugin, 3 * sixtieth, "after a pause");
    ASSERT_EQ(FrameAt(*plugin, input, 12.6), ffgl::FF_SUCCESS);
    ASSERT_EQ(FrameAt(*plugin, input, 5.0), ffgl::FF_SUCCESS);  // back in time
    EXPECT_FLOAT_EQ(UniformFloat(program(), "stateDt"), sixtieth);
    ExpectState(*plugin, 3 * sixtieth, "after a jump back");
    glDeleteTextures(1, &input);
    EXPECT_NO_GL_ERROR();
}

// Frame k at k / 60 s shows grey level k / 255 on a history of two frames.
TEST_F(EffectMemoryTest, HistoryCapturesAtTheIntervalNewestFirstAndRefillsAfterAPause) {
    MemorySetup setup;
    setup.pre = false;
    setup.state = false;
    auto plugin = Make(setup);
    plugin->Set("Show", 3.0f);  // echoTex1
    const quarn::EffectMemory& memory = plugin->effect.Memory();
    // The program the last main pass drew with (a variant of the main program, or the full one).
    const auto program = [&] { return plugin->effect.MainProgram(); };
    std::vector<GLuint> inputs;
    std::vector<int> captures;
    for (int k = 0; k <= 20; ++k) {
        inputs.push_back(MakeSolidTexture(W, H, k / 255.0f, k / 255.0f, k / 255.0f, 1.0f));
        const double t = k / 60.0;
        ASSERT_EQ(FrameAt(*plugin, inputs.back(), t), ffgl::FF_SUCCESS);
        if (memory.LastCaptureTime() == t) captures.push_back(k);
        const auto& seen = plugin->effect.seen;
        EXPECT_EQ(seen.unitTexture[11], seen.unitTexture[10]) << "echoTex2 repeats the oldest of two";
        EXPECT_EQ(seen.unitTexture[12], seen.unitTexture[10]) << "echoTex3 repeats the oldest of two";
        EXPECT_NE(seen.unitTexture[9], seen.unitTexture[10]);
        EXPECT_EQ(seen.echoTex[0], 9);
        EXPECT_EQ(seen.echoTex[3], 12);
    }
    // The first frame fills the history, then a capture on the first frame 0.1 s after the last.
    ASSERT_GE(captures.size(), 3u);
    EXPECT_EQ(captures[0], 0);
    for (size_t i = 1; i < captures.size(); ++i) {
        const int gap = captures[i] - captures[i - 1];
        EXPECT_TRUE(gap == 6 || gap == 7) << "gap " << gap;
    }
    const int newest = captures.back(), before = captures[captures.size() - 2];
    EXPECT_EQ(memory.EchoSize(), (MemorySize{32, 18}));
    // On frame 20, echoTex1 (shown) is the capture before the newest.
    const std::vector<float> out = plugin->Read();
    EXPECT_NEAR(Pixel(out, W, 10, 10)[0], before / 255.0f, 0.6f / 255.0f);
    float age[4];
    glGetUniformfv(program(), glGetUniformLocation(program(), "echoAge"), age);
    EXPECT_NEAR(age[0], (20 - newest) / 60.0f, 1e-4f);
    EXPECT_NEAR(age[1], (20 - before) / 60.0f, 1e-4f);
    EXPECT_FLOAT_EQ(age[2], age[1]);
    EXPECT_FLOAT_EQ(age[3], age[1]);
    GLint count = 0;
    glGetUniformiv(program(), glGetUniformLocation(program(), "echoCount"), &count);
    EXPECT_EQ(count, 2);

    // A pause over 1.5 s refills every slot with the current frame, all of age 0.
    const GLuint white = MakeSolidTexture(W, H, 1, 1, 1, 1);
    ASSERT_EQ(FrameAt(*plugin, white, 20 / 60.0 + 1.6), ffgl::FF_SUCCESS);
    EXPECT_EQ(memory.EchoWritePos(), 0);
    for (int slot = 0; slot < 2; ++slot) {
        const std::vector<float> echo = ReadPixels(memory.EchoTarget(slot).Framebuffer(), 32, 18);
        EXPECT_FLOAT_EQ(echo[0], 1.0f) << "slot " << slot;
    }
    glGetUniformfv(program(), glGetUniformLocation(program(), "echoAge"), age);
    for (float a : age) EXPECT_FLOAT_EQ(a, 0.0f);
    for (GLuint input : inputs) glDeleteTextures(1, &input);
    glDeleteTextures(1, &white);
    EXPECT_NO_GL_ERROR();
}

TEST_F(EffectMemoryTest, DelayControlSetsTheInterval) {
    MemorySetup setup;
    setup.pre = false;
    setup.state = false;
    setup.delayControl = true;  // 0.25 s
    auto plugin = Make(setup);
    const GLuint input = MakeSolidTexture(W, H, 0.5f, 0.5f, 0.5f, 1.0f);
    std::vector<int> captures;
    for (int k = 0; k <= 40; ++k) {
        ASSERT_EQ(FrameAt(*plugin, input, k / 60.0), ffgl::FF_SUCCESS);
        if (plugin->effect.Memory().LastCaptureTime() == k / 60.0) captures.push_back(k);
    }
    ASSERT_EQ(captures.size(), 3u);
    EXPECT_EQ(captures[1] - captures[0], 15);
    EXPECT_EQ(captures[2] - captures[1], 15);
    glDeleteTextures(1, &input);
}

TEST_F(EffectMemoryTest, HistoryOnA4KViewportAtHalfScaleIsKeptAtTheCap) {
    MemorySetup setup;
    setup.pre = false;
    setup.state = false;
    auto plugin = Make(setup);
    const GLuint input = MakeSolidTexture(W, H, 0.5f, 0.5f, 0.5f, 1.0f);
    ASSERT_EQ(FrameAt(*plugin, input, 0.0, 3840, 2160), ffgl::FF_SUCCESS);
    EXPECT_EQ(plugin->effect.Memory().EchoSize(), (MemorySize{1920, 1080}));
    EXPECT_EQ(plugin->effect.Memory().EchoTarget(1).Width(), 1920);
    glDeleteTextures(1, &input);
}

// Sizes the driver refuses: a fixed pre size wider than any texture, and state and history scales
// that make targets too wide on a 1024 x 1 viewport.
TEST_F(EffectMemoryTest, TargetsThatCannotBeMadeSkipTheStageAndAreNotBound) {
    MemorySetup setup;
    setup.preFixedWidth = 100000;
    setup.preFixedHeight = 8;
    setup.stateScale = 100.0f;
    setup.historyScale = 100.0f;
    auto plugin = Make(setup);
    const GLuint input = MakeSolidTexture(W, H, 0.5f, 0.5f, 0.5f, 1.0f);
    ASSERT_EQ(FrameAt(*plugin, input, 0.0, 1024, 1), ffgl::FF_SUCCESS);
    EXPECT_NO_GL_ERROR();
    const quarn::EffectMemory& memory = plugin->effect.Memory();
    EXPECT_EQ(memory.PreSize(), (MemorySize{}));
    EXPECT_EQ(memory.StateSize(), (MemorySize{}));
    EXPECT_EQ(memory.EchoSize(), (MemorySize{}));
    const auto& seen = plugin->effect.seen;
    EXPECT_EQ(seen.preTex, 0) << "never set";
    EXPECT_EQ(seen.stateTex, 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(seen.echoTex[i], 0);
    for (GLuint unit : {4u, 8u, 9u, 10u, 11u, 12u}) EXPECT_EQ(seen.unitTexture[unit], 0) << unit;

    // The next frame tries again; at a size the driver accepts, state and history come back.
    ASSERT_EQ(FrameAt(*plugin, input, 1 / 60.0, 64, 1), ffgl::FF_SUCCESS);
    EXPECT_EQ(memory.StateSize(), (MemorySize{6400, 100}));
    EXPECT_EQ(memory.EchoSize(), (MemorySize{6400, 100}));
    EXPECT_EQ(memory.PreSize(), (MemorySize{}));
    EXPECT_EQ(plugin->effect.seen.stateTex, 8);
    glDeleteTextures(1, &input);
    EXPECT_NO_GL_ERROR();
}

TEST_F(EffectMemoryTest, DeInitialisationDeletesEveryTargetAndProgramAndTheNextFrameStartsAfresh) {
    auto plugin = Make(MemorySetup{});
    const GLuint input = MakeSolidTexture(W, H, 0.5f, 0.5f, 0.5f, 1.0f);
    for (int k = 0; k < 3; ++k) ASSERT_EQ(FrameAt(*plugin, input, k / 60.0), ffgl::FF_SUCCESS);
    const quarn::EffectMemory& memory = plugin->effect.Memory();
    std::vector<GLuint> textures, framebuffers;
    auto note = [&](const quarn::RenderTarget& t) {
        ASSERT_TRUE(t.Exists());
        textures.push_back(t.Texture());
        framebuffers.push_back(t.Framebuffer());
    };
    note(memory.PreTarget());
    note(memory.StatePair()[0]);
    note(memory.StatePair()[1]);
    note(memory.EchoTarget(0));
    note(memory.EchoTarget(1));
    const GLuint programs[3] = {memory.PreProgram(), memory.StateProgram(), memory.HistoryCopyProgram()};
    for (GLuint p : programs) ASSERT_TRUE(glIsProgram(p));

    plugin->effect.DeInitGL();
    for (GLuint t : textures) EXPECT_FALSE(glIsTexture(t)) << t;
    for (GLuint f : framebuffers) EXPECT_FALSE(glIsFramebuffer(f)) << f;
    for (GLuint p : programs) EXPECT_FALSE(glIsProgram(p)) << p;
    EXPECT_EQ(memory.StateSize(), (MemorySize{}));
    EXPECT_EQ(memory.LastCaptureTime(), -1.0);

    const ffgl::FFGLViewportStruct viewport{0, 0, W, H};
    ASSERT_EQ(plugin->effect.InitGL(&viewport), ffgl::FF_SUCCESS);
    plugin->Set("Show", 1.0f);
    ASSERT_EQ(FrameAt(*plugin, input, 3 / 60.0 + 0.01), ffgl::FF_SUCCESS);
    ExpectState(*plugin, 3.0f / 60.0f, "first frame after re-initialisation");
    EXPECT_EQ(memory.LastCaptureTime(), 3 / 60.0 + 0.01);
    EXPECT_EQ(memory.EchoWritePos(), 0);
    glDeleteTextures(1, &input);
    EXPECT_NO_GL_ERROR();
}

}  // namespace

namespace {

// Effect memory must not change by accident either: the frames of every product shown (pre, state, the
// four echoes) over changing inputs, hashed together. Recorded from the released framework on llvmpipe.
TEST_F(EffectMemoryTest, EveryProductRendersAsRecorded) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (int show = 0; show <= 5; ++show) {
        MemorySetup setup;
        setup.historyFrames = 4;
        auto plugin = Make(setup);
        plugin->Set("Show", static_cast<float>(show));
        for (int k = 0; k < 12; ++k) {
            const GLuint input = MakeSolidTexture(W, H, k / 11.0f, 0.5f, 1.0f - k / 11.0f, 1.0f);
            ASSERT_EQ(FrameAt(*plugin, input, k / 24.0), ffgl::FF_SUCCESS);
            glDeleteTextures(1, &input);
            const std::vector<float> out = plugin->Read();
            const auto* bytes = reinterpret_cast<const uint8_t*>(out.data());
            for (size_t i = 0; i < out.size() * sizeof(float); ++i) {
                hash ^= bytes[i];
                hash *= 0x100000001b3ull;
            }
        }
    }
    EXPECT_EQ(hash, 0xffe326cc3c30b195ull) << std::hex << "got 0x" << hash;
}

}  // namespace
