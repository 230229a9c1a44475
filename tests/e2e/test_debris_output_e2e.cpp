// Debris seen through plugMain only: with no live piece the debris path writes exactly what the frame without
// debris writes (at full render scale and through the 50 % upscale), and with pieces flying off the walking
// performer every frame is a valid premultiplied picture that differs from the frame without
// debris, with the host's GL state handed back after every call.
#include <glad/gl.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "Performer.h"
#include "PluginSession.h"

namespace e2e {
namespace {

using Settings = std::vector<std::pair<const char*, float>>;

class DebrisEndToEnd : public PluginSession {
protected:
    void SetUp() override {
        PluginSession::SetUp();
        Initialise();
        host->SetStateCheck(true);
    }
    void TearDown() override {
        for (hostabi::FFInstanceID id : extra) host->Deinstantiate(id);
        PluginSession::TearDown();
    }

    hostabi::FFInstanceID NewInstance(const Settings& settings) {
        BindHostFramebuffer({0, 0, kWidth, kHeight});
        hostabi::FFInstanceID id = host->Instantiate({0, 0, kWidth, kHeight});
        EXPECT_NE(id, nullptr);
        extra.push_back(id);
        for (const auto& [name, value] : settings) EXPECT_TRUE(host->SetParameter(id, IndexOf(name), value)) << name;
        return id;
    }

    host::Image Render(hostabi::FFInstanceID id, double seconds) {
        BindHostFramebuffer({0, 0, kWidth, kHeight});
        framebuffer.Clear(0.0f, 0.0f, 0.0f, 0.0f);
        BindHostFramebuffer({0, 0, kWidth, kHeight});
        hostabi::FFGLTextureStruct texture = input.Describe();
        EXPECT_TRUE(host->SetTime(id, seconds) && host->Process(id, &texture, framebuffer.framebuffer()));
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return framebuffer.Read();
    }

    void ShowPerformer(int frame, double seconds) {
        std::string error;
        input.Release();
        const host::PerformerPose pose =
            host::PosePerformer(host::PerformerMotion::Walk, seconds, frame, kWidth, kHeight);
        ASSERT_TRUE(input.Upload(host::RenderPerformer(kWidth, kHeight, pose), 0, 0, error)) << error;
    }

    void ExpectNoStateChange() {
        for (const std::string& v : host->StateViolations()) ADD_FAILURE() << v;
        host->ClearStateViolations();
    }

    std::vector<hostabi::FFInstanceID> extra;
};

int LargestDifference(const host::Image& a, const host::Image& b) {
    int worst = 0;
    for (size_t i = 0; i < a.rgba.size(); ++i) worst = std::max(worst, std::abs(a.rgba[i] - b.rgba[i]));
    return worst;
}

int NotPremultiplied(const host::Image& image) {
    int bad = 0;
    for (size_t i = 0; i < image.rgba.size(); i += 4)
        for (int k = 0; k < 3; ++k) bad += image.rgba[i + k] > image.rgba[i + 3] ? 1 : 0;
    return bad;
}

// A still, uniform picture has no outline to break off, so no piece is ever born; the debris path then
// writes the capture target scaled to the viewport, which is what the frame without debris writes.
TEST_F(DebrisEndToEnd, WithoutPiecesTheDebrisFrameIsTheFrameWithoutDebris) {
    for (float scale : {1.0f, 3.0f}) {  // "Full", "50%"
        SCOPED_TRACE(scale == 1.0f ? "Full" : "50%");
        // No flicker: its clock is the instance's own unless the demo clock is on.
        hostabi::FFInstanceID plain = NewInstance({{"Render_Scale", scale}, {"Flicker", 0.0f}});
        hostabi::FFInstanceID debris =
            NewInstance({{"Render_Scale", scale}, {"Flicker", 0.0f}, {"Material", 11.0f}, {"Debris", 1.0f}});
        host::Image a, b;
        for (int frame = 0; frame < 4; ++frame) {
            a = Render(plain, 1.0 + frame / 30.0);
            b = Render(debris, 1.0 + frame / 30.0);
            EXPECT_EQ(LargestDifference(a, b), 0) << "frame " << frame;
        }
        EXPECT_EQ(NotPremultiplied(b), 0);
        ExpectNoStateChange();
    }
}

TEST_F(DebrisEndToEnd, PiecesOffTheWalkingPerformerGiveValidFrames) {
    // "Fragment" .. "Digital", at full scale and at 75 %.
    for (float material = 2.0f; material <= 11.0f; material += 1.0f) {
        SCOPED_TRACE("material option " + std::to_string(static_cast<int>(material)));
        const float scale = material == 6.0f ? 2.0f : 1.0f;
        hostabi::FFInstanceID plain = NewInstance({{"Render_Scale", scale}, {"Cell_Size", 10.0f}});
        hostabi::FFInstanceID debris =
            NewInstance({{"Render_Scale", scale}, {"Cell_Size", 10.0f}, {"Material", material}, {"Debris", 1.0f}});
        int changed = 0;
        for (int frame = 0; frame < 10; ++frame) {
            const double seconds = 2.0 + frame / 30.0;
            ShowPerformer(frame, seconds);
            const host::Image a = Render(plain, seconds);
            const host::Image b = Render(debris, seconds);
            EXPECT_EQ(NotPremultiplied(b), 0) << "frame " << frame;
            changed += LargestDifference(a, b) > 8 ? 1 : 0;
        }
        EXPECT_GT(changed, 0) << "no piece was ever drawn";
        ExpectNoStateChange();
        host->Deinstantiate(plain);
        host->Deinstantiate(debris);
        extra.clear();
    }
}

// A host may run an occlusion query of its own around the plugin's frame, and the driver allows one at a time.
// The plugin then draws its debris frames without its own query: the host's query is still running after each
// frame, it counted the pixels the frame wrote, no GL error is raised, and every frame is the one the same
// instance draws without the host's query (the walking performer sheds pieces, so frames with and without a
// piece in view both occur).
TEST_F(DebrisEndToEnd, AHostsOwnOcclusionQueryRunsOnThroughDebrisFrames) {
    for (const GLenum target : {GL_SAMPLES_PASSED, GL_ANY_SAMPLES_PASSED}) {
        SCOPED_TRACE(target == GL_SAMPLES_PASSED ? "GL_SAMPLES_PASSED" : "GL_ANY_SAMPLES_PASSED");
        const Settings look = {{"Flicker", 0.0f}, {"Cell_Size", 10.0f}, {"Scope", 1.0f}};  // "Person"
        Settings settings = look;
        settings.insert(settings.end(), {{"Material", 11.0f}, {"Debris", 1.0f}});
        hostabi::FFInstanceID plain = NewInstance(look);
        hostabi::FFInstanceID reference = NewInstance(settings);
        hostabi::FFInstanceID queried = NewInstance(settings);
        GLuint query = 0;
        glGenQueries(1, &query);
        int withPieces = 0;
        for (int frame = 0; frame < 6; ++frame) {
            const double seconds = 2.0 + frame / 30.0;
            ShowPerformer(frame, seconds);
            const host::Image a = Render(reference, seconds);
            withPieces += LargestDifference(a, Render(plain, seconds)) > 8 ? 1 : 0;
            glBeginQuery(target, query);
            const host::Image b = Render(queried, seconds);
            GLint running = 0;
            glGetQueryiv(target, GL_CURRENT_QUERY, &running);
            EXPECT_EQ(static_cast<GLuint>(running), query) << "frame " << frame;
            glEndQuery(target);
            GLuint samples = 0;
            glGetQueryObjectuiv(query, GL_QUERY_RESULT, &samples);
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
            if (target == GL_SAMPLES_PASSED) {
                EXPECT_GE(samples, static_cast<GLuint>(kWidth * kHeight)) << "frame " << frame;
            } else {
                EXPECT_EQ(samples, 1u) << "frame " << frame;
            }
            EXPECT_EQ(LargestDifference(a, b), 0) << "frame " << frame;
        }
        EXPECT_GT(withPieces, 0) << "no piece was ever drawn";
        EXPECT_LT(withPieces, 6) << "no frame without a piece";
        glDeleteQueries(1, &query);
        ExpectNoStateChange();
        for (hostabi::FFInstanceID id : {plain, reference, queried}) host->Deinstantiate(id);
        extra.clear();
    }
}

}  // namespace
}  // namespace e2e
