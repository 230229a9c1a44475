// What a steady frame asks GL: the synchronous state queries of one whole frame, counted through
// the loader. Each query can stall a real driver's pipeline, so the frame reads the host's state
// once and keeps its own record of what it binds.
#include <cstdio>
#include <vector>

#include "GLCallHooks.h"
#include "PluginHarness.h"
#include "effects/ascii/IMAG_ASCII.h"

namespace {

using quarn::testing::GLCallHooks;
using quarn::testing::GLTest;
using quarn::testing::MakeSolidTexture;
using quarn::testing::PluginHarness;

class SteadyFrame : public GLTest {};

// What the design reads per drawing call: six bindings (draw and read framebuffer, viewport,
// program, active unit, vertex array) and four switches (blend, depth, scissor, culling) once;
// the texture and sampler of each unit the frame binds on, at most ten units (the main pass alone binds 0, 1,
// 3, 5, 6, 15, the inertia taps' copy on 7, the per-cell data on 13 and Studio 3D's noise lattice, or a neutral
// texture in its place, on 14); the input's
// validity (is it a texture, and does it bind as a 2D texture: two reads of the binding where the
// context cannot tell a texture's kind; a 4.5 context answers it without the loader) and the clear
// colour of a scaled frame; the proof that the context is the instance's (is its marker a vertex
// array; the marker's tag a 4.5 context answers without the loader, an older one through a read of the
// vertex array binding).
constexpr int kQueryBound = 6 + 4 + 2 * 10 + 3 + 1;

TEST_F(SteadyFrame, QueriesAFewHostValuesAndTheSameNumberEveryFrame) {
    struct Case {
        const char* name;
        float renderScale;  // option index: 1 Full, 3 50%
    };
    const Case cases[] = {{"full scale, every analysis stage", 1.0f}, {"50%, every analysis stage", 3.0f}};
    const GLuint input = MakeSolidTexture(64, 36, 0.5f, 0.4f, 0.3f, 1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PluginHarness<IMAG_ASCII> plugin(64, 36);
        plugin.Set("Render_Scale", c.renderScale);
        plugin.Set("Motion_Mode", 1.0f);
        plugin.Set("Scope", 1.0f);
        ASSERT_TRUE(plugin.Init());
        for (int i = 0; i < 3; ++i) ASSERT_EQ(plugin.Frame(input, i / 60.0), ffgl::FF_SUCCESS);
        std::vector<int> perFrame;
        {
            GLCallHooks hooks;
            for (int i = 3; i < 7; ++i) {
                const int before = hooks.Queries();
                ASSERT_EQ(plugin.Frame(input, i / 60.0), ffgl::FF_SUCCESS);
                perFrame.push_back(hooks.Queries() - before);
            }
        }
        std::printf("%s: %d state queries per steady frame\n", c.name, perFrame[0]);
        for (int n : perFrame) EXPECT_EQ(n, perFrame[0]) << "every steady frame asks the same";
        EXPECT_LE(perFrame[0], kQueryBound);
    }
    glDeleteTextures(1, &input);
}

}  // namespace
