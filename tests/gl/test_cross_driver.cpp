// A fixed set of control combinations rendered the same way on any GL driver, so that two drivers' pictures can
// be held against each other (PictureCompare.h). With QUARN_CROSS_DRIVER_SAVE=DIR each picture is written to
// DIR/<set>.pam; with QUARN_CROSS_DRIVER_COMPARE=DIR each is compared with the picture of the same name there,
// made on the other driver. Either needs FX_DEMO_CLOCK, so the shader clock follows the host's time on both.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "HostTargets.h"
#include "Image.h"
#include "MemoryTestEffect.h"
#include "Performer.h"
#include "PictureCompare.h"
#include "PluginHarness.h"
#include "effects/ascii/IMAG_ASCII.h"
#include "ffgl/ShaderClock.h"

namespace {

using quarn::testing::ComparePictures;
using quarn::testing::DescribeDifference;
using quarn::testing::GLTest;
using quarn::testing::MemoryTestEffect;
using quarn::testing::PluginHarness;

constexpr int kW = 160, kH = 90;
constexpr double kFps = 30.0;
constexpr double kStart = 0.8;  // the figure is in the frame and walking

enum class Effect { Ascii, Memory };

struct ControlSet {
    const char* name;
    Effect effect;
    int frames;
    std::vector<std::pair<const char*, float>> controls;  // option controls by index
};

// Palette: Red 0, Cyan 1, Green 2, White 3, Source 4. Render_Scale: Auto 0, Full 1, 75% 2, 50% 3.
// Material: Water 5, Sparks 9, Digital 11. Scope: Person 1. The defaults draw in Red.
const std::vector<ControlSet>& ControlSets() {
    static const std::vector<ControlSet> sets = {
        {"defaults", Effect::Ascii, 3, {}},
        {"palette-cyan", Effect::Ascii, 3, {{"Palette", 1}}},
        {"palette-green", Effect::Ascii, 3, {{"Palette", 2}}},
        {"palette-white", Effect::Ascii, 3, {{"Palette", 3}}},
        {"palette-source", Effect::Ascii, 3, {{"Palette", 4}, {"Person_Only", 0}}},
        {"studio-3d", Effect::Ascii, 4, {{"Palette", 1}, {"Scope", 1}, {"Studio_3D", 1}, {"Volume_3D", 0.6f}}},
        {"motion-reveal",
         Effect::Ascii,
         6,
         {{"Palette", 2}, {"Motion_Mode", 1}, {"Person_Only", 0}, {"Background", 0.5f}}},
        {"render-scale-auto", Effect::Ascii, 2, {{"Render_Scale", 0}, {"Person_Only", 0}}},
        {"render-scale-full", Effect::Ascii, 2, {{"Render_Scale", 1}, {"Person_Only", 0}}},
        {"render-scale-75", Effect::Ascii, 2, {{"Render_Scale", 2}, {"Person_Only", 0}}},
        {"render-scale-50", Effect::Ascii, 2, {{"Render_Scale", 3}, {"Person_Only", 0}}},
        {"debris-digital", Effect::Ascii, 10, {{"Cell_Size", 12}, {"Scope", 1}, {"Material", 11}, {"Debris", 1}}},
        {"debris-sparks", Effect::Ascii, 10, {{"Cell_Size", 12}, {"Scope", 1}, {"Material", 9}, {"Debris", 1}}},
        {"debris-water", Effect::Ascii, 10, {{"Cell_Size", 12}, {"Scope", 1}, {"Material", 5}, {"Debris", 1}}},
        // Effect memory: the pre-pass, the iterated state and the oldest echo as the test effect shows them.
        {"memory-pre", Effect::Memory, 3, {{"Show", 0}}},
        {"memory-state", Effect::Memory, 3, {{"Show", 1}}},
        {"memory-echo", Effect::Memory, 5, {{"Show", 3}}},
    };
    return sets;
}

const char* Environment(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// The last of `set.frames` frames of the walking figure, RGBA8 rows top-down.
template <typename E>
host::Image Render(const ControlSet& set) {
    PluginHarness<E> plugin(kW, kH);
    for (const auto& [name, value] : set.controls) plugin.Set(name, value);
    EXPECT_TRUE(plugin.Init());
    host::InputTexture input;
    std::string error;
    for (int f = 0; f < set.frames; ++f) {
        const double seconds = kStart + f / kFps;
        const host::PerformerPose pose =
            host::PosePerformer(host::PerformerMotion::Walk, seconds, static_cast<int>(seconds * kFps), kW, kH);
        EXPECT_TRUE(input.Upload(host::RenderPerformer(kW, kH, pose), kW, kH, error)) << error;
        EXPECT_EQ(plugin.Frame(input.Describe().Handle, seconds), ffgl::FF_SUCCESS);
    }
    host::Image picture(kW, kH);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, plugin.output.Framebuffer());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, picture.rgba.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    host::FlipRows(picture);
    input.Release();
    return picture;
}

class CrossDriver : public GLTest {};

TEST_F(CrossDriver, ControlSetsAgreeWithTheOtherDriver) {
    const char* save = Environment("QUARN_CROSS_DRIVER_SAVE");
    const char* compare = Environment("QUARN_CROSS_DRIVER_COMPARE");
    if (!save && !compare) GTEST_SKIP() << "set QUARN_CROSS_DRIVER_SAVE or QUARN_CROSS_DRIVER_COMPARE to a folder";
    ASSERT_TRUE(quarn::DemoClockEnabled()) << "run with FX_DEMO_CLOCK set, so both drivers draw the same times";
    const std::string renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    quarn::testing::NextMemorySetup() = quarn::testing::MemorySetup{};
    std::printf("  %s on %s\n", compare ? "comparing" : "rendering", renderer.c_str());
    for (const ControlSet& set : ControlSets()) {
        SCOPED_TRACE(set.name);
        const host::Image picture =
            set.effect == Effect::Ascii ? Render<IMAG_ASCII>(set) : Render<MemoryTestEffect>(set);
        std::string error;
        if (save) {
            EXPECT_TRUE(host::WriteImage(std::string(save) + "/" + set.name + ".pam", picture, error)) << error;
        }
        if (!compare) continue;
        host::Image reference;
        ASSERT_TRUE(host::ReadNetpbm(std::string(compare) + "/" + set.name + ".pam", reference, error)) << error;
        ASSERT_EQ(reference.width, kW);
        ASSERT_EQ(reference.height, kH);
        const quarn::testing::PictureDifference d = ComparePictures(reference.rgba, picture.rgba, kW, kH);
        const std::string line = DescribeDifference(d, set.name, "reference", renderer);
        EXPECT_TRUE(d.Agrees()) << line;
        std::printf("  %s\n", line.c_str());
    }
}

}  // namespace
