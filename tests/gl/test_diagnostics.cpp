// The performance log with a fake monotonic clock and temporary documents folders (a FIFO and links
// among them), the pass
// timings' line, two instances on two GL contexts with timings on, and the host's GL state with
// every diagnostic and every kind of effect memory switched on.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include "../common/TestFiles.h"
#include "GLState.h"
#include "MemoryTestEffect.h"
#include "PluginHarness.h"
#include "diagnostics/LogWriter.h"
#include "diagnostics/PassTimings.h"
#include "diagnostics/PerfLog.h"
#include "effects/ascii/IMAG_ASCII.h"
#include "platform/Files.h"

namespace {

namespace diag = quarn::diagnostics;
using platform::PathExists;
using quarn::testing::GLTest;
using quarn::testing::MakeSolidTexture;
using quarn::testing::PluginHarness;
using quarn::testing::ReadFile;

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
        // The frame that hands file work over waits for it here, so each frame sees its own scan's result and a
        // line is in the file when the frame returns; the test of a hanging folder switches this off.
        diag::SetLogWriterWaitsForTesting(true);
        diag::SetPerfClockForTesting(&FakeClock);
        diag::SetPerfCandidatesForTesting(&ThreeFolders);
        diag::SetPerfLogName("Quarn ASCII");
        fakeNow = 1000.0;
        input = MakeSolidTexture(64, 36, 0.5f, 0.5f, 0.5f, 1.0f);
    }
    void TearDown() override {
        unsetenv("FX_PERF");
        diag::SetLogWriterWaitsForTesting(false);
        diag::SetLogFileCallsForTesting(nullptr, nullptr);
        diag::SetPerfClockForTesting(nullptr);
        diag::SetPerfCandidatesForTesting(nullptr);
        diag::ResetPerfSharedStateForTesting();
        glDeleteTextures(1, &input);
        std::system(("rm -rf " + tempRoot).c_str());
        GLTest::TearDown();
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
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(PathExists(ThreeFolders()[i] + "perf.log"));

    const std::string marker = ThreeFolders()[2] + "perf_on";
    std::ofstream(marker).close();
    RunUntil(plugin, 1010.0, 1.0);  // the checks at 1003, 1006 and 1009 were before or at the rescans
    EXPECT_TRUE(plugin.effect.PerfLogState().Enabled());
    EXPECT_EQ(plugin.effect.PerfLogState().Folder(), ThreeFolders()[2]);
    RunUntil(plugin, 1015.0, 1.0);
    EXPECT_EQ(Lines(Log(2)), 1);
    EXPECT_FALSE(PathExists(ThreeFolders()[0] + "perf.log"));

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
    EXPECT_FALSE(PathExists(tempRoot + "/missing")) << "folders are never created";
}

// A FIFO that nobody reads would block an ordinary open for writing until a reader comes. A watchdog plays the late
// reader whenever no frame has finished for 15 s, so that a frame that does wait returns and the test fails
// instead of hanging; a slow machine only makes the frames slow, not stuck.
TEST_F(PerfLogTest, AFifoNamedPerfLogNeverBlocksAFrame) {
    const std::string fifo = ThreeFolders()[0] + "perf.log";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    setenv("FX_PERF", "1", 1);
    PluginHarness<IMAG_ASCII> plugin(64, 36);
    ASSERT_TRUE(plugin.Init());
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false, hadToRead = false;
    std::atomic<int> frames{0};
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        int seen = -1;
        while (!finished.wait_for(lock, std::chrono::seconds(15), [&] { return done; })) {
            const int now = frames.load();
            if (now != seen) {
                seen = now;
                continue;
            }
            hadToRead = true;
            const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(500));  // while the frame writes its line
            if (reader >= 0) close(reader);
            lock.lock();
        }
    });
    bool rendered = true;
    for (; rendered && fakeNow <= 1011.0; fakeNow += 1.0) {  // two log lines are due
        rendered = plugin.Frame(input, fakeNow) == ffgl::FF_SUCCESS;
        frames.fetch_add(1);
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    finished.notify_one();
    watchdog.join();
    EXPECT_TRUE(rendered);
    EXPECT_FALSE(hadToRead) << "a frame waited for a reader of the FIFO";
    EXPECT_TRUE(plugin.effect.PerfLogState().Enabled());
}

// A documents folder on a network share that stopped answering: its status queries and then its appends hang until
// the test lets them go (a watchdog lets them go after five minutes, so that code that waits fails instead of hanging).
// Frames go on all the while, none of them makes a file call, and lines beyond the queue's capacity are dropped
// and counted.
struct HangingFolder {
    std::mutex mutex;
    std::condition_variable changed;
    bool scansHang = true, appendsHang = true;
    int hangingScans = 0, hangingAppends = 0;
    int appended = 0;
    std::thread::id renderThread;
    bool calledOnRenderThread = false;

    // Blocks while `hangs` (up to five minutes), counting the call in `waiting` meanwhile.
    void Hang(bool HangingFolder::*hangs, int HangingFolder::*waiting) {
        std::unique_lock<std::mutex> lock(mutex);
        if (std::this_thread::get_id() == renderThread) calledOnRenderThread = true;
        ++(this->*waiting);
        changed.notify_all();
        changed.wait_for(lock, std::chrono::minutes(5), [&] { return !(this->*hangs); });
        --(this->*waiting);
    }
    bool WaitFor(int HangingFolder::*count, int atLeast) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::minutes(5), [&] { return this->*count >= atLeast; });
    }
    template <typename T>
    T Read(T HangingFolder::*field) {
        std::lock_guard<std::mutex> lock(mutex);
        return this->*field;
    }
    void Release(bool HangingFolder::*hangs) {
        std::lock_guard<std::mutex> lock(mutex);
        this->*hangs = false;
        changed.notify_all();
    }
};
HangingFolder* hanging = nullptr;

TEST_F(PerfLogTest, AFolderThatHangsNeverHoldsAFrame) {
    HangingFolder folder;
    folder.renderThread = std::this_thread::get_id();
    hanging = &folder;
    // However the test ends, the writer is let go and done before the folder goes away.
    struct LetGo {
        ~LetGo() {
            hanging->Release(&HangingFolder::scansHang);
            hanging->Release(&HangingFolder::appendsHang);
            diag::WaitForLogWriterForTesting();
            diag::SetLogFileCallsForTesting(nullptr, nullptr);
            hanging = nullptr;
        }
    } letGo;
    diag::SetLogWriterWaitsForTesting(false);
    diag::SetLogFileCallsForTesting(
        [](const std::string& path) {
            hanging->Hang(&HangingFolder::scansHang, &HangingFolder::hangingScans);
            return PathExists(path);
        },
        [](const std::string& path, const std::string& text) {
            hanging->Hang(&HangingFolder::appendsHang, &HangingFolder::hangingAppends);
            {
                std::lock_guard<std::mutex> lock(hanging->mutex);
                ++hanging->appended;
            }
            return platform::AppendToFile(path, text);
        });
    setenv("FX_PERF", "1", 1);
    PluginHarness<IMAG_ASCII> plugin(64, 36);
    ASSERT_TRUE(plugin.Init());

    // The first frame asks for a scan, whose first status query hangs: the log stays off, frames go on.
    ASSERT_EQ(plugin.Frame(input, fakeNow), ffgl::FF_SUCCESS);
    ASSERT_TRUE(folder.WaitFor(&HangingFolder::hangingScans, 1)) << "no scan was asked for";
    for (int i = 0; i < 20; ++i) ASSERT_EQ(plugin.Frame(input, fakeNow += 1.0), ffgl::FF_SUCCESS);
    EXPECT_FALSE(plugin.effect.PerfLogState().Enabled()) << "on before any folder was known";
    EXPECT_EQ(folder.Read(&HangingFolder::hangingScans), 1) << "the hanging scan is still the only one";

    // The scan comes back; at the next check the log goes on, and its first line hangs in the append. Each frame
    // 5 s after the last is due a line: 40 of them while the first append hangs.
    folder.Release(&HangingFolder::scansHang);
    diag::WaitForLogWriterForTesting();
    ASSERT_EQ(plugin.Frame(input, fakeNow += 3.0), ffgl::FF_SUCCESS);
    ASSERT_TRUE(plugin.effect.PerfLogState().Enabled());
    const int due = 1 + 40;
    for (int i = 0; i < due; ++i) {
        ASSERT_EQ(plugin.Frame(input, fakeNow += 5.0), ffgl::FF_SUCCESS) << i;
        if (i == 0) {
            ASSERT_TRUE(folder.WaitFor(&HangingFolder::hangingAppends, 1));
        }
    }
    EXPECT_EQ(folder.Read(&HangingFolder::hangingAppends), 1);
    EXPECT_EQ(folder.Read(&HangingFolder::appended), 0);
    EXPECT_FALSE(folder.Read(&HangingFolder::calledOnRenderThread)) << "a frame made a file call";
    // One line in the hanging append, the queue full behind it, the rest dropped.
    EXPECT_EQ(diag::DroppedLogLines(), static_cast<uint64_t>(due - 1 - static_cast<int>(diag::kLogQueueCapacity)));

    folder.Release(&HangingFolder::appendsHang);
    diag::WaitForLogWriterForTesting();
    EXPECT_EQ(folder.Read(&HangingFolder::appended), 1 + static_cast<int>(diag::kLogQueueCapacity));
    EXPECT_EQ(Lines(Log(0)), 1 + static_cast<int>(diag::kLogQueueCapacity));
    EXPECT_FALSE(folder.Read(&HangingFolder::calledOnRenderThread));
}

// A link where the log or its folder should be: nothing is written, not through the link and not anywhere else.
TEST_F(PerfLogTest, ALinkedLogOrFolderIsNeverWrittenThrough) {
    const std::string outside = tempRoot + "/outside";
    ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
    const std::string victim = outside + "/victim.txt";
    const struct {
        const char* what;
        std::function<int(const std::string& folder)> make;  // 0 when made
    } cases[] = {
        {"perf.log links to a file",
         [&](const std::string& f) { return symlink(victim.c_str(), (f + "perf.log").c_str()); }},
        {"perf.log is a dangling link",
         [&](const std::string& f) { return symlink((outside + "/created.txt").c_str(), (f + "perf.log").c_str()); }},
        {"the folder links to another folder",
         [&](const std::string& f) {
             const std::string folder = f.substr(0, f.size() - 1);
             return rmdir(folder.c_str()) | symlink(outside.c_str(), folder.c_str());
         }},
    };
    setenv("FX_PERF", "1", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(victim, std::ios::binary) << "the user's own file\n";
        const std::string folder = ThreeFolders()[0];
        ASSERT_EQ(c.make(folder), 0);
        diag::ResetPerfSharedStateForTesting();
        PluginHarness<IMAG_ASCII> plugin(64, 36);
        ASSERT_TRUE(plugin.Init());
        RunUntil(plugin, fakeNow + 11.0, 1.0);
        EXPECT_TRUE(plugin.effect.PerfLogState().Enabled());
        EXPECT_EQ(ReadFile(victim), "the user's own file\n");
        EXPECT_FALSE(PathExists(outside + "/created.txt"));
        EXPECT_FALSE(PathExists(outside + "/perf.log"));
        // The next case starts from a plain folder again.
        std::remove((folder + "perf.log").c_str());
        std::remove(folder.substr(0, folder.size() - 1).c_str());
        mkdir(folder.substr(0, folder.size() - 1).c_str(), 0700);
    }
}

TEST_F(PerfLogTest, DeInitialisationDeletesTheTimestampQueries) {
    setenv("FX_PERF", "1", 1);
    PluginHarness<IMAG_ASCII> plugin(64, 36);
    ASSERT_TRUE(plugin.Init());
    RunUntil(plugin, 1002.0, 1.0);
    ASSERT_TRUE(plugin.effect.PerfLogState().QueriesCreated());
    std::vector<GLuint> names;
    for (int i = 0; i < diag::PerfLog::kQueryCount; ++i) names.push_back(plugin.effect.PerfLogState().QueryName(i));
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
    void TearDown() override {
        diag::SetPassTimesEnabledForTesting(false);
        GLTest::TearDown();
    }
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
    std::smatch groups;
    ASSERT_TRUE(std::regex_match(text, groups, kPassLine)) << text;
    // No effect memory, full render scale and Material "None": those groups ran no pass in any frame.
    for (int idle : {3, 4, 5, 7, 8}) EXPECT_EQ(groups[idle].str(), "0.000") << text;
    glDeleteTextures(1, &input);
    EXPECT_NO_GL_ERROR();
}

// A host that times its own call keeps its query running across the frame: the frame is then not measured at all
// (one begin of ours would fail, one end would stop the host's query), and that is said once.
TEST_F(PassTimesTest, AHostsRunningTimerQuerySurvivesAndItsFramesAreNotMeasured) {
    PluginHarness<IMAG_ASCII> plugin(32, 18);
    ASSERT_TRUE(plugin.Init());
    const GLuint input = MakeSolidTexture(32, 18, 0.5f, 0.5f, 0.5f, 1.0f);
    GLuint hostQuery = 0;
    glGenQueries(1, &hostQuery);
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 30; ++i) {
        glBeginQuery(GL_TIME_ELAPSED, hostQuery);
        ASSERT_EQ(plugin.Frame(input, i / 60.0), ffgl::FF_SUCCESS);
        glEndQuery(GL_TIME_ELAPSED);
        EXPECT_NO_GL_ERROR() << "frame " << i;
        GLuint64 ns = 0;
        glGetQueryObjectui64v(hostQuery, GL_QUERY_RESULT, &ns);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "pass timings: frames the host times with its own GL_TIME_ELAPSED query are not measured\n");
    ::testing::internal::CaptureStderr();
    for (int i = 30; i < 60; ++i) ASSERT_EQ(plugin.Frame(input, i / 60.0), ffgl::FF_SUCCESS);
    const std::string text = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::regex_match(text, kPassLine)) << text;
    glDeleteQueries(1, &hostQuery);
    glDeleteTextures(1, &input);
    EXPECT_NO_GL_ERROR();
}

// Every glClear of the frames it is installed for, with the timing slot running at that moment.
class ClearSlots {
public:
    ClearSlots() {
        original = glad_glClear;
        glad_glClear = &Record;
        Slots().clear();
    }
    ~ClearSlots() { glad_glClear = original; }
    static std::vector<int>& Slots() {
        static std::vector<int> slots;
        return slots;
    }

private:
    static void GLAD_API_PTR Record(GLbitfield mask) {
        Slots().push_back(diag::ActivePassSlotForTesting());
        original(mask);
    }
    static inline decltype(glad_glClear) original = nullptr;
};

// A clear is measured with the passes it belongs to: the offscreen target of the main pass (render scale or debris
// capture) and the debris set-up, which decide where the main pass draws, in "main"; the reset of the effect
// memory's state in "state".
TEST_F(PassTimesTest, ClearsAreTimedInTheSlotOfTheirPass) {
    const int kStateSlot = static_cast<int>(diag::PassSlot::State), kMainSlot = static_cast<int>(diag::PassSlot::Main);
    const GLuint input = MakeSolidTexture(32, 18, 0.5f, 0.5f, 0.5f, 1.0f);
    ::testing::internal::CaptureStderr();
    {
        SCOPED_TRACE("50 % render scale, then debris switched on");
        PluginHarness<IMAG_ASCII> plugin(32, 18);
        plugin.Set("Render_Scale", 3.0f);
        ASSERT_TRUE(plugin.Init());
        ASSERT_EQ(plugin.Frame(input, 0.0), ffgl::FF_SUCCESS);  // the analysis targets are made and cleared
        {
            ClearSlots clears;
            ASSERT_EQ(plugin.Frame(input, 1 / 60.0), ffgl::FF_SUCCESS);
            EXPECT_EQ(ClearSlots::Slots(), std::vector<int>{kMainSlot});
        }
        plugin.Set("Material", 3.0f);
        plugin.Set("Debris", 1.0f);
        ClearSlots clears;
        ASSERT_EQ(plugin.Frame(input, 2 / 60.0), ffgl::FF_SUCCESS);
        // The ten state and atlas targets, then the capture target.
        EXPECT_EQ(ClearSlots::Slots(), std::vector<int>(11, kMainSlot));
    }
    {
        SCOPED_TRACE("effect memory restarted by a jump in host time");
        quarn::testing::NextMemorySetup() = quarn::testing::MemorySetup{};
        PluginHarness<quarn::testing::MemoryTestEffect> plugin(32, 18);
        ASSERT_TRUE(plugin.Init());
        ASSERT_EQ(plugin.Frame(input, 0.0), ffgl::FF_SUCCESS);
        ClearSlots clears;
        ASSERT_EQ(plugin.Frame(input, 5.0), ffgl::FF_SUCCESS);
        EXPECT_EQ(ClearSlots::Slots(), std::vector<int>(2, kStateSlot));
    }
    ::testing::internal::GetCapturedStderr();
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
    // GL de-initialisation deletes the set of its own context and leaves the other's.
    const int sets = diag::PassTimingContextCount();
    glDeleteTextures(1, &inputB);
    b.reset();
    EXPECT_EQ(diag::PassTimingContextCount(), sets - 1);
    contexts.UseFirst();
    ASSERT_EQ(a->Frame(inputA, 1.0), ffgl::FF_SUCCESS) << "the first context's set still times";
    glDeleteTextures(1, &inputA);
    a.reset();
    EXPECT_EQ(diag::PassTimingContextCount(), sets - 2);
    EXPECT_NO_GL_ERROR();
}

// A host destroys its context and gets a new one at the same address, so under the same key (the driver does so
// only now and then: both contexts are given one key here). The new context numbers its objects from the start,
// so the host's first queries and vertex arrays take the numbers of the dead context's set and marker. A
// time-elapsed begin on the host's samples-passed query would raise GL_INVALID_OPERATION and change its count.
TEST_F(PassTimesTest, AReplacedContextsQueriesAreNeverTheHosts) {
    SecondContext dead, fresh;
    ASSERT_TRUE(dead.Ok() && fresh.Ok());
    auto timedFrame = [] {
        diag::StartFrameTimings();
        diag::BeginPassSlot(diag::PassSlot::Main);
        diag::EndFrameTimings();
    };
    static const int sharedKey = 0;
    diag::SetPassTimingContextKeyForTesting(&sharedKey);
    dead.UseSecond();
    timedFrame();
    fresh.UseSecond();
    const int sets = diag::PassTimingContextCount();
    GLuint hostQueries[8] = {}, hostArrays[2] = {};
    glGenQueries(8, hostQueries);
    for (GLuint q : hostQueries) {
        glBeginQuery(GL_SAMPLES_PASSED, q);
        glEndQuery(GL_SAMPLES_PASSED);
    }
    glGenVertexArrays(2, hostArrays);
    for (GLuint a : hostArrays) glBindVertexArray(a);
    glBindVertexArray(0);
    ::testing::internal::CaptureStderr();
    for (int frame = 0; frame < 30; ++frame) {
        timedFrame();
        EXPECT_NO_GL_ERROR() << "frame " << frame;
    }
    const std::string text = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::regex_search(text, kPassLine)) << text;
    for (GLuint q : hostQueries) {
        GLuint samples = 1;
        glGetQueryObjectuiv(q, GL_QUERY_RESULT, &samples);
        EXPECT_EQ(samples, 0u) << "query " << q;
    }
    EXPECT_EQ(diag::PassTimingContextCount(), sets) << "the dead context's set is dropped, not kept beside";
    diag::SetPassTimingContextKeyForTesting(nullptr);
    glDeleteQueries(8, hostQueries);
    glDeleteVertexArrays(2, hostArrays);
    EXPECT_NO_GL_ERROR();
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
