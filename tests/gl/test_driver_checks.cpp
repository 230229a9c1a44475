// What catches the faults one driver tolerates and another does not: a GL error the driver reports inside a
// pass fails the test naming the pass, and a pass that samples a texture its own framebuffer draws into is
// reported before it draws.
#include <gtest/gtest-spi.h>

#include <map>
#include <string>
#include <vector>

#include "PassFixtures.h"

namespace {

using quarn::FeedbackLoopHandler;
using quarn::PassName;
using quarn::PassTarget;
using quarn::RenderTarget;
using quarn::TargetPair;
using quarn::testing::GLDebugListener;
using quarn::testing::GLTestContext;
using quarn::testing::MakeSolidTexture;
using quarn::testing::Target;
using quarn::testing::Texture;

// The expected failure text, message keys and report name below spell this name out, so renaming
// it means changing all three tests.
constexpr PassName kProbe{"probe pass", quarn::PassGroup::Main};
const ffgl::UniformTable kMaxUV{"maxUV"};
const ffgl::UniformTable kInputTexture{"inputTexture"};

class DriverChecks : public quarn::testing::PassSuite {};

// `set` is a plain function pointer, so its lambdas cannot capture and must reach everything
// through `program`; `error` is the code glGetError has to return once the draws are done.
struct UniformCase {
    const char* what;
    void (*set)(ffgl::ShaderProgram& program);
    GLenum error;
};

TEST_F(DriverChecks, AGLErrorInsideAPassFailsTheTestNamingThePass) {
    ASSERT_TRUE(GLTestContext::Get().DebugOutput().Installed()) << "Mesa's drivers offer debug contexts";
    Target target(8, 8, GL_RGBA8);
    Texture input(MakeSolidTexture(8, 8, 0.5f, 0.5f, 0.5f, 1.0f));
    ffgl::ShaderProgram& program = Program(shaders::history_copy);
    // GL rejects both calls as they are made: a sampler's value must be below the combined texture
    // unit limit, and a vec2 takes only two-component float calls.
    const UniformCase cases[] = {
        {"sampler set to a unit past the last one",
         [](ffgl::ShaderProgram& p) { p.Resolve(kInputTexture).Set(0, 4096); }, GL_INVALID_VALUE},
        {"vec2 set through an integer call", [](ffgl::ShaderProgram& p) { glUniform1i(p.Location("maxUV"), 1); },
         GL_INVALID_OPERATION},
    };
    for (const UniformCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto draw = [&] {
            runner.Draw(
                kProbe, PassTarget::Of(target.rt), program, {{quarn::samplers::inputTexture, 0, input.id}},
                [&](ffgl::ShaderProgram& p) {
                    // Set correctly first, so that the call in `c.set` is the one error;
                    // EXPECT_NONFATAL_FAILURE accepts exactly one failure.
                    p.Resolve(kMaxUV).Set(0, 1.0f, 1.0f);
                    c.set(p);
                },
                [] {});
        };
        // Each macro matches a single substring, so the pass is drawn twice to check both the
        // severity and the pass name.
        EXPECT_NONFATAL_FAILURE(draw(), "GL error (high, API");
        EXPECT_NONFATAL_FAILURE(draw(), "in pass \"probe pass\"");
        // GL holds an error code until it is read, so one read covers both draws. It also clears
        // the flag, which would otherwise show up as the wrong code in the next case.
        EXPECT_EQ(glGetError(), c.error);
    }
}

TEST_F(DriverChecks, OtherMessagesAreGatheredOncePerTestWithTheirCount) {
    ASSERT_TRUE(GLTestContext::Get().DebugOutput().Installed());
    Target target(8, 8, GL_RGBA8);
    Texture input(MakeSolidTexture(8, 8, 0.5f, 0.5f, 0.5f, 1.0f));
    for (int i = 0; i < 3; ++i)
        runner.Draw(
            kProbe, PassTarget::Of(target.rt), Program(shaders::history_copy),
            {{quarn::samplers::inputTexture, 0, input.id}},
            [](ffgl::ShaderProgram& p) {
                p.Resolve(kMaxUV).Set(0, 1.0f, 1.0f);
                // The length of -1 tells GL the text is null-terminated. Type, severity, source
                // and id 7 all appear in the expected key.
                glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_PERFORMANCE, 7,
                                     GL_DEBUG_SEVERITY_MEDIUM, -1, "slow path taken");
            },
            [] {});
    // The same message with no pass running gets its own key, so the four inserts count as 3 and
    // 1, not 4.
    glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_PERFORMANCE, 7, GL_DEBUG_SEVERITY_MEDIUM, -1,
                         "slow path taken");
    const std::map<std::string, int>& pending = GLDebugListener::Get().Pending();
    const std::map<std::string, int> want = {
        {"GL performance (medium, application 7) in pass \"probe pass\": slow path taken", 3},
        {"GL performance (medium, application 7) outside any pass: slow path taken", 1}};
    // Comparing whole maps means that any further message gathered during the test fails it too.
    EXPECT_EQ(pending, want);
}

struct Report {
    std::string pass;
    GLuint texture, framebuffer;
};

// Record receives no context argument, so it shares this static list with the test. The list
// outlives a draw and has to be cleared before each case.
std::vector<Report>& Reports() {
    static std::vector<Report> reports;
    return reports;
}

void Record(const char* pass, GLuint texture, GLuint framebuffer) {
    Reports().push_back({pass, texture, framebuffer});
}

struct LoopCase {
    const char* what;
    PassTarget target;
    GLuint sampled;
    bool loop;
};

TEST_F(DriverChecks, APassSamplingATextureItsFramebufferDrawsIntoIsReported) {
    ASSERT_TRUE(quarn::kFeedbackLoopChecks) << "builds with the tests check every draw";
    Target first(8, 8, GL_RGBA8), second(8, 8, GL_RGBA8);
    Texture other(MakeSolidTexture(8, 8, 0.5f, 0.5f, 0.5f, 1.0f));
    TargetPair pair;
    ASSERT_TRUE(pair.Create(first.rt, second.rt));
    ffgl::ShaderProgram& program = Program(shaders::history_copy);
    // The last case samples a texture that is attached to the pair but not to the framebuffer
    // being drawn, so it must stay unreported.
    const LoopCase cases[] = {
        {"its own target", PassTarget::Of(first.rt), first.rt.Texture(), true},
        {"attachment 0 of a pair", PassTarget::Of(pair), first.rt.Texture(), true},
        {"attachment 1 of a pair", PassTarget::Of(pair), second.rt.Texture(), true},
        {"another texture", PassTarget::Of(first.rt), other.id, false},
        {"the other target into a single one", PassTarget::Of(second.rt), first.rt.Texture(), false},
    };
    const FeedbackLoopHandler previous = quarn::SetFeedbackLoopHandler(Record);
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.what);
        Reports().clear();
        // NOTE: the loops are drawn after the report; llvmpipe draws them without complaint.
        runner.Draw(
            kProbe, c.target, program, {{quarn::samplers::inputTexture, 0, c.sampled}},
            [](ffgl::ShaderProgram& p) { p.Resolve(kMaxUV).Set(0, 1.0f, 1.0f); }, [] {});
        // Asserted, not expected, because the checks below index the first report. It also rules
        // out duplicates: a loop gives exactly one.
        ASSERT_EQ(Reports().size(), c.loop ? 1u : 0u);
        if (!c.loop) continue;
        EXPECT_EQ(Reports()[0].pass, "probe pass");
        EXPECT_EQ(Reports()[0].texture, c.sampled);
        EXPECT_EQ(Reports()[0].framebuffer, c.target.framebuffer);
    }
    quarn::SetFeedbackLoopHandler(previous);
    pair.Release();
}

}  // namespace
