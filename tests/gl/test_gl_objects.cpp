// Who owns each GL object: counts of live objects, made and deleted through the loader, back where
// they started once an instance is de-initialised; handles that release on move-assignment and on
// destruction, and that keep their hands off GL when no context is current.
#include <cmath>
#include <map>
#include <string>

#include "GLCallHooks.h"
#include "PassAccess.h"
#include "PluginHarness.h"
#include "ShaderSources.h"
#include "effects/ascii/IMAG_ASCII.h"
#include "gl/GLObjects.h"
#include "gl/PingPong.h"
#include "gl/Program.h"
#include "gl/ScopedBindings.h"
#include "gl/ScreenQuad.h"
#include "gl/SharedTargetPool.h"

namespace {

using quarn::PassAccess;
using quarn::RenderTarget;
using quarn::testing::GLCallHooks;
using quarn::testing::GLTest;
using quarn::testing::GLTestContext;
using quarn::testing::MakeSolidTexture;
using quarn::testing::MakeTexture;
using quarn::testing::PluginHarness;

using Live = std::map<std::string, size_t>;

class GLObjects : public GLTest {};

// Every stage on: full-resolution stabilisation, reveal, motion; the scale decides the output path.
void EveryStage(PluginHarness<IMAG_ASCII>& plugin, float renderScale) {
    plugin.Set("Render_Scale", renderScale);
    plugin.Set("Motion_Mode", 1.0f);
    plugin.Set("Scope", 1.0f);
}

TEST_F(GLObjects, CountsReturnToTheBaselineAfterDeinitialisationAtEveryScale) {
    const int pool = quarn::SharedTargetPoolSize();
    for (float option : {0.0f, 1.0f, 2.0f, 3.0f}) {  // Auto, Full, 75%, 50%
        SCOPED_TRACE(option);
        GLCallHooks hooks;
        {
            PluginHarness<IMAG_ASCII> plugin(64, 36);
            EveryStage(plugin, option);
            ASSERT_TRUE(plugin.Init());
            const GLuint input = MakeSolidTexture(64, 36, 0.5f, 0.5f, 0.5f, 1.0f);
            for (int i = 0; i < 3; ++i) ASSERT_EQ(plugin.Frame(input, i / 60.0), ffgl::FF_SUCCESS);
            EXPECT_FALSE(hooks.Live().empty());
            glDeleteTextures(1, &input);
        }
        EXPECT_EQ(hooks.Live(), Live{}) << "objects left behind by one instance's life";
        EXPECT_EQ(quarn::SharedTargetPoolSize(), pool);
    }
}

// A 1-texel checkerboard: blitting a half-size copy of it back up cannot reproduce it.
GLuint Checkerboard(int w, int h) {
    std::vector<float> pixels(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float v = (x + y) % 2 ? 0.8f : 0.2f;
            float* p = &pixels[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = p[1] = p[2] = v;
            p[3] = 1.0f;
        }
    return MakeTexture(w, h, pixels);
}

int PixelsOff(const std::vector<float>& got, const std::vector<float>& want) {
    int off = 0;
    for (size_t i = 0; i < got.size(); ++i) off += std::fabs(got[i] - want[i]) > 2.0f / 255.0f;
    return off;
}

TEST_F(GLObjects, HalfToFullScaleStopsTheBlitAndEverythingIsReleasedAtTheEnd) {
    const int W = 64, H = 36;
    const int pool = quarn::SharedTargetPoolSize();
    GLCallHooks hooks;
    const GLuint input = Checkerboard(W, H);
    std::vector<float> expected;
    {
        PluginHarness<IMAG_ASCII> full(W, H);
        full.Set("Mix", 0.0f);  // the effect hands its input back, so the output shows the path taken
        full.Set("Render_Scale", 1.0f);
        ASSERT_TRUE(full.Init());
        ASSERT_EQ(full.Frame(input, 0.0), ffgl::FF_SUCCESS);
        expected = full.Read();
    }
    {
        PluginHarness<IMAG_ASCII> plugin(W, H);
        plugin.Set("Mix", 0.0f);
        plugin.Set("Render_Scale", 3.0f);
        ASSERT_TRUE(plugin.Init());
        ASSERT_EQ(plugin.Frame(input, 0.0), ffgl::FF_SUCCESS);
        EXPECT_STREQ(PassAccess::LastPass(plugin.effect), "blit");
        EXPECT_GT(PixelsOff(plugin.Read(), expected), 0) << "a half-size picture blitted up";

        plugin.Set("Render_Scale", 1.0f);
        ASSERT_EQ(plugin.Frame(input, 1 / 60.0), ffgl::FF_SUCCESS);
        EXPECT_STREQ(PassAccess::LastPass(plugin.effect), "main");
        EXPECT_EQ(PixelsOff(plugin.Read(), expected), 0) << "full scale draws straight to the host";
        EXPECT_NE(plugin.effect.Scaled().Target(), nullptr) << "the pool reference is kept for a return";
    }
    glDeleteTextures(1, &input);
    EXPECT_EQ(quarn::SharedTargetPoolSize(), pool);
    EXPECT_EQ(hooks.Live(), Live{});
}

// One target, with the vertex array that marks its context as known while anything of ours lives there.
const Live kOneTarget = {{"framebuffers", 1}, {"textures", 1}, {"vertex arrays", 1}};

TEST_F(GLObjects, MoveAssignmentReleasesWhatTheTargetHeld) {
    GLCallHooks hooks;
    {
        RenderTarget a, b;
        ASSERT_TRUE(a.Create(8, 8, GL_RGBA8));
        ASSERT_TRUE(b.Create(4, 4, GL_RGBA8));
        const GLuint bTexture = b.Texture();
        a = std::move(b);
        EXPECT_EQ(a.Texture(), bTexture);
        EXPECT_FALSE(b.Exists());
        EXPECT_EQ(hooks.Live(), kOneTarget);

        ffgl::ShaderProgram p, q;
        ASSERT_TRUE(p.Build(shaders::framework_vs, shaders::blit));
        ASSERT_TRUE(q.Build(shaders::framework_vs, shaders::blur));
        p = std::move(q);
        EXPECT_EQ(hooks.Live()["programs"], 1u);

        quarn::SharedTargetLease lease, other;
        ASSERT_TRUE(lease.Acquire(16, 16));
        ASSERT_TRUE(other.Acquire(32, 32));
        lease = std::move(other);
        EXPECT_EQ(lease.Get()->width, 32);
        EXPECT_EQ(hooks.Live()["textures"], 2u) << "the 16 x 16 pool entry went with its last holder";
    }
    EXPECT_EQ(hooks.Live(), Live{});
}

// A target follows a size through Ensure: kept (false) while size and format match, made again (true)
// otherwise, and gone (false) when the driver cannot make it. A remake leaves nothing of the old one behind.
TEST_F(GLObjects, EnsureRemakesATargetOnlyWhenItsSizeOrFormatChanges) {
    GLCallHooks hooks;
    const int beyond = ffgl::GetInteger(GL_MAX_TEXTURE_SIZE) + 1;
    const struct Step {
        const char* what;
        int width, height;
        GLenum format;
        bool remade, exists;
    } steps[] = {
        {"first", 8, 4, GL_RGBA8, true, true},
        {"same size and format", 8, 4, GL_RGBA8, false, true},
        {"taller", 8, 5, GL_RGBA8, true, true},
        {"another format", 8, 5, GL_RGBA16F, true, true},
        {"same again", 8, 5, GL_RGBA16F, false, true},
        {"wider than the driver allows", beyond, 5, GL_RGBA16F, false, false},
        {"the size before, after the failure", 8, 5, GL_RGBA16F, true, true},
    };
    RenderTarget target;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const GLuint before = target.Texture();
        EXPECT_EQ(target.Ensure(step.width, step.height, step.format), step.remade);
        ASSERT_EQ(target.Exists(), step.exists);
        if (!step.exists) {
            EXPECT_EQ(hooks.Live(), Live{});
            continue;
        }
        EXPECT_EQ(target.Width(), step.width);
        EXPECT_EQ(target.Height(), step.height);
        EXPECT_EQ(target.Format(), step.format);
        if (!step.remade) {
            EXPECT_EQ(target.Texture(), before);
        }
        EXPECT_EQ(hooks.Live(), kOneTarget);
    }
    target.Release();
    EXPECT_EQ(hooks.Live(), Live{});
}

// A pair made again starts its warm-up again; a pair kept keeps it; a pair that cannot be made is released
// as a whole, and one that lost a target is made again as a whole.
TEST_F(GLObjects, PairEnsureRestartsTheWarmUpOnlyWhenItRemakesThePair) {
    const int beyond = ffgl::GetInteger(GL_MAX_TEXTURE_SIZE) + 1;
    quarn::PingPong pair;
    EXPECT_TRUE(pair.Ensure(8, 4, GL_RGBA8));
    EXPECT_EQ(pair.WarmUp(), quarn::kWarmUpFrames);
    for (int i = 0; i < quarn::kWarmUpFrames; ++i) pair.Advance();
    ASSERT_TRUE(pair.WarmedUp());

    EXPECT_FALSE(pair.Ensure(8, 4, GL_RGBA8));
    EXPECT_TRUE(pair.WarmedUp()) << "kept";

    EXPECT_TRUE(pair.Ensure(16, 4, GL_RGBA8));
    EXPECT_EQ(pair.WarmUp(), quarn::kWarmUpFrames);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(pair[i].Width(), 16);
    pair.Advance();
    pair.Advance();

    pair[1].Release();
    EXPECT_TRUE(pair.Ensure(16, 4, GL_RGBA8)) << "a pair missing one target is made again";
    EXPECT_TRUE(pair[0].Exists() && pair[1].Exists());
    EXPECT_EQ(pair.WarmUp(), quarn::kWarmUpFrames);

    EXPECT_FALSE(pair.Ensure(beyond, 4, GL_RGBA8));
    EXPECT_FALSE(pair[0].Exists());
    EXPECT_FALSE(pair[1].Exists());
}

// A host may destroy an instance without its context current after a failed initialisation; the
// handles then forget their names instead of calling GL.
TEST_F(GLObjects, DestructionWithoutAContextMakesNoGLCalls) {
    GLCallHooks hooks;
    Live made;
    {
        RenderTarget target;
        ffgl::ShaderProgram program;
        ffgl::ScreenQuad quad;
        ffgl::Sampler sampler;
        ASSERT_TRUE(target.Create(8, 8, GL_RGBA8));
        ASSERT_TRUE(program.Build(shaders::framework_vs, shaders::blit));
        ASSERT_TRUE(quad.Initialise());
        ASSERT_TRUE(sampler.Create());
        made = hooks.Live();
        made.erase("shaders");  // deleted once linked
        ASSERT_TRUE(GLTestContext::Get().Detach());
    }
    ASSERT_TRUE(GLTestContext::Get().Attach());
    EXPECT_EQ(hooks.Live(), made) << "nothing was deleted without the context";
    // Clean up by name, as the end of the context would.
    auto& live = quarn::testing::CallRecord().live;
    for (GLuint n : std::set<GLuint>(live["textures"])) glDeleteTextures(1, &n);
    for (GLuint n : std::set<GLuint>(live["framebuffers"])) glDeleteFramebuffers(1, &n);
    for (GLuint n : std::set<GLuint>(live["programs"])) glDeleteProgram(n);
    for (GLuint n : std::set<GLuint>(live["vertex arrays"])) glDeleteVertexArrays(1, &n);
    for (GLuint n : std::set<GLuint>(live["buffers"])) glDeleteBuffers(1, &n);
    for (GLuint n : std::set<GLuint>(live["samplers"])) glDeleteSamplers(1, &n);
    EXPECT_EQ(ffgl::ProgramCacheSize(), 0) << "the cache entry went with its last reference";
}

}  // namespace
