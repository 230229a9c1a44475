// The frame driver seen from the host framebuffer: output paths, render scale and blit, the
// shared target pool, the program cache and what a steady frame allocates.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "PassAccess.h"
#include "PluginHarness.h"
#include "effects/ascii/IMAG_ASCII.h"
#include "gl/Program.h"
#include "gl/ScopedBindings.h"
#include "gl/SharedTargetPool.h"

namespace {

using quarn::RenderTarget;
using quarn::testing::GLDebugListener;
using quarn::testing::GLTest;
using quarn::testing::MakeSolidTexture;
using quarn::testing::PluginHarness;
using quarn::testing::ReadPixels;

// Drives effects through whole frames the way a host would, then judges them by the pixels left in
// the host framebuffer and by counters for program builds, cached programs, pooled targets and
// created targets. Pixel tests first fill the framebuffer with a marker colour, so that untouched
// pixels can be told from drawn ones. Counter tests take a reading, act, and compare against that
// reading, so the order of reading and acting matters. Programs are tested both through an effect
// and directly, with small shader texts that either compile or name something undeclared.
class FrameDriver : public GLTest {};

// In 8-bit channels these are exactly 51, 102, 153 and 204, so storing them loses nothing. Each
// channel is further than Near's tolerance from the colours the tests draw over it, so a drawn
// pixel cannot pass for an untouched one.
const float kMarker[4] = {0.2f, 0.4f, 0.6f, 0.8f};

// Leaves framebuffer 0 bound and the clear colour at zero, so callers have to bind their target
// again before a frame. glClear obeys the scissor test, so this must run while scissoring is off
// or only part of the target is marked.
void FillWithMarker(GLuint framebuffer) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glClearColor(kMarker[0], kMarker[1], kMarker[2], kMarker[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0, 0, 0, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Compares four channels, each allowed two 8-bit steps (about 0.0078). That absorbs storage
// rounding: 0.125 is kept as 32/255, or 0.1255, and still matches.
bool Near(const float* got, const float* want) {
    for (int c = 0; c < 4; ++c)
        if (std::fabs(got[c] - want[c]) > 2.0f / 255.0f) return false;
    return true;
}

// One frame into a framebuffer bound by the "host" with viewport `vp`.
ffgl::FFResult HostFrame(quarn::FXBase& effect, GLuint framebuffer, const GLint vp[4], GLuint input, int iw, int ih) {
    // The picture size is given twice, as used size and as allocated size, which says that the
    // texture has no padding.
    ffgl::FFGLTextureStruct texture{static_cast<uint32_t>(iw), static_cast<uint32_t>(ih), static_cast<uint32_t>(iw),
                                    static_cast<uint32_t>(ih), input};
    ffgl::FFGLTextureStruct* textures[1] = {&texture};
    // The frame only points at locals of this function, so it is valid for this one call and must
    // not be kept.
    ffgl::ProcessOpenGLStruct frame{1, textures, framebuffer};
    // The frame struct has no field for a viewport, so the rectangle can reach the effect only
    // through GL state. Both the binding and the viewport therefore have to be set before the
    // call.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(vp[0], vp[1], vp[2], vp[3]);
    const ffgl::FFResult result = effect.ProcessOpenGL(&frame);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return result;
}

// With Mix 0 the effect returns its input, so the output shows exactly where the pass drew.
TEST_F(FrameDriver, OutputCoversTheHostViewportOnlyAtEveryScale) {
    const int W = 96, H = 64;
    // Covers x 8 to 87 and y 4 to 55 of the 96 x 64 output, which leaves a margin on all four
    // sides. Drawing past any edge, or starting at the origin, changes marker pixels.
    const GLint vp[4] = {8, 4, 80, 52};
    const float colour[4] = {0.5f, 0.25f, 0.125f, 1.0f};
    for (float option : {1.0f, 2.0f, 3.0f}) {  // Full, 75%, 50%
        SCOPED_TRACE(option);
        PluginHarness<IMAG_ASCII> plugin(W, H);
        plugin.Set("Mix", 0.0f);
        plugin.Set("Render_Scale", option);
        ASSERT_TRUE(plugin.Init());
        FillWithMarker(plugin.output.Framebuffer());
        // The input is one flat colour, so resampling at 75% or 50% cannot alter it and the same
        // expected colour serves each scale.
        const GLuint input = MakeSolidTexture(vp[2], vp[3], colour[0], colour[1], colour[2], colour[3]);
        ASSERT_EQ(HostFrame(plugin.effect, plugin.output.Framebuffer(), vp, input, vp[2], vp[3]), ffgl::FF_SUCCESS);
        const std::vector<float> pixels = plugin.Read();
        int wrong = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // The far edges are exclusive: x = 87 is inside and x = 88 is not. Misses are
                // counted over the whole picture, so a failure gives one number instead of a
                // message per pixel.
                const bool inside = x >= vp[0] && x < vp[0] + vp[2] && y >= vp[1] && y < vp[1] + vp[3];
                wrong += !Near(&pixels[(static_cast<size_t>(y) * W + x) * 4], inside ? colour : kMarker);
            }
        EXPECT_EQ(wrong, 0);
        const bool scaled = option != 1.0f;
        EXPECT_EQ(plugin.effect.Scaled().Target() != nullptr, scaled);
        if (scaled) {
            const float s = option == 2.0f ? 0.75f : 0.5f;
            // For 80 x 52 this expects 60 x 39 at 75% and 40 x 26 at 50%. The floor of 16 does not
            // come into play at this size.
            EXPECT_EQ(plugin.effect.Scaled().Target()->width, std::max(16, static_cast<int>(std::lround(80 * s))));
            EXPECT_EQ(plugin.effect.Scaled().Target()->height, std::max(16, static_cast<int>(std::lround(52 * s))));
        }
        glDeleteTextures(1, &input);
        EXPECT_NO_GL_ERROR();
    }
}

TEST_F(FrameDriver, FrameWithoutInputFailsAndLeavesTheHostFramebufferAlone) {
    PluginHarness<IMAG_ASCII> plugin(32, 32);
    ASSERT_TRUE(plugin.Init());
    FillWithMarker(plugin.output.Framebuffer());
    // The size is plausible but the texture name is 0, so a check of the dimensions alone would
    // let this input through.
    ffgl::FFGLTextureStruct empty{32, 32, 32, 32, 0};
    ffgl::FFGLTextureStruct* withNull[1] = {nullptr};
    ffgl::FFGLTextureStruct* withEmpty[1] = {&empty};
    // Three ways to have no input: no texture list at all, a list whose entry is null, and an
    // entry without a texture.
    const ffgl::ProcessOpenGLStruct frames[] = {
        {0, nullptr, plugin.output.Framebuffer()},
        {1, withNull, plugin.output.Framebuffer()},
        {1, withEmpty, plugin.output.Framebuffer()},
    };
    for (const auto& frame : frames) {
        glBindFramebuffer(GL_FRAMEBUFFER, plugin.output.Framebuffer());
        EXPECT_EQ(plugin.effect.ProcessOpenGL(&frame), ffgl::FF_FAIL);
    }
    const std::vector<float> pixels = plugin.Read();
    for (size_t i = 0; i < pixels.size(); i += 4) ASSERT_TRUE(Near(&pixels[i], kMarker));
    // A width of 0 means the field targets do not exist yet, so the input has to be rejected
    // before they are made.
    EXPECT_EQ(plugin.effect.Fields().FieldSize().width, 0) << "nothing was made for a failed frame";
}

TEST_F(FrameDriver, InstancesShareOnePooledTargetPerContextAndSize) {
    const int before = quarn::SharedTargetPoolSize();
    const GLuint input = MakeSolidTexture(64, 48, 1, 1, 1, 1);
    // Held by pointer so that each instance can be destroyed at a chosen moment while the other is
    // still in use.
    auto a = std::make_unique<PluginHarness<IMAG_ASCII>>(64, 48);
    auto b = std::make_unique<PluginHarness<IMAG_ASCII>>(64, 48);
    for (auto* p : {a.get(), b.get()}) {
        // Option 3 is 50%. At full scale there is no intermediate target, so there would be
        // nothing to share.
        p->Set("Render_Scale", 3.0f);
        ASSERT_TRUE(p->Init());
        ASSERT_EQ(p->Frame(input, 0.0), ffgl::FF_SUCCESS);
    }
    ASSERT_NE(a->effect.Scaled().Target(), nullptr);
    EXPECT_EQ(a->effect.Scaled().Target(), b->effect.Scaled().Target());
    EXPECT_EQ(a->effect.Scaled().Target()->refCount, 2);
    // Two instances add one entry between them, with a reference count of 2.
    EXPECT_EQ(quarn::SharedTargetPoolSize(), before + 1);
    // The first instance gives up its reference while the second still draws. The target has to
    // survive that, which the next frame proves, and it leaves the pool only with its last holder.
    a.reset();
    EXPECT_EQ(b->effect.Scaled().Target()->refCount, 1);
    EXPECT_EQ(b->Frame(input, 0.1), ffgl::FF_SUCCESS);
    b.reset();
    EXPECT_EQ(quarn::SharedTargetPoolSize(), before);
    glDeleteTextures(1, &input);
}

TEST_F(FrameDriver, ProgramsAreCompiledOncePerContext) {
    // Stays alive to the end of the test, because cached programs last only as long as something
    // holds them.
    PluginHarness<IMAG_ASCII> first(32, 32);
    ASSERT_TRUE(first.Init());
    // The variant started at initialisation may still be under way in the background; a build under way
    // is not shared, so the cache is compared once it has ended (frames advance it).
    const GLuint input = MakeSolidTexture(32, 32, 0.5f, 0.5f, 0.5f, 1.0f);
    // Gives the build up to 1000 waits of 5 ms, about five seconds besides the frames themselves.
    // The assertion after the loop turns running out of tries into a failure.
    for (int i = 0; i < 1000 && quarn::PassAccess::AnyMainVariantPending(first.effect); ++i) {
        ASSERT_EQ(first.Frame(input, i / 60.0), ffgl::FF_SUCCESS);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    glDeleteTextures(1, &input);
    ASSERT_FALSE(quarn::PassAccess::AnyMainVariantPending(first.effect));
    // Read only once no build is pending; a build ending later would raise the counts and look
    // like work done by the second instance.
    const int builds = ffgl::ProgramBuildCount();
    const int entries = ffgl::ProgramCacheSize();
    {
        PluginHarness<IMAG_ASCII> second(32, 32);
        ASSERT_TRUE(second.Init());
        EXPECT_EQ(ffgl::ProgramBuildCount(), builds);
        EXPECT_EQ(ffgl::ProgramCacheSize(), entries);
    }
    EXPECT_EQ(ffgl::ProgramCacheSize(), entries) << "the first instance still holds every program";
}

class BrokenEffect : public quarn::FXBase {
public:
    // The shader names an identifier that is declared nowhere, so compiling it must fail on any
    // driver. Construction still succeeds, and the failure shows up in Init.
    BrokenEffect() { FinishEffect("void main() { fragColor = undefinedThing; }\n", true, 0, 2); }
};

TEST_F(FrameDriver, ShaderThatFailsToCompileFailsInitialisationWithItsMessage) {
    const int entries = ffgl::ProgramCacheSize();
    PluginHarness<BrokenEffect> plugin(32, 32);
    GLDebugListener::Expected compileError(GL_DEBUG_SOURCE_SHADER_COMPILER);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(plugin.Init());
    const std::string out = ::testing::internal::GetCapturedStdout();
    // rfind with position 0 can match only at the very start, so this asks whether the output
    // begins with the message.
    EXPECT_EQ(out.rfind("Fragment Shader error: ", 0), 0u) << out;
    // Cleaning up after a failed Init has to be possible, and the cache must then hold as many
    // entries as before the attempt.
    plugin.effect.DeInitGL();
    EXPECT_EQ(ffgl::ProgramCacheSize(), entries);
}

// A set is compiled as a whole and then checked: the broken member reports its message and fails the
// set, the others are built and cached, and building them again compiles nothing.
TEST_F(FrameDriver, ProgramSetBuildsTheGoodMembersAndReportsTheBadOne) {
    const std::string vs = "#version 410 core\nvoid main() { gl_Position = vec4(0.0); }\n";
    const std::string good = "#version 410 core\nout vec4 c;\nvoid main() { c = vec4(0.25); }\n";
    // Differs from the first text only in its constant, which must be enough to give it a program
    // of its own.
    const std::string other = "#version 410 core\nout vec4 c;\nvoid main() { c = vec4(0.5); }\n";
    const std::string broken = "#version 410 core\nout vec4 c;\nvoid main() { c = missing; }\n";
    ffgl::ShaderProgram a, b, bad;
    const int builds = ffgl::ProgramBuildCount();
    GLDebugListener::Expected compileError(GL_DEBUG_SOURCE_SHADER_COMPILER);
    ::testing::internal::CaptureStdout();
    // The broken member stands in the middle, so a set that stopped at the first error would leave
    // b unbuilt.
    EXPECT_FALSE(ffgl::BuildPrograms({{&a, vs, good}, {&bad, vs, broken}, {&b, vs, other}}));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("Fragment Shader error: ", 0), 0u) << out;
    // Searches again from just past the first hit; finding nothing means the text occurs once.
    EXPECT_EQ(out.find("Shader error", out.find("Shader error") + 1), std::string::npos) << "one message only: " << out;
    EXPECT_TRUE(a.IsReady());
    EXPECT_TRUE(b.IsReady());
    EXPECT_FALSE(bad.IsReady());
    EXPECT_NE(a.Handle(), b.Handle());
    // Only the two members that became ready count as builds; the failed one does not.
    EXPECT_EQ(ffgl::ProgramBuildCount(), builds + 2);
    ffgl::ShaderProgram a2, b2;
    EXPECT_TRUE(ffgl::BuildPrograms({{&a2, vs, good}, {&b2, vs, other}}));
    EXPECT_EQ(a2.Handle(), a.Handle());
    EXPECT_EQ(b2.Handle(), b.Handle());
    EXPECT_EQ(ffgl::ProgramBuildCount(), builds + 2);
    // Released before the last check, so that a GL error raised while releasing is caught as well.
    for (ffgl::ShaderProgram* p : {&a, &b, &a2, &b2}) p->Release();
    EXPECT_NO_GL_ERROR();
}

// A build started without waiting ends ready or reported, goes into the cache like any other, is taken
// from the cache at once when it is there, and leaves nothing behind when released half way.
TEST_F(FrameDriver, StartedBuildsEndReadyOrReportedAndShareTheCache) {
    const std::string vs = "#version 410 core\nvoid main() { gl_Position = vec4(0.0); }\n";
    const std::string good = "#version 410 core\nout vec4 c;\nuniform float k;\nvoid main() { c = vec4(k); }\n";
    const std::string broken = "#version 410 core\nout vec4 c;\nvoid main() { c = lost; }\n";
    // FinishBuild has to be called repeatedly, since it is what moves a started build to its end.
    // The limit is 2000 waits of 5 ms, about ten seconds; a build still pending then makes this
    // return false.
    auto finish = [](ffgl::ShaderProgram& p) {
        // A driver that compiles in the background says when it is done; none takes this long.
        for (int i = 0; i < 2000 && !p.FinishBuild(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return !p.BuildPending();
    };
    const int builds = ffgl::ProgramBuildCount();
    ffgl::ShaderProgram a, bad;
    a.StartBuild(vs, good);
    EXPECT_TRUE(a.BuildPending());
    EXPECT_FALSE(a.IsReady()) << "nothing to draw with before the build has ended";
    ASSERT_TRUE(finish(a));
    EXPECT_TRUE(a.IsReady());
    // The shader uses k in its output, so the linker keeps it. A uniform that is not active would
    // give -1.
    EXPECT_GE(a.Location("k"), 0);
    EXPECT_EQ(ffgl::ProgramBuildCount(), builds + 1);

    GLDebugListener::Expected compileError(GL_DEBUG_SOURCE_SHADER_COMPILER);
    ::testing::internal::CaptureStdout();
    // Output is captured across both the start and the finish, so the message is found whichever
    // of the two prints it.
    bad.StartBuild(vs, broken);
    const bool ended = finish(bad);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ended);
    EXPECT_FALSE(bad.IsReady());
    EXPECT_EQ(out.rfind("Fragment Shader error: ", 0), 0u) << out;
    EXPECT_EQ(ffgl::ProgramBuildCount(), builds + 1);

    ffgl::ShaderProgram again, blocking;
    // The same two texts as a, which is still held, so the program is there at once and no pending
    // phase follows. The blocking Build below finds the same entry.
    again.StartBuild(vs, good);
    EXPECT_FALSE(again.BuildPending());
    EXPECT_EQ(again.Handle(), a.Handle()) << "taken from the cache";
    ASSERT_TRUE(blocking.Build(vs, good));
    EXPECT_EQ(blocking.Handle(), a.Handle());

    // Released while under way: its program is deleted, and nothing reaches the cache.
    const int entries = ffgl::ProgramCacheSize();
    ffgl::ShaderProgram dropped;
    // A text this test has not built before. One already in the cache would be ready at once, and
    // there would be no build to abandon.
    dropped.StartBuild(vs, "#version 410 core\nout vec4 c;\nvoid main() { c = vec4(0.75); }\n");
    dropped.Release();
    EXPECT_FALSE(dropped.BuildPending());
    EXPECT_EQ(ffgl::ProgramCacheSize(), entries);
    for (ffgl::ShaderProgram* p : {&a, &again, &blocking}) p->Release();
    EXPECT_NO_GL_ERROR();
}

// A program goes Empty -> Ready or Failed; a failed build is not tried again (nor reported again) until the
// program is released. Handles of a table of names set what the names set and report an undeclared name once.
TEST_F(FrameDriver, ProgramsBuildOnceAndSetUniformsThroughHandles) {
    const std::string vs = "#version 410 core\nvoid main() { gl_Position = vec4(0.0); }\n";
    // All three uniforms feed the output, so none is optimised away and each has a location to
    // query below.
    const std::string good =
        "#version 410 core\nout vec4 c;\nuniform float k;\nuniform vec2 v;\nuniform sampler2D t;\n"
        "void main() { c = vec4(k, v, 1.0) + texture(t, v); }\n";
    const std::string broken = "#version 410 core\nout vec4 c;\nvoid main() { c = gone; }\n";

    ffgl::ShaderProgram bad;
    EXPECT_EQ(bad.State(), ffgl::ProgramState::Empty);
    {
        GLDebugListener::Expected compileError(GL_DEBUG_SOURCE_SHADER_COMPILER);
        ::testing::internal::CaptureStdout();
        EXPECT_FALSE(bad.BuildOnce(vs, broken));
        // The second call must return the remembered failure without compiling; a second message
        // in the captured output would show that it tried again.
        EXPECT_FALSE(bad.BuildOnce(vs, broken));
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(bad.State(), ffgl::ProgramState::Failed);
        EXPECT_EQ(out.find("Shader error", out.find("Shader error") + 1), std::string::npos) << "tried twice: " << out;
        // Release is what forgets the failure: the state goes from Failed back to Empty, and the
        // next BuildOnce compiles and reports again.
        bad.Release();
        EXPECT_EQ(bad.State(), ffgl::ProgramState::Empty);
        ::testing::internal::CaptureStdout();
        EXPECT_FALSE(bad.BuildOnce(vs, broken));
        EXPECT_NE(::testing::internal::GetCapturedStdout().find("Shader error"), std::string::npos)
            << "tried again after release";
    }

    ffgl::ShaderProgram p;
    ASSERT_TRUE(p.BuildOnce(vs, good));
    EXPECT_EQ(p.State(), ffgl::ProgramState::Ready);
    const GLuint handle = p.Handle();
    // The broken text is passed on purpose. The state decides, not the source, so the call
    // succeeds and the handle stays the same.
    EXPECT_TRUE(p.BuildOnce(vs, broken)) << "a ready program is kept, whatever text comes";
    EXPECT_EQ(p.Handle(), handle);

    // A name's position in the table is the index given to Set: 0 is k, 1 is v and 2 is the
    // undeclared one.
    static const ffgl::UniformTable kNames{"k", "v", "notDeclared"};
    // Uniform calls act on the program in use, so it has to be current before values are set.
    glUseProgram(p.Handle());
    ::testing::internal::CaptureStdout();
    const ffgl::Uniforms u = p.Resolve(kNames);
    // Resolving the same table twice must not list the undeclared name twice, which
    // MissingUniforms confirms below.
    p.Resolve(kNames);
    ::testing::internal::GetCapturedStdout();
    u.Set(0, 0.5f);
    u.Set(1, 0.25f, 0.75f);
    u.Set(2, 1.0f);  // no location: nothing is sent, no GL error
    static const ffgl::UniformTable kSampler{"t"};
    p.SetSamplerUnit(kSampler, 3);
    // Setting the same unit again must leave it at 3 and raise no error.
    p.SetSamplerUnit(kSampler, 3);
    GLfloat k = 0.0f, v[2] = {0.0f, 0.0f};
    // Starts at -1 so that a query that writes nothing cannot be mistaken for a valid unit.
    GLint unit = -1;
    glGetUniformfv(p.Handle(), p.Location("k"), &k);
    glGetUniformfv(p.Handle(), p.Location("v"), v);
    glGetUniformiv(p.Handle(), p.Location("t"), &unit);
    // Exact comparison is sound here, because 0.5, 0.25 and 0.75 have exact binary
    // representations.
    EXPECT_EQ(k, 0.5f);
    EXPECT_EQ(v[0], 0.25f);
    EXPECT_EQ(v[1], 0.75f);
    EXPECT_EQ(unit, 3);
    EXPECT_EQ(p.MissingUniforms(), std::vector<std::string>{"notDeclared"}) << "reported once";
    glUseProgram(0);
    p.Release();
    EXPECT_NO_GL_ERROR();
}

TEST_F(FrameDriver, SteadyFramesCreateNoGLObjects) {
    PluginHarness<IMAG_ASCII> plugin(64, 36);
    // The 75% scale brings in the intermediate target and its blit, so the steady state being
    // measured includes the scaled output path.
    plugin.Set("Render_Scale", 2.0f);
    plugin.Set("Motion_Mode", 1.0f);
    plugin.Set("Scope", 1.0f);
    ASSERT_TRUE(plugin.Init());
    const GLuint input = MakeSolidTexture(64, 36, 0.5f, 0.5f, 0.5f, 1.0f);
    // The first frames may create targets and programs, so the counters are read only after three
    // of them.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(plugin.Frame(input, i / 60.0), ffgl::FF_SUCCESS);
    const int targets = quarn::RenderTargetCreateCount(), builds = ffgl::ProgramBuildCount();
    GLuint probeBefore = 0, probeAfter = 0;
    // The target counter sees only render targets; two probes around the frames also catch
    // textures made by other means. This relies on the driver handing out rising names: after 12
    // the second probe expects 13, and a texture created and kept in between would make it 14.
    glGenTextures(1, &probeBefore);
    for (int i = 3; i < 6; ++i) ASSERT_EQ(plugin.Frame(input, i / 60.0), ffgl::FF_SUCCESS);
    glGenTextures(1, &probeAfter);
    EXPECT_EQ(quarn::RenderTargetCreateCount(), targets);
    EXPECT_EQ(ffgl::ProgramBuildCount(), builds);
    EXPECT_EQ(probeAfter, probeBefore + 1) << "a texture name was taken between the probes";
    GLuint probes[2] = {probeBefore, probeAfter};
    glDeleteTextures(2, probes);
    glDeleteTextures(1, &input);
}

TEST_F(FrameDriver, FieldTargetsFollowTheAspectRatioAndComeBackAfterRelease) {
    PluginHarness<IMAG_ASCII> plugin(64, 36);
    ASSERT_TRUE(plugin.Init());
    const GLuint input = MakeSolidTexture(64, 36, 0.5f, 0.5f, 0.5f, 1.0f);
    ASSERT_EQ(plugin.Frame(input, 0.0), ffgl::FF_SUCCESS);
    // The field width is 480 and the height follows the aspect: 480 * 36 / 64 = 270.
    EXPECT_EQ(plugin.effect.Fields().FieldSize(), (quarn::Size{480, 270}));
    const int made = quarn::RenderTargetCreateCount();
    // 128 x 72 is again 16:9, so the fields would come out at 480 x 270 and nothing needs making,
    // although the output size has doubled.
    const ffgl::FFGLViewportStruct sameAspect{0, 0, 128, 72};
    plugin.effect.Resize(&sameAspect);
    ASSERT_EQ(plugin.Frame(input, 1 / 60.0), ffgl::FF_SUCCESS);
    EXPECT_EQ(quarn::RenderTargetCreateCount(), made) << "same aspect keeps the field group";
    const ffgl::FFGLViewportStruct square{0, 0, 64, 64};
    plugin.effect.Resize(&square);
    ASSERT_EQ(plugin.Frame(input, 2 / 60.0), ffgl::FF_SUCCESS);
    EXPECT_EQ(plugin.effect.Fields().FieldSize(), (quarn::Size{480, 480}));
    // The frames before and after the change are at 1/60 and 2/60 s. Remaking the fields must not
    // restart the clock, so the step is still 1/60.
    EXPECT_FLOAT_EQ(plugin.effect.Fields().Step().analysisDt, 1.0f / 60.0f);

    plugin.effect.DeInitGL();
    EXPECT_EQ(plugin.effect.Fields().FieldSize(), (quarn::Size{0, 0}));
    ASSERT_EQ(plugin.effect.InitGL(&square), ffgl::FF_SUCCESS);
    // Read after InitGL, so targets made during initialisation are not credited to the frame.
    const int beforeFrame = quarn::RenderTargetCreateCount();
    ASSERT_EQ(plugin.Frame(input, 3 / 60.0), ffgl::FF_SUCCESS);
    EXPECT_GT(quarn::RenderTargetCreateCount(), beforeFrame) << "the first frame makes the field group again";
    glDeleteTextures(1, &input);
}

// Hosts are supposed to hand over their context in the default state; one that does not still gets
// the picture and every switch back as it left it.
TEST_F(FrameDriver, HostStateOutsideTheDefaultsNeitherBreaksTheFrameNorIsChanged) {
    const int W = 48, H = 32;
    const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    // Made before the unpack buffer is bound. With one bound, an upload treats its data pointer as
    // an offset into that buffer.
    const GLuint input = MakeSolidTexture(W, H, colour[0], colour[1], colour[2], colour[3]);
    GLuint unpack = 0;
    glGenBuffers(1, &unpack);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, unpack);
    // Only 16 bytes, too small for a real upload, so an upload in Init or in a frame that forgot
    // to unbind the buffer would raise a GL error instead of passing unnoticed.
    glBufferData(GL_PIXEL_UNPACK_BUFFER, 16, nullptr, GL_STATIC_DRAW);
    // Full scale draws straight to the host and 50% goes through the target and its blit, so both
    // output paths meet the altered state.
    for (float option : {1.0f, 3.0f}) {
        SCOPED_TRACE(option);
        PluginHarness<IMAG_ASCII> plugin(W, H);
        plugin.Set("Mix", 0.0f);
        plugin.Set("Render_Scale", option);
        ASSERT_TRUE(plugin.Init());
        // Has to come before the scissor test is enabled, or the clear would reach only 1 of the
        // 1536 pixels.
        FillWithMarker(plugin.output.Framebuffer());
        // Every one of these would hide or clip the passes' output.
        glEnable(GL_BLEND);
        // Zero times the source plus one times the destination leaves the old pixel, so a pass
        // that kept this blending would draw nothing visible.
        glBlendFunc(GL_ZERO, GL_ONE);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 1, 1);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_NEVER);
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT_AND_BACK);
        const GLint vp[4] = {0, 0, W, H};
        const ffgl::FFResult result = HostFrame(plugin.effect, plugin.output.Framebuffer(), vp, input, W, H);
        EXPECT_TRUE(glIsEnabled(GL_BLEND) && glIsEnabled(GL_SCISSOR_TEST) && glIsEnabled(GL_DEPTH_TEST) &&
                    glIsEnabled(GL_CULL_FACE));
        EXPECT_EQ(ffgl::GetInteger(GL_PIXEL_UNPACK_BUFFER_BINDING), static_cast<GLint>(unpack));
        EXPECT_EQ(ffgl::GetInteger(GL_BLEND_DST_RGB), GL_ONE);
        // The defaults are put back before the result is asserted, because a failing ASSERT leaves
        // the function at once and would hand this state to whatever runs next.
        glDisable(GL_BLEND);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glBlendFunc(GL_ONE, GL_ZERO);
        glDepthFunc(GL_LESS);
        glCullFace(GL_BACK);
        ASSERT_EQ(result, ffgl::FF_SUCCESS);
        const std::vector<float> pixels = plugin.Read();
        int wrong = 0;
        for (size_t i = 0; i < pixels.size(); i += 4) wrong += !Near(&pixels[i], colour);
        EXPECT_EQ(wrong, 0);
    }
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glDeleteBuffers(1, &unpack);
    glDeleteTextures(1, &input);
    EXPECT_NO_GL_ERROR();
}

// The host viewport decides the render size; a viewport larger than the framebuffer is legal and
// keeps these frames cheap, since only the framebuffer's own pixels are shaded.
TEST_F(FrameDriver, InertiaPrefilterRunsOnlyOnBigOutputs) {
    // The size decision and the pass are expected separately: big depends on the viewport alone,
    // while ran also needs inertia. The third case is big and still must not run the pass.
    struct Case {
        GLint w, h;
        float inertia;
        bool big, ran;
    };
    const Case cases[] = {
        {3840, 2160, 1.0f, true, true},
        {2560, 1440, 1.0f, false, false},
        {3840, 2160, 0.0f, true, false},
    };
    const GLuint input = MakeSolidTexture(32, 18, 0.5f, 0.5f, 0.5f, 1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        PluginHarness<IMAG_ASCII> plugin(32, 18);
        plugin.Set("Render_Scale", 1.0f);
        plugin.Set("Inertia", c.inertia);
        ASSERT_TRUE(plugin.Init());
        const GLint vp[4] = {0, 0, c.w, c.h};
        // This first frame creates the field targets, so that there is something to clear. The
        // frame after the clear then shows whether the pass writes.
        ASSERT_EQ(HostFrame(plugin.effect, plugin.output.Framebuffer(), vp, input, 32, 18), ffgl::FF_SUCCESS);
        const quarn::RenderTarget& prefilter = plugin.effect.Fields().InertiaField();
        prefilter.Clear();
        ASSERT_EQ(HostFrame(plugin.effect, plugin.output.Framebuffer(), vp, input, 32, 18), ffgl::FF_SUCCESS);
        EXPECT_EQ(plugin.effect.LastFrame().bigOutput, c.big);
        // The pre-filter writes alpha 1 everywhere; a cleared target that was not written stays 0.
        const std::vector<float> pixels = ReadPixels(prefilter.Framebuffer(), 480, 270);
        // Index 3 is the alpha of the first pixel; one pixel is enough, because the pass either
        // covers the whole target or does not run.
        EXPECT_FLOAT_EQ(pixels[3], c.ran ? 1.0f : 0.0f);
    }
    glDeleteTextures(1, &input);
}

}  // namespace
