// What a hostile or unusual host must not break: every output pixel a finite, valid premultiplied colour whatever
// the controls say (options, out-of-range values), tall and narrow outputs, and input textures the passes cannot
// sample as 2D.
#include <cmath>
#include <string>
#include <vector>

#include "Patterns.h"
#include "PluginSession.h"
#include "PremultipliedCheck.h"
#include "gl/GL.h"

namespace e2e {
namespace {

class Reliability : public PluginSession {
protected:
    // A keyed performer over transparent black, so Scope "Person", the mask and the rim all have an outline.
    void UploadPerformer(int w, int h) {
        host::Image picture;
        std::string error;
        ASSERT_TRUE(host::GeneratePattern("performer:walk", w, h, 0.5, 15, picture, error)) << error;
        ASSERT_TRUE(input.Upload(picture, 0, 0, error)) << error;
    }

    bool FrameInto(GLuint target, double seconds) {
        hostabi::FFGLTextureStruct texture = input.Describe();
        return host->SetTime(instance, seconds) && host->Process(instance, &texture, target);
    }

    void Set(const char* name, float value) { ASSERT_TRUE(host->SetParameter(instance, IndexOf(name), value)); }
};

// The named settings run a few frames each, so the histories (stabilisation, motion, reveal, physics) are warm;
// the option sweep then runs one frame per option on top of them. Every frame's whole output is checked.
TEST_F(Reliability, EveryPixelIsPremultipliedOverControlSweep) {
    UploadPerformer(kWidth, kHeight);
    Initialise();
    FloatFramebuffer target;
    target.Create(kWidth, kHeight);
    host::ApplyLegalHostState(static_cast<int>(target.framebuffer), {0, 0, kWidth, kHeight});
    Instantiate();
    host::ApplyLegalHostState(static_cast<int>(target.framebuffer), {0, 0, kWidth, kHeight});

    struct Setting {
        std::string name;
        float value;
    };
    std::vector<std::vector<Setting>> sweep = {
        {{"Studio_3D", 0.5f}, {"Scope", 1.0f}},  // the rim light laid over a keyed figure
        {{"Studio_3D", 1.0f}, {"Scope", 1.0f}, {"Volume_3D", 1.0f}, {"Glow", 1.0f}, {"Contrast", 1.0f}},
        {{"Motion_Mode", 1.0f}, {"Motion", 100.0f}},  // beyond the advertised range: read as its maximum
        {{"Motion_Mode", 1.0f}, {"Motion", -5.0f}},
        {{"Studio_3D", 0.5f}, {"Motion_Mode", 1.0f}, {"Motion", 100.0f}, {"Inertia", 2.0f}},
        {{"Cell_Size", 4.0f}, {"Floor", 0.6f}, {"Background", 1.0f}, {"Flicker", 1.0f}, {"Mix", 0.5f}},
        {{"Mask_Source", 1.0f}, {"Luma_Key", 0.0f}, {"Scope", 1.0f}, {"Person_Only", 0.0f}},
        // Any finite value a host may send to the debris controls, far outside their ranges.
        {{"Material", 3.0f}, {"Debris", 3.4e38f}, {"Inertia", -3.4e38f}, {"Collide", 3.4e38f}, {"Ground", -3.4e38f}},
        {{"Material", 11.0f}, {"Debris", 1e6f}, {"Inertia", 3.4e38f}, {"Collide", -3.4e38f}, {"Ground", 3.4e38f}},
        {{"Material", 3.4e38f}, {"Debris", -3.4e38f}, {"Inertia", -1e-38f}, {"Collide", 1e6f}, {"Ground", -1e6f}},
        {{"Material", 1.0f}, {"Debris", 1.0f}, {"Inertia", 1e30f}, {"Collide", -1.0f}, {"Ground", 0.5f}},
    };
    const size_t warmSettings = sweep.size();
    // Every option of every option control, each on top of Studio 3D at 0.5 with the person scope.
    for (const host::ParameterInfo& p : description.parameters) {
        if (p.type != hostabi::FF_TYPE_OPTION) continue;
        for (size_t option = 0; option < p.elementNames.size(); ++option)
            sweep.push_back({{"Studio_3D", 0.5f}, {"Scope", 1.0f}, {p.name, static_cast<float>(option)}});
    }

    double seconds = 0.0;
    for (size_t i = 0; i < sweep.size(); ++i) {
        const auto& settings = sweep[i];
        std::string label;
        for (const host::ParameterInfo& p : description.parameters)
            ASSERT_TRUE(host->SetParameter(instance, p.index, p.defaultValue));
        for (const Setting& s : settings) {
            Set(s.name.c_str(), s.value);
            label += s.name + "=" + std::to_string(s.value) + " ";
        }
        for (int frame = 0; frame < (i < warmSettings ? 3 : 1); ++frame) {
            ASSERT_TRUE(FrameInto(target.framebuffer, seconds += 1.0 / 30.0)) << label;
            const std::string bad = FirstBadPixel(target.Read(), kWidth);
            ASSERT_EQ(bad, "") << label << "frame " << frame;
        }
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    target.Release();
}

// Outputs so tall and narrow that a 480-wide field of the same aspect would exceed the driver's largest texture.
TEST_F(Reliability, TallNarrowViewportsRender) {
    Initialise();
    const struct { int width, height; } sizes[] = {{16, 1080}, {100, 4000}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        std::string error;
        host::HostFramebuffer output;
        ASSERT_TRUE(output.Create(size.width, size.height, error)) << error;
        ASSERT_TRUE(input.Upload(OpaqueGrey(size.width, size.height, 200), 0, 0, error)) << error;
        const std::array<int, 4> viewport{0, 0, size.width, size.height};
        host::ApplyLegalHostState(static_cast<int>(output.framebuffer()), viewport);
        instance = host->Instantiate({0, 0, static_cast<uint32_t>(size.width), static_cast<uint32_t>(size.height)});
        ASSERT_NE(instance, nullptr);
        host::ApplyLegalHostState(static_cast<int>(output.framebuffer()), viewport);
        const host::GLState before = host::CaptureGLState();
        ASSERT_TRUE(FrameInto(output.framebuffer(), 1.0));
        EXPECT_EQ(host::DiffGLState(before, host::CaptureGLState()), std::vector<std::string>{});
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        // A bright opaque input under the default red palette: glyph cells light up somewhere.
        const host::Image picture = output.Read();
        int lit = 0;
        for (size_t i = 0; i < picture.rgba.size(); i += 4) lit += picture.rgba[i] > 0 ? 1 : 0;
        EXPECT_GT(lit, 0) << "nothing drawn";
        host->Deinstantiate(instance);
        instance = nullptr;
        output.Release();
    }
}

// Textures of other kinds are no input: the frame fails, the output is untouched and no GL error is left.
TEST_F(Reliability, InputTexturesOfOtherKindsAreNoInput) {
    Initialise();
    Instantiate();
    const GLenum kinds[] = {GL_TEXTURE_3D, GL_TEXTURE_RECTANGLE, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_2D_ARRAY,
                            GL_TEXTURE_1D};
    for (GLenum kind : kinds) {
        SCOPED_TRACE(kind);
        GLuint texture = 0;
        glGenTextures(1, &texture);
        GLint previous = 0;
        glGetIntegerv(kind == GL_TEXTURE_3D ? GL_TEXTURE_BINDING_3D : GL_TEXTURE_BINDING_2D, &previous);
        glBindTexture(kind, texture);  // gives the name its kind
        glBindTexture(kind, 0);
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

        framebuffer.Clear(0.25f, 0.5f, 0.75f, 1.0f);
        BindHostFramebuffer({0, 0, kWidth, kHeight});
        const host::GLState before = host::CaptureGLState();
        hostabi::FFGLTextureStruct described{kWidth, kHeight, kWidth, kHeight, texture};
        {
            // NOTE: a 4.5 context says a texture's kind; a 4.1 one cannot, and there the plugin binds it as 2D and
            // takes back the GL_INVALID_OPERATION that raises, which a host's debug callback sees as one error.
            quarn::testing::GLDebugListener::Expected kindCheck(GL_DEBUG_SOURCE_API);
            EXPECT_FALSE(host->Process(instance, &described, framebuffer.framebuffer()));
            EXPECT_LE(kindCheck.Messages().size(), 1u);
        }
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_EQ(host::DiffGLState(before, host::CaptureGLState()), std::vector<std::string>{});
        const host::Image picture = framebuffer.Read();
        EXPECT_EQ(picture.rgba[0], 64);
        EXPECT_EQ(picture.rgba[2], 191);
        glDeleteTextures(1, &texture);
        // The instance still draws from a proper input afterwards.
        EXPECT_TRUE(Frame(1.0));
    }
}

// A 2D input on the host's active unit, bound there already, is an input like any other; and a host's own pending
// GL error is not taken away by the check.
TEST_F(Reliability, InputCheckKeepsTheHostsPendingError) {
    Initialise();
    Instantiate();
    {
        quarn::testing::GLDebugListener::Expected hostsOwn(GL_DEBUG_SOURCE_API);
        glEnable(GL_TEXTURE_2D);  // not a capability in a core context: GL_INVALID_ENUM, left pending by the host
    }
    EXPECT_TRUE(Frame(1.0));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The same with an input the passes cannot sample: the frame fails, and the host's own error is still the one pending
// afterwards, whatever kind of texture it handed over.
TEST_F(Reliability, InputOfAnotherKindKeepsTheHostsPendingError) {
    Initialise();
    Instantiate();
    for (GLenum kind : {GL_TEXTURE_3D, GL_TEXTURE_RECTANGLE, GL_TEXTURE_CUBE_MAP}) {
        SCOPED_TRACE(kind);
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(kind, texture);
        glBindTexture(kind, 0);
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        hostabi::FFGLTextureStruct described{kWidth, kHeight, kWidth, kHeight, texture};
        {
            quarn::testing::GLDebugListener::Expected hostsOwnAndKindCheck(GL_DEBUG_SOURCE_API);
            glEnable(GL_TEXTURE_2D);  // GL_INVALID_ENUM in a core context, left pending by the host
            BindHostFramebuffer({0, 0, kWidth, kHeight});
            EXPECT_FALSE(host->Process(instance, &described, framebuffer.framebuffer()));
        }
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        glDeleteTextures(1, &texture);
    }
}

// Loading, drawing through the pooled scaled target and unloading, again and again: each load starts clean and the
// pool's storage goes with each unload (the AddressSanitizer preset's leak check sees anything left behind).
TEST_F(Reliability, ScaledFramesAcrossUnloadAndReload) {
    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load);
        description = host::PluginDescription{};
        Initialise();
        Instantiate();
        Set("Render_Scale", 3.0f);  // "50%": the main pass draws into a pooled target, then the blit
        EXPECT_TRUE(Frame(1.0));
        EXPECT_TRUE(Frame(1.0 + 1.0 / 30.0));
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        host->Deinstantiate(instance);
        instance = nullptr;
        host->Deinitialise();
        host.reset();
        library.Unload();
        std::string error;
        ASSERT_TRUE(library.Load(QUARN_PLUGIN_PATH, error)) << error;
        host = std::make_unique<host::PluginHost>(library);
    }
}

// A host that quits or unloads the library with instances alive (it never de-instantiated them, nor de-initialised
// the plugin): the instances go as the library unloads, after the process-wide records they hand their names and
// slots back to. Nothing of that may be touched once gone (the AddressSanitizer preset sees a use after free), the
// host's GL state stays as it was, and a fresh load draws as on the first.
TEST_F(Reliability, UnloadWithInstancesAliveThenReload) {
    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load);
        description = host::PluginDescription{};
        Initialise();
        Instantiate();
        void* second = host->Instantiate({0, 0, kWidth, kHeight});
        ASSERT_NE(second, nullptr);
        Set("Render_Scale", 3.0f);  // pooled target, programs, uniform tables and context records all in use
        EXPECT_TRUE(Frame(1.0));
        EXPECT_TRUE(Frame(1.0 + 1.0 / 30.0));
        const host::GLState before = host::CaptureGLState();
        instance = nullptr;
        host.reset();
        library.Unload();
        EXPECT_EQ(host::DiffGLState(before, host::CaptureGLState()), std::vector<std::string>{});
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        std::string error;
        ASSERT_TRUE(library.Load(QUARN_PLUGIN_PATH, error)) << error;
        host = std::make_unique<host::PluginHost>(library);
    }
}

}  // namespace
}  // namespace e2e
