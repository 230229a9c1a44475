// The performance log with a fake monotonic clock and temporary documents folders, the pass
// timings' line, two instances on two GL contexts with timings on, and the host's GL state with
// every diagnostic and every kind of effect memory switched on.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

#include "GLState.h"
#include "MemoryTestEffect.h"
#include "PluginHarness.h"
#include "diagnostics/PassTimings.h"
#include "diagnostics/PerfLog.h"
#include "effects/ascii/IMAG_ASCII.h"

namespace {

namespace diag = quarn::diagnostics;
using quarn::testing::GLTest;
using quarn::testing::MakeSolidTexture;
using quarn::testing::PluginHarness;

double fakeNow = 0.0;
double FakeClock() {
    return fakeNow;
}

std::string tempRoot;
std::vector<std::string> ThreeFolders() {
    return {tempRoot + "/one/QuarnFX/", tempRoot + "/two/QuarnFX/", tempRoot + "/three/QuarnFX/"};
}
std::vector<std::string> MissingFolder() {
    return {tempRoot + "/missing/QuarnFX/"};
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Exists(const std::string& path) {
    struct stat s;
    return stat(path.c_str(), &s) == 0;
}

class PerfLogTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        char pattern[] = "/tmp/quarn_perf_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        tempRoot = pattern;
        for (const char* sub : {"/one", "/one/QuarnFX", "/two", "/two/QuarnFX", "/three", "/three/QuarnFX"})
            mkdir((tempRoot + sub).c_str(), 0700);
        unsetenv("FX_PERF");
        diag::ResetPerfSharedStateForTesting();
        diag::SetPerfClockForTesting(&FakeClock);
        diag::SetPerfCandidatesForTesting(&ThreeFolders);
        diag::SetPerfLogName("Quarn ASCII");
        fakeNow = 1000.0;
        input = MakeSolidTexture(64, 36, 0.5f, 0.5f, 0.5f, 1.0f);
    }
    void TearDown() override {
        unsetenv("FX_PERF");
        diag::SetPerfClockForTesting(nullptr);
        diag::SetPerfCandidatesForTesting(nullptr);
        diag::ResetPerfSharedStateForTesting();
        glDeleteTextures(1, &input);
        std::system(("rm -rf " + tempRoot).c_str());
    }
    // Frames every `step` seconds of the fake clock until it reaches `until`.
    void RunUntil(PluginHarness<IMAG_ASCII>& plugin, double until, double step = 0.5) {
        for (; fakeNow <= until + 1e-9; fakeNow += step) ASSERT_EQ(plugin.Frame(input, fakeNow), ffgl::FF_SUCCESS);
    }
    std::string Log(int folder) { return ReadFile(ThreeFolders()[folder] + "perf.log"); }

    GLuint input = 0;
};

int Lines(const std::string& text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

TEST_F(PerfLogTest, WithFxPerfALineEveryFiveSecondsInTheFirstFolder) {
    setenv("FX_PERF", "", 1);  // presence is enough
    PluginHarness<IMAG_ASCII> plugin(64, 36);
    ASSERT_TRUE(plugin.Init());
    RunUntil(plugin, 1004.5);
    EXPECT_EQ(Log(0), "") << "the first line comes 5 s after switching on";
    RunUntil(plugin, 1005.0);  // frames at 1000, 1000.5 ... 1005: eleven in five seconds
    const std::string log = Log(0);
    ASSERT_EQ(Lines(log), 1);
    // The fake clock stands still within a frame, so the CPU times are 0; the GPU figures depend on
    // the driver.
    const std::regex line(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  Quarn ASCII          64x36    scale 100%    2\.2 fps  )"
                          R"(gpu [ -]{0,3}\d+\.\d\d ms \(max [ ]{0,3}\d+\.\d\d\)  cpu  0\.00 ms \(max  0\.00\)\n)");
    EXPECT_TRUE(std::regex_match(log, line)) << log;
    RunUntil(plugin, 1010.0);
    EXPECT_EQ(Lines(Log(0)), 2);
    EXPECT_EQ(Log(1) + Log(2), "");
    EXPECT_TRUE(plugin.effect.PerfLogState().QueriesCreated());
}

TEST_F(PerfLogTest, AMarkerInTheThirdFolderWinsAndSwitchesTheLogOnAndOff) {
    PluginHarness<IMAG_ASCII> plugin(64, 36);
    ASSERT_TRUE(plugin.Init());
    RunUntil(plugin, 1007.0, 1.0);
    EXPECT_FALSE(plugin.effect.PerfLogState().Enabled());
    EXPECT_FALSE(plugin.effect.PerfLogState().QueriesCreated()) << "no GL query while the log is off";
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(Exists(ThreeFolders()[i] + "perf.log"));

    const std::string marker = ThreeFolders()[2] + "perf_on";
    std::ofstream(marker).close();
    RunUntil(plugin, 1010.0, 1.0);  // the checks at 1003, 1006 and 1009 were before or at the rescans
    EXPECT_TRUE(plugin.effect.PerfLogState().Enabled());
    EXPECT_EQ(plugin.effect.PerfLogState().Folder(), ThreeFolders()[2]);
    RunUntil(plugin, 1015.0, 1.0);
    EXPECT_EQ(Lines(Log(2)), 1);
    EXPECT_FALSE(Exists(ThreeFolders()[0] + "perf.log"));

    std::remove(marker.c_str());
    RunUntil(plugin, 1018.0, 1.0);
    EXPECT_FALSE(plugin.effect.PerfLogState().Enabled());
    RunUntil(plugin, 1030.0, 2.0);
    EXPECT_EQ(Lines(Log(2)), 1) << "switching off writes no final line";
}

TEST_F(PerfLogTest, NothingIsWrittenWhenTheFolderDoesNotExist) {
    diag::SetPerfCandidatesForTesting(&MissingFolder);
    setenv("FX_PERF", "1", 1);
    PluginHarness<IMAG_ASCII> plugin(64, 36);
    ASSERT_TRUE(plugin.Init());
    RunUntil(plugin, 1011.0, 1.0);
    EXPECT_TRUE(plugin.effect.PerfLogState().Enabled());
    EXPECT_FALSE(Exists(tempRoot + "/missing")) << "folders are never created";
}

TEST_F(PerfLogTest, DeInitialisationDeletesTheTimestampQueries) {
    setenv("FX_PERF", "1", 1);
    PluginHarness<IMAG_ASCII> plugin(64, 36);
    ASSERT_TRUE(plugin.Init());
    RunUntil(plugin, 1002.0, 1.0);
    ASSERT_TRUE(plugin.effect.PerfLogState().QueriesCreated());
    std::vector<GLuint> names(plugin.effect.PerfLogState().QueryNames(), plugin.effect.PerfLogState().QueryNames() + 8);
    // A generated name becomes a query object when first used; the first pair was used on frame one.
    EXPECT_TRUE(glIsQuery(names[0]) && glIsQuery(names[1]));
    plugin.effect.DeInitGL();
    for (GLuint q : names) EXPECT_FALSE(glIsQuery(q)) << q;
    const ffgl::FFGLViewportStruct viewport{0, 0, 64, 36};
    ASSERT_EQ(plugin.effect.InitGL(&viewport), ffgl::FF_SUCCESS);
    RunUntil(plugin, 1003.0, 1.0);
    EXPECT_TRUE(plugin.effect.PerfLogState().QueriesCreated());
    EXPECT_NO_GL_ERROR();
}

// ---------------------------------------------------------------------------------------------------------------

class PassTimesTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        diag::SetPassTimesEnabledForTesting(true);
    }
    void TearDown() override { diag::SetPassTimesEnabledForTesting(false); }
};

const std::regex kPassLine(
    R"(passes ms: stab (\d+\.\d{3}) fields (\d+\.\d{3}) hist (\d+\.\d{3}) pre (\d+\.\d{3}) state (\d+\.\d{3}) )"
    R"(main (\d+\.\d{3}) blit (\d+\.\d{3}) debris (\d+\.\d{3})\n)");

// The values come from the driver (llvmpipe's timers are far off), so only the line is checked.
TEST_F(PassTimesTest, ALineEveryThirtyFrames) {
    PluginHarness<IMAG_ASCII> plugin(32, 18);
    ASSERT_TRUE(plugin.Init());
    const GLuint input = MakeSolidTexture(32, 18, 0.5f, 0.5f, 0.5f, 1.0f);
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 29; ++i) ASSERT_EQ(plugin.Frame(input, i / 60.0), ffgl::FF_SUCCESS);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(plugin.Frame(input, 29 / 60.0), ffgl::FF_SUCCESS);
    const std::string text = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::regex_match(text, kPassLine)) << text;
    glDeleteTextures(1, &input);
    EXPECT_NO_GL_ERROR();
}

// A second context of its own on the test's display; nothing is shared with the first.
class SecondContext {
public:
    SecondContext() : display(eglGetCurrentDisplay()), first(eglGetCurrentContext()) {
        const EGLint attributes[] = {
            EGL_CONTEXT_MAJOR_VERSION,           4,       EGL_CONTEXT_MINOR_VERSION, 1, EGL_CONTEXT_OPENGL_PROFILE_MASK,
            EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
        context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    }
    ~SecondContext() {
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, first);
        if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
    }
    bool Ok() const { return context != EGL_NO_CONTEXT; }
    void UseSecond() { eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context); }
    void UseFirst() { eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, first); }

private:
    EGLDisplay display;
    EGLContext first;
    EGLContext context = EGL_NO_CONTEXT;
};

// Query objects are not shared between contexts: each context must time with names of its own.
TEST_F(PassTimesTest, TwoInstancesOnTwoContextsBothWork) {
    SecondContext contexts;
    ASSERT_TRUE(contexts.Ok());
    auto a = std::make_unique<PluginHarness<IMAG_ASCII>>(32, 18);
    ASSERT_TRUE(a->Init());
    const GLuint inputA = MakeSolidTexture(32, 18, 0.5f, 0.5f, 0.5f, 1.0f);
    contexts.UseSecond();
    while (glGetError() != GL_NO_ERROR) {}
    auto b = std::make_unique<PluginHarness<IMAG_ASCII>>(32, 18);
    ASSERT_TRUE(b->Init());
    const GLuint inputB = MakeSolidTexture(32, 18, 0.5f, 0.5f, 0.5f, 1.0f);
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 30; ++i) {
        contexts.UseFirst();
        ASSERT_EQ(a->Frame(inputA, i / 60.0), ffgl::FF_SUCCESS);
        EXPECT_NO_GL_ERROR();
        contexts.UseSecond();
        ASSERT_EQ(b->Frame(inputB, i / 60.0), ffgl::FF_SUCCESS);
        EXPECT_NO_GL_ERROR();
    }
    const std::string text = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::regex_search(text, kPassLine)) << text;
    EXPECT_GE(diag::PassTimingContextCount(), 2);
    glDeleteTextures(1, &inputB);
    b.reset();
    contexts.UseFirst();
    glDeleteTextures(1, &inputA);
    a.reset();
}

// ---------------------------------------------------------------------------------------------------------------

TEST_F(PerfLogTest, HostStateIsKeptWithEveryDiagnosticAndEveryKindOfMemoryOn) {
    setenv("FX_PERF", "1", 1);
    diag::SetPassTimesEnabledForTesting(true);
    quarn::testing::NextMemorySetup() = quarn::testing::MemorySetup{};
    PluginHarness<quarn::testing::MemoryTestEffect> plugin(64, 36);
    ASSERT_TRUE(plugin.Init());
    host::DirtyHostObjects dirty = host::CreateDirtyHostObjects();
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 4; ++i) {
        glBindFramebuffer(GL_FRAMEBUFFER, plugin.output.Framebuffer());
        glViewport(2, 3, 60, 30);
        host::ApplyDirtyHostState(dirty);
        const host::GLState before = host::CaptureGLState();
        ffgl::FFGLTextureStruct texture{64, 36, 64, 36, input};
        ffgl::FFGLTextureStruct* textures[1] = {&texture};
        ffgl::ProcessOpenGLStruct frame{1, textures, plugin.output.Framebuffer()};
        plugin.effect.SetTime(i * 2.0);  // every frame restarts state and history
        ASSERT_EQ(plugin.effect.ProcessOpenGL(&frame), ffgl::FF_SUCCESS);
        const std::vector<std::string> diff = host::DiffGLState(before, host::CaptureGLState());
        EXPECT_TRUE(diff.empty()) << diff.front();
        fakeNow += 2.0;
    }
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(plugin.effect.PerfLogState().QueriesCreated());
    EXPECT_GT(plugin.effect.Memory().StateSize().width, 0);
    host::ReleaseDirtyHostObjects(dirty);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glUseProgram(0);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glActiveTexture(GL_TEXTURE0);
    glViewport(0, 0, 64, 36);
    diag::SetPassTimesEnabledForTesting(false);
    quarn::testing::NextMemorySetup() = quarn::testing::MemorySetup{};
    EXPECT_NO_GL_ERROR();
}

}  // namespace
