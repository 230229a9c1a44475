// The guarded built-ins and the premultiplied-colour guard, evaluated on the GPU: each output
// texel holds one expression.
#include <cmath>

#include "GLTestContext.h"
#include "ShaderSources.h"
#include "effects/ascii/IMAG_ASCII.h"
#include "ffgl/Program.h"
#include "ffgl/ScreenQuad.h"
#include "framework/RenderTarget.h"
#include "framework/ShaderAssembly.h"

namespace {

using quarn::testing::GLTest;

struct Probe {
    std::string expression;  // GLSL vec4
    float expected[4];
};

// Fragment text the way the effect programs are assembled, with `main` choosing the probe by column.
std::string ProbeProgram(const std::vector<Probe>& probes) {
    std::string body = "void main() {\n  int i = int(gl_FragCoord.x);\n  vec4 r = vec4(0.0);\n";
    for (size_t i = 0; i < probes.size(); ++i)
        body += "  if (i == " + std::to_string(i) + ") r = " + probes[i].expression + ";\n";
    body += "  fragColor = r;\n}\n";
    IMAG_ASCII effect;  // its controls supply the uniforms the common library reads
    quarn::BuildSwitches switches;
    return effect.WithPrologue(quarn::MainDefinesBlock(switches) + shaders::fx_safe +
                               quarn::RewriteFragileCalls(std::string(shaders::common) + body));
}

void ExpectProbes(const std::vector<Probe>& probes) {
    ffgl::ShaderProgram program;
    ASSERT_TRUE(program.Build(ffglqs::kEffectVertexShader, ProbeProgram(probes)));
    ffgl::ScreenQuad quad;
    ASSERT_TRUE(quad.Initialise());
    quarn::RenderTarget target;
    ASSERT_TRUE(target.Create(static_cast<int>(probes.size()), 1, GL_RGBA32F));
    glBindFramebuffer(GL_FRAMEBUFFER, target.Framebuffer());
    glViewport(0, 0, target.Width(), 1);
    glUseProgram(program.Handle());
    quad.Draw();
    glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const std::vector<float> got = quarn::testing::ReadPixels(target.Framebuffer(), target.Width(), 1);
    for (size_t i = 0; i < probes.size(); ++i)
        for (int c = 0; c < 4; ++c) {
            const float want = probes[i].expected[c];
            EXPECT_FALSE(std::isnan(got[i * 4 + c])) << probes[i].expression;
            EXPECT_NEAR(got[i * 4 + c], want, std::fabs(want) * 1e-4f + 1e-6f)
                << probes[i].expression << " component " << c;
        }
    target.Release();
    quad.Release();
    program.Release();
    EXPECT_NO_GL_ERROR();
}

class ShaderLibrary : public GLTest {};

TEST_F(ShaderLibrary, GuardedBuiltInsNeverReturnNaN) {
    ExpectProbes({
        {"vec4(fxNormalize(vec3(0.0)), 0.0)", {0, 0, 1, 0}},
        {"vec4(fxNormalize(vec2(0.0)), fxNormalize(vec2(3.0, 4.0)))", {0, 0, 0.6f, 0.8f}},
        {"fxNormalize(vec4(0.0))", {0, 0, 0, 0}},
        {"vec4(fxAtan(0.0, 0.0), fxAtan(1.0, 0.0), fxAtan(1.0), 0.0)", {0, 1.5707964f, 0.7853982f, 0}},
        {"vec4(fxPow(0.0, 0.0), fxPow(-1.0, 0.5), fxPow(2.0, 3.0), 0.0)", {1, 1e-15f, 8, 0}},
        {"vec4(fxSmoothstep(0.5, 0.5, 0.4), fxSmoothstep(0.5, 0.5, 0.6), fxSmoothstep(0.0, 1.0, 0.25), 0.0)",
         {0, 1, 0.15625f, 0}},
        {"vec4(fxSmoothstep(0.0, 1.0, vec3(0.5, 2.0, -1.0)), 0.0)", {0.5f, 1, 0, 0}},
        {"vec4(fxSqrt(-4.0), fxSqrt(9.0), fxLog(0.0), fxLog2(8.0))", {0, 3, -69.07755f, 3}},
    });
}

TEST_F(ShaderLibrary, SafePMKeepsColoursPremultipliedAndDropsNaN) {
    ExpectProbes({
        {"safePM(vec4(uintBitsToFloat(0x7FC00000u), 0.2, 0.2, 0.5))", {0, 0, 0, 0}},
        {"safePM(vec4(0.2, uintBitsToFloat(0x7F800000u), 0.2, 0.5))", {0, 0, 0, 0}},
        {"safePM(vec4(0.8, 0.2, 0.2, 0.5))", {0.5f, 0.2f, 0.2f, 0.5f}},
        {"safePM(vec4(2.0, -1.0, 0.3, 1.5))", {1, 0, 0.3f, 1}},
        {"over(vec4(0.2, 0.0, 0.0, 0.5), vec4(0.0, 0.4, 0.0, 1.0))", {0.2f, 0.2f, 0, 1}},
        {"outPM(vec3(2.0, 0.5, -1.0), 0.5)", {0.5f, 0.25f, 0, 0.5f}},
        {"vec4(hex(0xFF8000), 0.0)", {1, 128.0f / 255.0f, 0, 0}},
    });
}

TEST_F(ShaderLibrary, NoiseStaysInRange) {
    std::vector<Probe> probes;
    for (const char* p : {"vec2(0.0)", "vec2(-123.4, 55.5)", "vec2(1e4, -7e3)", "vec2(0.37, 0.91)"}) {
        probes.push_back({std::string("vec4(step(0.0, fbm2(") + p + ")) * step(fbm2(" + p + "), 1.0))", {1, 1, 1, 1}});
    }
    ExpectProbes(probes);
}

}  // namespace
