// Pictures that must not change by accident: a fixed set of control combinations, each rendered through
// plugMain over a walking performer for a run of frames, hashed frame by frame into one value. The values
// were recorded from the released plugin on Mesa llvmpipe; a restructuring or a speed-up keeps every one.
// A change of a value is a change of the picture: make it on purpose, render the case to look at it, and
// record the new value with the reason in the commit.
#include <glad/gl.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "Performer.h"
#include "PluginSession.h"

namespace e2e {
namespace {

struct GoldenCase {
    const char* name;
    std::vector<std::pair<const char*, float>> settings;
    uint64_t hash;  // FNV-1a 64 of every frame's RGBA8 bytes, in order
};

constexpr int kFrames = 16;  // long enough for motion, inertia and a burst of debris (from the third frame)
constexpr double kFps = 30.0;
constexpr double kStart = 2.0;  // the performer is in full stride by then

const std::vector<GoldenCase>& Cases() {
    static const std::vector<GoldenCase> cases = {
        {"defaults (Auto is Full at this size)", {}, 0xfb9beb1a4acb0605ull},
        {"palette Cyan", {{"Palette", 1.0f}}, 0xbba4bd2848a0a276ull},
        {"palette Green", {{"Palette", 2.0f}}, 0xfe75492d9309f53eull},
        {"palette White", {{"Palette", 3.0f}}, 0x4369ab62a0302935ull},
        {"palette Source", {{"Palette", 4.0f}}, 0xabdd8cf164a0e9feull},
        {"Studio 3D", {{"Studio_3D", 0.6f}}, 0xe212f040118f7ec8ull},
        {"motion reveal, no inertia", {{"Motion_Mode", 1.0f}, {"Inertia", 0.0f}}, 0x67384697b092419dull},
        {"motion reveal with Studio 3D",
         {{"Motion_Mode", 1.0f}, {"Studio_3D", 0.4f}, {"Motion_Sens", 0.9f}},
         0x4cb2298f0983ebe0ull},
        {"render 75%, Volume 3D", {{"Render_Scale", 2.0f}, {"Volume_3D", 0.7f}}, 0xb166630302f232feull},
        {"render 50%, Floor", {{"Render_Scale", 3.0f}, {"Floor", 0.4f}, {"Background", 0.3f}}, 0xa5d3e8b52301ef05ull},
        {"person scope", {{"Scope", 1.0f}}, 0xf5338808d415032cull},
        {"luma key, person scope", {{"Mask_Source", 1.0f}, {"Scope", 1.0f}, {"Luma_Key", 0.2f}}, 0xb0dbdcd7307bbe6cull},
        {"debris Sparks", {{"Scope", 1.0f}, {"Material", 9.0f}, {"Debris", 1.0f}}, 0x44fc2b9890aa7dd7ull},
        {"debris Solid, Studio 3D",
         {{"Scope", 1.0f}, {"Material", 3.0f}, {"Debris", 1.0f}, {"Studio_3D", 0.3f}},
         0x38cdde64bc298c62ull},
        {"debris Gas Fire at 50%",
         {{"Scope", 1.0f}, {"Material", 7.0f}, {"Debris", 0.8f}, {"Render_Scale", 3.0f}},
         0xb7ebb7026716e543ull},
        {"debris Auto",
         {{"Scope", 1.0f}, {"Material", 1.0f}, {"Debris", 1.0f}, {"Cell_Size", 8.0f}},
         0x029e3dce10c6b617ull},
    };
    return cases;
}

void Fnv1a(uint64_t& hash, const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) {
        hash ^= b;
        hash *= 0x100000001b3ull;
    }
}

class GoldenPictures : public PluginSession {
protected:
    void SetUp() override {
        // The shader clock follows the host's time only with the demo clock; the plugin reads the switch
        // once, when it is loaded, so it is set before the load (ctest runs each test in its own process).
        setenv("FX_DEMO_CLOCK", "1", 1);
        PluginSession::SetUp();
        Initialise();
        host->SetStateCheck(true);
    }

    uint64_t RenderCase(const GoldenCase& c) {
        Instantiate();
        for (const auto& [name, value] : c.settings)
            EXPECT_TRUE(host->SetParameter(instance, IndexOf(name), value)) << name;
        uint64_t hash = 0xcbf29ce484222325ull;
        std::string error;
        for (int frame = 0; frame < kFrames; ++frame) {
            const double seconds = kStart + frame / kFps;
            input.Release();
            const host::PerformerPose pose =
                host::PosePerformer(host::PerformerMotion::Walk, seconds, frame, kWidth, kHeight);
            EXPECT_TRUE(input.Upload(host::RenderPerformer(kWidth, kHeight, pose), 0, 0, error)) << error;
            BindHostFramebuffer({0, 0, kWidth, kHeight});
            framebuffer.Clear(0.0f, 0.0f, 0.0f, 0.0f);
            BindHostFramebuffer({0, 0, kWidth, kHeight});
            EXPECT_TRUE(Frame(seconds)) << c.name << " frame " << frame;
            Fnv1a(hash, framebuffer.Read().rgba);
        }
        for (const std::string& v : host->StateViolations()) ADD_FAILURE() << c.name << ": " << v;
        host->ClearStateViolations();
        host->Deinstantiate(instance);
        instance = nullptr;
        return hash;
    }
};

TEST_F(GoldenPictures, EveryCombinationRendersAsRecorded) {
    for (const GoldenCase& c : Cases()) {
        const uint64_t got = RenderCase(c);
        char line[160];
        std::snprintf(line, sizeof line, "{\"%s\", ..., 0x%016" PRIx64 "ull}", c.name, got);
        EXPECT_EQ(got, c.hash) << line;
    }
}

}  // namespace
}  // namespace e2e
