// The pass runner and what it guarantees every pass: host texture parameters never change a
// result and are never touched, every uniform a pass sets exists in its program, build messages
// that lead to the failing file and line, and the rest dead-zone of the inertia as the main pass
// draws it.
#include <cmath>
#include <string>

#include "PassAccess.h"
#include "PluginHarness.h"
#include "ShaderSources.h"
#include "effects/ascii/IMAG_ASCII.h"
#include "gl/Program.h"
#include "gl/ScopedBindings.h"

namespace {

using quarn::testing::GLDebugListener;
using quarn::testing::GLTest;
using quarn::testing::MakeTexture;
using quarn::testing::PluginHarness;

class PassRunnerTest : public GLTest {};

std::vector<float> Stripes(int w, int h) {
    std::vector<float> pixels(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* p = &pixels[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = static_cast<float>(x % 5) / 4.0f;
            p[1] = static_cast<float>(y % 3) / 2.0f;
            p[2] = 0.5f;
            p[3] = 1.0f;
        }
    return pixels;
}

GLint TexParameter(GLuint texture, GLenum name) {
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    glBindTexture(GL_TEXTURE_2D, 0);
    return value;
}

// A host input left at nearest filtering, repeat wrapping and a mipmap filter without mipmaps
// (incomplete as a texture) reads the same as one with our own parameters, and keeps its own.
TEST_F(PassRunnerTest, HostTextureParametersNeitherChangeTheResultNorAreChanged) {
    const int W = 40, H = 24;
    const std::vector<float> pixels = Stripes(W, H);
    const GLuint tidy = MakeTexture(W, H, pixels);
    const GLuint odd = MakeTexture(W, H, pixels);
    glBindTexture(GL_TEXTURE_2D, odd);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT);
    glBindTexture(GL_TEXTURE_2D, 0);
    std::vector<float> outputs[2];
    for (int i = 0; i < 2; ++i) {
        PluginHarness<IMAG_ASCII> plugin(W, H);
        plugin.Set("Render_Scale", 3.0f);  // scaled: every pass reads through a sampler
        plugin.Set("Motion_Mode", 1.0f);
        ASSERT_TRUE(plugin.Init());
        for (int f = 0; f < 3; ++f) ASSERT_EQ(plugin.Frame(i ? odd : tidy, f / 60.0), ffgl::FF_SUCCESS);
        outputs[i] = plugin.Read();
    }
    double largest = 0.0;
    for (size_t k = 0; k < outputs[0].size(); ++k)
        largest = std::max(largest, static_cast<double>(std::fabs(outputs[0][k] - outputs[1][k])));
    EXPECT_EQ(largest, 0.0);
    EXPECT_EQ(TexParameter(odd, GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_LINEAR);
    EXPECT_EQ(TexParameter(odd, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    EXPECT_EQ(TexParameter(odd, GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(TexParameter(odd, GL_TEXTURE_WRAP_T), GL_MIRRORED_REPEAT);
    GLuint textures[2] = {tidy, odd};
    glDeleteTextures(2, textures);
}

TEST_F(PassRunnerTest, AUniformTheProgramLacksIsRecordedOnce) {
    ffgl::ShaderProgram program;
    ASSERT_TRUE(program.Build(shaders::framework_vs, shaders::inertia_prefilter));
    const int before = ffgl::MissingUniformCount();
    static const ffgl::UniformTable kDeclared{"aspYX"};
    static const ffgl::UniformTable kUndeclared{"aspXY", "nowhere"};  // misspelt, and not there at all
    glUseProgram(program.Handle());
    program.Resolve(kDeclared).Set(0, 0.5f);
    EXPECT_TRUE(program.MissingUniforms().empty());
    for (int i = 0; i < 3; ++i) program.Resolve(kUndeclared).Set(0, 0.5f);
    program.Resolve(kUndeclared).Set(1, 1.0f, 2.0f);
    glUseProgram(0);
    EXPECT_EQ(program.MissingUniforms(), (std::vector<std::string>{"aspXY", "nowhere"}));
    EXPECT_EQ(ffgl::MissingUniformCount(), before + 2);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Every pass of every stage sets only uniforms its program has.
TEST_F(PassRunnerTest, NoPassSetsAUniformItsProgramLacks) {
    const GLuint input = quarn::testing::MakeSolidTexture(32, 18, 0.5f, 0.5f, 0.5f, 1.0f);
    for (float scale : {1.0f, 3.0f}) {
        for (float scope : {0.0f, 1.0f}) {
            const int before = ffgl::MissingUniformCount();
            PluginHarness<IMAG_ASCII> plugin(32, 18);
            plugin.Set("Render_Scale", scale);
            plugin.Set("Scope", scope);
            plugin.Set("Motion_Mode", 1.0f);
            ASSERT_TRUE(plugin.Init());
            // 3840 x 2160 makes the output big enough for the inertia pre-filter.
            const GLint vp[4] = {0, 0, 3840, 2160};
            for (int f = 0; f < 3; ++f) {
                ffgl::FFGLTextureStruct texture{32, 18, 32, 18, input};
                ffgl::FFGLTextureStruct* textures[1] = {&texture};
                ffgl::ProcessOpenGLStruct frame{1, textures, plugin.output.Framebuffer()};
                glBindFramebuffer(GL_FRAMEBUFFER, plugin.output.Framebuffer());
                glViewport(vp[0], vp[1], vp[2], vp[3]);
                ASSERT_EQ(plugin.effect.ProcessOpenGL(&frame), ffgl::FF_SUCCESS);
            }
            EXPECT_EQ(ffgl::MissingUniformCount(), before) << "scale " << scale << ", scope " << scope;
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteTextures(1, &input);
}

std::string BuildMessage(const std::string& vertex, const std::string& fragment) {
    ffgl::ShaderProgram program;
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(program.Build(vertex, fragment));
    return ::testing::internal::GetCapturedStdout();
}

// The first words stay the ones users know; the whole log follows, however long, then the step
// that failed.
TEST_F(PassRunnerTest, BuildMessagesCarryTheWholeLogAndTheFailedStep) {
    GLDebugListener::Expected buildErrors(GL_DEBUG_SOURCE_SHADER_COMPILER);
    std::string manyErrors = "#version 410 core\nout vec4 c;\nvoid main() {\n";
    for (int i = 0; i < 60; ++i) manyErrors += "  c += undefinedNumber" + std::to_string(i) + ";\n";
    manyErrors += "}\n";
    const std::string compile = BuildMessage(shaders::framework_vs, manyErrors);
    EXPECT_EQ(compile.rfind("Fragment Shader error: ", 0), 0u) << compile;
    EXPECT_GT(compile.size(), 1100u) << "longer than the old 1023-character cut";
    EXPECT_NE(compile.find("undefinedNumber59"), std::string::npos) << "the last error is in the message";
    EXPECT_NE(compile.find("fragment shader compile failed"), std::string::npos);

    const std::string unlinked = "#version 410 core\nout vec4 c;\nvoid helper() { c = vec4(1.0); }\n";  // no main
    const std::string link = BuildMessage(shaders::framework_vs, unlinked);
    EXPECT_EQ(link.rfind("Fragment Shader error: ", 0), 0u) << link;
    EXPECT_NE(link.find("program link failed"), std::string::npos) << link;

    const std::string vertex = BuildMessage("#version 410 core\nvoid main() { gl_Position = nothing; }\n", unlinked);
    EXPECT_EQ(vertex.rfind("Vertex Shader error: ", 0), 0u) << vertex;
    EXPECT_NE(vertex.find("vertex shader compile failed"), std::string::npos);
}

class BrokenOnLineThree : public quarn::FXBase {
public:
    BrokenOnLineThree() { FinishEffect("void main()\n{\n    fragColor = undefinedThing;\n}\n", false, 0, 2); }
};

// Each assembled piece starts its own line count, so the driver's "<piece>:<line>" leads to the
// line of the effect's own source, and the message says which file each piece is.
TEST_F(PassRunnerTest, AnEffectErrorPointsAtTheLineOfTheEffectSource) {
    PluginHarness<BrokenOnLineThree> plugin(16, 16);
    GLDebugListener::Expected compileError(GL_DEBUG_SOURCE_SHADER_COMPILER);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(plugin.Init());
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string effectPiece = std::to_string(static_cast<int>(quarn::SourceString::Effect));
    // Line 3 of the effect source itself. Mesa prints 0 for the string number ("0:3(14)"); drivers
    // that print the number print the piece's.
    EXPECT_TRUE(out.find(effectPiece + ":3(") != std::string::npos || out.find("0:3(") != std::string::npos) << out;
    EXPECT_NE(out.find(effectPiece + " effect source"), std::string::npos) << out;
    EXPECT_NE(out.find("shaders/common.glsl"), std::string::npos) << out;
    plugin.effect.DeInitGL();
    plugin.initialised = false;
}

// An effect that shows the displacement of its coordinate by the body's spring: 0.5 + 20 x the
// displacement in red. Its fields-ready hook writes a uniform spring displacement into the physics
// field just before the main pass reads it.
class ShowsDisplacement : public quarn::FXBase {
public:
    ShowsDisplacement() {
        FinishEffect("void main()\n{\n    fragColor = vec4(0.5 + (i_uv - fxUV0) * 20.0, 0.0, 1.0);\n}\n", false, 0, 2);
    }
    void OnFieldsReady() override {
        const quarn::RenderTarget& phys = Fields().PhysicsField();
        runner.Bindings().BindFramebuffer(phys.Framebuffer());
        const GLfloat value[4] = {0.0f, 0.0f, displacement, 0.0f};
        glClearBufferfv(GL_COLOR, 0, value);
    }
    float displacement = 0.0f;
};

TEST_F(PassRunnerTest, SpringDisplacementsBelowTheRestDeadZoneDoNotMoveThePicture) {
    struct Case {
        float displacement;  // uv, along x
        float red;           // 0.5 - 20 x the applied displacement
    };
    // Applied: d x smoothstep(0.0015, 0.005, d), capped at length 0.02 first.
    const float s = (0.004f - 0.0015f) / 0.0035f;
    const Case cases[] = {
        {0.001f, 0.5f},                                               // a body at rest: the jitter vanishes
        {0.0014f, 0.5f},                                              // still inside the dead-zone
        {0.004f, 0.5f - 20.0f * 0.004f * s * s * (3.0f - 2.0f * s)},  // partly through the ramp
        {0.03f, 0.5f - 20.0f * 0.02f},                                // capped at 0.02
    };
    const GLuint input = quarn::testing::MakeSolidTexture(32, 18, 0.5f, 0.5f, 0.5f, 1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.displacement);
        PluginHarness<ShowsDisplacement> plugin(32, 18);
        plugin.Set("Render_Scale", 1.0f);
        ASSERT_TRUE(plugin.Init());
        plugin.effect.displacement = c.displacement;
        ASSERT_EQ(plugin.Frame(input, 0.0), ffgl::FF_SUCCESS);
        const std::vector<float> pixels = plugin.Read();
        EXPECT_NEAR(pixels[(9 * 32 + 16) * 4], c.red, 2.0f / 255.0f);
    }
    glDeleteTextures(1, &input);
}

}  // namespace
