// What an instance must recover from: hostile control values followed by sane ones leave no trace in the picture
// (the instance converges to one that never saw them), and a layer made before its output had a size draws from
// its first frame.
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "Patterns.h"
#include "Performer.h"
#include "PluginSession.h"
#include "gl/GL.h"

namespace e2e {
namespace {

// Mean over every pixel and channel of |a - b|, with 255 as 1.
double MeanDistance(const host::Image& a, const host::Image& b) {
    if (a.rgba.size() != b.rgba.size() || a.rgba.empty()) return 1.0;
    double sum = 0.0;
    for (size_t i = 0; i < a.rgba.size(); ++i) sum += std::abs(int(a.rgba[i]) - int(b.rgba[i]));
    return sum / 255.0 / static_cast<double>(a.rgba.size());
}

class Recovery : public PluginSession {
protected:
    void SetUp() override {
        // Both instances draw the host's time, not each its own clock since it was made, so two clean ones agree.
        // The plugin reads the switch when it is loaded (ctest runs each test in its own process).
        setenv("FX_DEMO_CLOCK", "1", 1);
        PluginSession::SetUp();
    }

    void UploadWalker(double seconds, int frame) {
        std::string error;
        input.Release();
        const host::PerformerPose pose =
            host::PosePerformer(host::PerformerMotion::Walk, seconds, frame, kWidth, kHeight);
        ASSERT_TRUE(input.Upload(host::RenderPerformer(kWidth, kHeight, pose), 0, 0, error)) << error;
    }

    // One host frame of `which` into `output`, as a host draws a layer: time, beat, PROCESS_OPENGL.
    bool FrameOf(hostabi::FFInstanceID which, host::HostFramebuffer& output, double seconds) {
        BindHostFramebuffer({0, 0, kWidth, kHeight});
        host::ApplyLegalHostState(static_cast<int>(output.framebuffer()), {0, 0, kWidth, kHeight});
        output.Clear(0.0f, 0.0f, 0.0f, 0.0f);
        host::ApplyLegalHostState(static_cast<int>(output.framebuffer()), {0, 0, kWidth, kHeight});
        hostabi::FFGLTextureStruct texture = input.Describe();
        return host->SetTime(which, seconds) && host->SetBeatInfo(which, 120.0f, std::fmod(seconds * 0.5, 1.0)) &&
               host->Process(which, &texture, output.framebuffer());
    }

    void SetAll(hostabi::FFInstanceID which, const std::vector<std::pair<std::string, float>>& settings) {
        for (const host::ParameterInfo& p : description.parameters)
            ASSERT_TRUE(host->SetParameter(which, p.index, p.defaultValue)) << p.name;
        for (const auto& [name, value] : settings) ASSERT_TRUE(host->SetParameter(which, IndexOf(name), value));
    }
};

// Two instances side by side on the same walking performer, frame for frame; one of them first gets every control
// at once set to each hostile value a host may send, then the same sane settings as the other. After four seconds
// of the same input their pictures must agree to a thousandth (a quarter of one 8-bit step on average, nothing a
// viewer sees; the trace once reported was ten times that). With the host's clock two clean instances agree exactly.
TEST_F(Recovery, AbusedInstanceConvergesToACleanOne) {
    Initialise();
    const std::vector<std::vector<std::pair<std::string, float>>> settings = {
        {},  // the defaults
        // Every history the frame keeps: edge and field stabilisation, motion and reveal, the spring, the relight.
        {{"Scope", 1.0f}, {"Studio_3D", 0.6f}, {"Inertia", 1.5f}, {"Motion_Mode", 1.0f}},
    };
    const float hostile[] = {std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             3.4e38f,
                             -3.4e38f,
                             1e6f,
                             -1e6f,
                             -1.0f,
                             1e-38f};
    for (size_t s = 0; s < settings.size(); ++s) {
        SCOPED_TRACE("settings " + std::to_string(s));
        std::string error;
        host::HostFramebuffer outA, outB;
        ASSERT_TRUE(outA.Create(kWidth, kHeight, error)) << error;
        ASSERT_TRUE(outB.Create(kWidth, kHeight, error)) << error;
        Instantiate();
        const hostabi::FFInstanceID clean = instance;
        BindHostFramebuffer({0, 0, kWidth, kHeight});
        const hostabi::FFInstanceID abused =
            host->Instantiate({0, 0, static_cast<uint32_t>(kWidth), static_cast<uint32_t>(kHeight)});
        ASSERT_NE(abused, nullptr);
        SetAll(clean, settings[s]);
        SetAll(abused, settings[s]);

        double seconds = 10.0;
        int frame = 0;
        const auto step = [&] {
            seconds += 1.0 / 30.0;
            UploadWalker(seconds, frame++);
            EXPECT_TRUE(FrameOf(clean, outA, seconds));
            FrameOf(abused, outB, seconds);  // a frame under hostile values may fail; it must not leave a trace
        };
        for (int i = 0; i < 20; ++i) step();
        for (float value : hostile) {
            for (const host::ParameterInfo& p : description.parameters) host->SetParameter(abused, p.index, value);
            for (int i = 0; i < 4; ++i) step();
        }
        SetAll(abused, settings[s]);
        for (int i = 0; i < 120; ++i) step();
        const double distance = MeanDistance(outA.Read(), outB.Read());
        RecordProperty("distance" + std::to_string(s), std::to_string(distance));
        EXPECT_LE(distance, 0.001);

        host->Deinstantiate(abused);
        host->Deinstantiate(clean);
        instance = nullptr;
        outA.Release();
        outB.Release();
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A layer made while its output has no size yet (0 x 0, or one side 0) and drawn into a 160 x 90 output with
// that viewport bound draws, from its first frame, what a layer made at 160 x 90 draws; the host's later resize to
// the real size changes nothing.
TEST_F(Recovery, LayerMadeBeforeItsOutputHasASizeDrawsFromItsFirstFrame) {
    Initialise();
    const std::array<int, 4> unsized[] = {{0, 0, 0, 0}, {0, 0, kWidth, 0}};
    for (const auto& made : unsized) {
        SCOPED_TRACE("made at " + std::to_string(made[2]) + "x" + std::to_string(made[3]));
        std::string error;
        host::HostFramebuffer outSized, outUnsized;
        ASSERT_TRUE(outSized.Create(kWidth, kHeight, error)) << error;
        ASSERT_TRUE(outUnsized.Create(kWidth, kHeight, error)) << error;
        Instantiate();
        const hostabi::FFInstanceID sized = instance;
        BindHostFramebuffer(made);
        const hostabi::FFInstanceID early =
            host->Instantiate({0, 0, static_cast<uint32_t>(made[2]), static_cast<uint32_t>(made[3])});
        ASSERT_NE(early, nullptr);
        double seconds = 3.0;
        for (int frame = 0; frame < 3; ++frame) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            if (frame == 2) {
                ASSERT_TRUE(host->Resize(early, {0, 0, kWidth, kHeight}));
            }
            seconds += 1.0 / 30.0;
            UploadWalker(seconds, frame);
            ASSERT_TRUE(FrameOf(sized, outSized, seconds));
            ASSERT_TRUE(FrameOf(early, outUnsized, seconds));
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
            const host::Image expected = outSized.Read();
            const host::Image got = outUnsized.Read();
            int lit = 0;
            for (size_t i = 0; i < expected.rgba.size(); i += 4) lit += expected.rgba[i + 3] > 0 ? 1 : 0;
            ASSERT_GT(lit, 0) << "the layer made at the output's size drew nothing";
            EXPECT_EQ(MeanDistance(expected, got), 0.0);
        }
        host->Deinstantiate(early);
        host->Deinstantiate(sized);
        instance = nullptr;
        outSized.Release();
        outUnsized.Release();
    }
}

}  // namespace
}  // namespace e2e
