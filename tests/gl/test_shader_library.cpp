// The guarded built-ins and the premultiplied-colour guard, evaluated on the GPU: each output
// texel holds one expression.
#include <cmath>
#include <string>

#include "GLTestContext.h"
#include "ShaderSources.h"
#include "effects/ascii/IMAG_ASCII.h"
#include "framework/ShaderAssembly.h"
#include "framework/passes/StudioNoise.h"
#include "gl/Program.h"
#include "gl/RenderTarget.h"
#include "gl/ScreenQuad.h"
#include "platform/Platform.h"

namespace {

using quarn::testing::GLTest;
using quarn::testing::MakeSolidTexture;

struct Probe {
    std::string expression;  // GLSL vec4
    float expected[4];
};

// What the probe program sees besides its expressions: helper functions, textures on samplers
// (units in list order) and float uniforms.
struct ProbeWorld {
    std::string functions;
    std::vector<std::pair<const char*, GLuint>> samplers;
    std::vector<std::pair<const char*, float>> floats;
    std::vector<std::pair<std::string, std::pair<float, float>>> vec2s = {};
};

// Fragment text the way the effect programs are assembled, with `main` choosing the probe by column.
std::string ProbeProgram(const std::vector<Probe>& probes, const std::string& functions) {
    std::string body = functions + "void main() {\n  int i = int(gl_FragCoord.x);\n  vec4 r = vec4(0.0);\n";
    for (size_t i = 0; i < probes.size(); ++i)
        body += "  if (i == " + std::to_string(i) + ") r = " + probes[i].expression + ";\n";
    body += "  fragColor = r;\n}\n";
    IMAG_ASCII effect;  // its controls supply the uniforms the common library reads
    quarn::BuildSwitches switches;
    return effect.WithPrologue(quarn::MainDefinesBlock(switches) + shaders::fx_safe +
                               quarn::RewriteFragileCalls(std::string(shaders::common) + body));
}

void ExpectProbes(const std::vector<Probe>& probes, const ProbeWorld& world = {}) {
    ffgl::ShaderProgram program;
    ASSERT_TRUE(program.Build(ffglqs::kEffectVertexShader, ProbeProgram(probes, world.functions)));
    ffgl::ScreenQuad quad;
    ASSERT_TRUE(quad.Initialise());
    quarn::RenderTarget target;
    ASSERT_TRUE(target.Create(static_cast<int>(probes.size()), 1, GL_RGBA32F));
    glBindFramebuffer(GL_FRAMEBUFFER, target.Framebuffer());
    glViewport(0, 0, target.Width(), 1);
    glUseProgram(program.Handle());
    // maxUV, fieldTexel, resolution, then the world's floats and samplers.
    std::vector<std::string> names = {"maxUV", "fieldTexel", "resolution"};
    for (const auto& uniform : world.floats) names.emplace_back(uniform.first);
    for (const auto& uniform : world.vec2s) names.emplace_back(uniform.first);
    for (const auto& sampler : world.samplers) names.emplace_back(sampler.first);
    const ffgl::UniformTable table(names, ffgl::Missing::Report);
    const ffgl::Uniforms u = program.Resolve(table);
    u.Set(0, 1.0f, 1.0f);
    u.Set(1, 1.0f / 480.0f, 1.0f / 270.0f);
    u.Set(2, 640.0f, 360.0f);
    int handle = 3;
    for (const auto& uniform : world.floats) u.Set(handle++, uniform.second);
    for (const auto& uniform : world.vec2s) u.Set(handle++, uniform.second.first, uniform.second.second);
    for (size_t unit = 0; unit < world.samplers.size(); ++unit) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glBindTexture(GL_TEXTURE_2D, world.samplers[unit].second);
        u.Set(handle++, static_cast<int>(unit));
    }
    glBindVertexArray(quad.VertexArray());
    glDrawArrays(GL_TRIANGLES, 0, ffgl::ScreenQuad::kVertexCount);
    glBindVertexArray(0);
    for (size_t unit = 0; unit < world.samplers.size(); ++unit) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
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

// The noise lattice the frame driver draws for Studio 3D, read through fbm2Lattice, gives fbm2's values over the
// whole picture (a corner taken from the wrong texel or band would be off by a tenth or more).
TEST_F(ShaderLibrary, NoiseLatticeGivesTheValueNoiseOfThePicture) {
    ffgl::ShaderProgram fill;
    ASSERT_TRUE(fill.Build(shaders::framework_vs, shaders::studio_noise));
    ffgl::ScreenQuad quad;
    ASSERT_TRUE(quad.Initialise());
    for (const float time : {0.0f, 1234.5f}) {
        // The probe programs run at resolution 640 x 360.
        const quarn::NoiseLattice lattice = quarn::NoiseLatticeFor(640.0f, 360.0f, time);
        quarn::RenderTarget atlas;
        ASSERT_TRUE(atlas.Create(lattice.width, lattice.height, GL_R32F));
        glBindFramebuffer(GL_FRAMEBUFFER, atlas.Framebuffer());
        glViewport(0, 0, lattice.width, lattice.height);
        glUseProgram(fill.Handle());
        static const ffgl::UniformTable kFill{
            "latticeOrigin[0]", "latticeOrigin[1]", "latticeOrigin[2]", "latticeOrigin[3]", "latticeOrigin[4]",
            "bandTop[0]",       "bandTop[1]",       "bandTop[2]",       "bandTop[3]",       "bandTop[4]"};
        const ffgl::Uniforms u = fill.Resolve(kFill);
        for (int k = 0; k < quarn::kNoiseOctaves; ++k) {
            u.Set(k, lattice.origin[k][0], lattice.origin[k][1]);
            u.Set(quarn::kNoiseOctaves + k, static_cast<float>(lattice.bandTop[k]));
        }
        glBindVertexArray(quad.VertexArray());
        glDrawArrays(GL_TRIANGLES, 0, ffgl::ScreenQuad::kVertexCount);
        glBindVertexArray(0);
        glUseProgram(0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);

        ProbeWorld world{
            "vec2 noisePoint(vec2 uv) { return uv * vec2(resolution.x / resolution.y, 1.0) * 7.0 + "
            "vec2(0.0, time * 0.1); }\n",
            {{"studioNoise", atlas.Texture()}},
            {{"time", time}},
            {{"studioNoiseTexel",
              {1.0f / static_cast<float>(lattice.width), 1.0f / static_cast<float>(lattice.height)}}}};
        for (int k = 0; k < quarn::kNoiseOctaves; ++k)
            world.vec2s.push_back(
                {"studioNoiseOrigin[" + std::to_string(k) + "]", {lattice.origin[k][0], lattice.origin[k][1]}});
        std::vector<Probe> probes;
        for (const char* uv : {"vec2(0.0)", "vec2(1.0)", "vec2(1.0, 0.0)", "vec2(0.0, 1.0)", "vec2(0.5)",
                               "vec2(0.123, 0.877)", "vec2(0.9991, 0.0005)", "vec2(0.31, 0.62)"}) {
            const std::string q = std::string("noisePoint(") + uv + ")";
            probes.push_back({"vec4(step(abs(fbm2Lattice(" + q + ") - fbm2(" + q + ")), 1e-3))", {1, 1, 1, 1}});
        }
        ExpectProbes(probes, world);
        atlas.Release();
    }
    quad.Release();
    fill.Release();
    EXPECT_NO_GL_ERROR();
}

// A mask field that is 1 in every channel: the inside of a large opaque person, or a full frame.
TEST_F(ShaderLibrary, VolumeAndStudioLightingLeaveFlatInsidesAloneAndCapTheShadow) {
    const GLuint inside = MakeSolidTexture(8, 8, 1.0f, 1.0f, 1.0f, 0.5f);
    const GLuint empty = MakeSolidTexture(8, 8, 0.0f, 0.0f, 0.0f, 0.0f);
    const GLuint still = MakeSolidTexture(8, 8, 0.0f, 0.0f, 0.0f, 0.0f);
    const std::string hud = "vec4 hudProbe(vec3 c, float a, vec4 h) { hudOver(c, a, h); return vec4(c, a); }\n";
    ExpectProbes(
        {
            // Constant mask and blurs: normal (0, 0, 1), so the colour is unchanged at any strength.
            {"vec4(vol3D(vec3(0.2, 0.4, 0.6), vec2(0.5), 0.8), 1.0)", {0.2f, 0.4f, 0.6f, 1}},
            {"vol3DPM(vec4(0.1, 0.2, 0.3, 0.5), vec2(0.5), 0.0)", {0.1f, 0.2f, 0.3f, 0.5f}},
            // A transparent pixel under a wide blur of 1: only the shadow, whose alpha stops at 0.9.
            {"make3DPM(vec4(0.0), vec2(0.5), 1.0, 0.0, 2.0)", {0, 0, 0, 0.9f}},
            {"make3DPM(vec4(0.0), vec2(0.5), 1.0, 0.0, 0.5)", {0, 0, 0, 0.45f}},
            {"hudProbe(vec3(0.2, 0.3, 0.4), 0.5, vec4(0.6, 0.0, 0.0, 1.0))", {0.6f, 0, 0, 1}},
            {"hudProbe(vec3(0.2, 0.3, 0.4), 0.5, vec4(0.0))", {0.2f, 0.3f, 0.4f, 0.5f}},
        },
        {hud, {{"maskField", inside}, {"physField", still}, {"inputTexture", empty}}, {{"Inertia", 1.0f}}});
    // Far from any person the studio look adds nothing.
    ExpectProbes({{"make3DPM(vec4(0.0), vec2(0.5), 0.9, 0.6, 0.7)", {0, 0, 0, 0}}},
                 {"", {{"maskField", empty}, {"physField", still}, {"inputTexture", empty}}, {}});
    GLuint textures[3] = {inside, empty, still};
    glDeleteTextures(3, textures);
}

TEST_F(ShaderLibrary, MaskAndInputAccessFollowTheControls) {
    // Premultiplied input: a quarter-covered grey of straight value 0.8.
    const GLuint input = MakeSolidTexture(8, 8, 0.2f, 0.2f, 0.2f, 0.25f);
    const GLuint transparent = MakeSolidTexture(8, 8, 0.0f, 0.0f, 0.0f, 0.0f);
    const GLuint echo[4] = {MakeSolidTexture(4, 4, 0.1f, 0, 0, 1), MakeSolidTexture(4, 4, 0.2f, 0, 0, 1),
                            MakeSolidTexture(4, 4, 0.3f, 0, 0, 1), MakeSolidTexture(4, 4, 0.4f, 0, 0, 1)};
    struct Case {
        float scope, source, lumaKey;
        GLuint texture;
        float mask;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0.12f, transparent, 1.0f},  // Full Frame: 1 even where nothing is keyed
        {1.0f, 0.0f, 0.12f, input, 0.25f},       // Person, alpha: the input alpha
        {1.0f, 1.0f, 0.12f, input, 1.0f},        // Person, luma key: straight luma 0.8 is above 0.16
        {1.0f, 1.0f, 0.9f, input, 0.0f},         // ... and below 0.86
        {1.0f, 1.0f, 0.12f, transparent, 0.0f},  // transparent pixels are never keyed in
    };
    for (const Case& c : cases) {
        ExpectProbes(
            {
                {"vec4(maskAt(vec2(0.5)), srcRGB(vec2(0.5)))",
                 {c.mask, c.texture == input ? 0.8f : 0.0f, c.texture == input ? 0.8f : 0.0f,
                  c.texture == input ? 0.8f : 0.0f}},
                {"echoAt(0, vec2(0.5)) + echoAt(7, vec2(0.5))", {0.5f, 0, 0, 2}},  // above 3 reads the fourth
                {"grad4(0.5, vec3(0.0), vec3(1.0, 0.0, 0.0), vec3(0.0, 1.0, 0.0), vec3(1.0)).rgbb", {0.5f, 0.5f, 0, 0}},
                {"vec4(rot2(PI * 0.5) * vec2(1.0, 0.0), toP(vec2(0.5, 0.25)))", {0, 1, 0.5f * 640.0f / 360.0f, 0.25f}},
            },
            {"",
             {{"inputTexture", c.texture},
              {"echoTex0", echo[0]},
              {"echoTex1", echo[1]},
              {"echoTex2", echo[2]},
              {"echoTex3", echo[3]}},
             {{"Scope", c.scope}, {"Mask_Source", c.source}, {"Luma_Key", c.lumaKey}}});
    }
    glDeleteTextures(4, echo);
    glDeleteTextures(1, &input);
    glDeleteTextures(1, &transparent);
}

// Effect code in the pre-pass and state-pass programs runs without the main wrapper: the input coordinates it
// may read (fxUV, fxUV0) are set there too, to the undisplaced coordinate, rather than left to the driver.
TEST_F(ShaderLibrary, PassProgramsSetTheInputCoordinatesTheirCodeReads) {
    const std::string source =
        "vec4 fxPre(vec2 uv) { return vec4(fxUV, fxUV0); }\n"
        "vec4 fxState(vec2 uv) { return vec4(fxUV0, fxUV); }\n"
        "void main() { fragColor = vec4(0.0); }\n";
    constexpr int kW = 4, kH = 2;
    const float maxUV[2] = {0.5f, 0.25f};  // a padded input: i_uv runs to maxUV
    IMAG_ASCII effect;
    ffgl::ScreenQuad quad;
    ASSERT_TRUE(quad.Initialise());
    quarn::RenderTarget target;
    ASSERT_TRUE(target.Create(kW, kH, GL_RGBA32F));
    for (const quarn::PassKind kind : {quarn::PassKind::Pre, quarn::PassKind::State}) {
        ffgl::ShaderProgram program;
        ASSERT_TRUE(
            program.Build(ffglqs::kEffectVertexShader, effect.WithPrologue(quarn::AssemblePassText(source, kind))));
        EXPECT_TRUE(ffgl::TakeBuildWarnings().empty());
        glBindFramebuffer(GL_FRAMEBUFFER, target.Framebuffer());
        glViewport(0, 0, kW, kH);
        glUseProgram(program.Handle());
        static const ffgl::UniformTable kMaxUV{"maxUV"};
        program.Resolve(kMaxUV).Set(0, maxUV[0], maxUV[1]);
        glBindVertexArray(quad.VertexArray());
        glDrawArrays(GL_TRIANGLES, 0, ffgl::ScreenQuad::kVertexCount);
        glBindVertexArray(0);
        glUseProgram(0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        const std::vector<float> got = quarn::testing::ReadPixels(target.Framebuffer(), kW, kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                // Pixel centres: uv = (x + 0.5) / width, i_uv = uv * maxUV; both coordinates are that i_uv.
                const float u = (x + 0.5f) / kW * maxUV[0], v = (y + 0.5f) / kH * maxUV[1];
                const float* p = &got[(static_cast<size_t>(y) * kW + x) * 4];
                for (int c = 0; c < 4; ++c) EXPECT_NEAR(p[c], c % 2 == 0 ? u : v, 1e-5f) << x << "," << y << " " << c;
            }
        program.Release();
    }
    target.Release();
    quad.Release();
    EXPECT_NO_GL_ERROR();
}

// A program that builds but whose compiler warns (here: a global read before the code that sets it, which some
// drivers run as garbage) is kept for the test to fail on, through its info log and the driver's debug output.
TEST_F(ShaderLibrary, ACompilerWarningIsReportedLikeAnError) {
    // NOTE: Mesa's on-disk shader cache skips the compiler for a text it has seen, and with it the info log and the
    // debug message; a comment no earlier run wrote keeps this text new.
    const std::string fragment = "#version 410 core\n// " + std::to_string(platform::MonotonicNanoseconds()) +
                                 "\nout vec4 fragColor;\nfloat g;\nfloat read() { return g; }\n"
                                 "void main() { g = 0.5; fragColor = vec4(read()); }\n";
    quarn::testing::GLDebugListener::Expected compiler(GL_DEBUG_SOURCE_SHADER_COMPILER);
    ffgl::ShaderProgram program;
    ASSERT_TRUE(program.Build(ffglqs::kEffectVertexShader, fragment));
    const std::vector<std::string> warnings = ffgl::TakeBuildWarnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind("Fragment Shader warning: ", 0), 0u) << warnings[0];
    ASSERT_FALSE(compiler.Messages().empty());
    EXPECT_TRUE(host::IsGLDebugFault(compiler.Messages().front()));
    program.Release();
}

}  // namespace
