// The test pattern effect, built as a plugin of its own from its declaration, seen as a host sees it: its own
// identity and controls ahead of the framework's, its picture (a checkerboard beside what effect memory kept of the
// input) and a valid premultiplied output over every option. The host-state checks of the shipped plugin run on it
// too (test_gl_state.cpp is built into the same test binary).
#include <string>
#include <vector>

#include "PluginSession.h"
#include "PremultipliedCheck.h"

namespace e2e {
namespace {

class TestPatternPlugin : public PluginSession {
protected:
    const host::ParameterInfo* Find(const std::string& name) const {
        for (const host::ParameterInfo& p : description.parameters) {
            if (p.name == name) return &p;
        }
        return nullptr;
    }
};

TEST_F(TestPatternPlugin, IdentityAndControlsComeFromItsDeclaration) {
    Initialise();
    EXPECT_EQ(description.id, "QTP1");
    EXPECT_EQ(description.name, "Quarn Test Card");
    EXPECT_EQ(description.type, hostabi::FF_EFFECT);
    EXPECT_EQ(description.minInputs, 1u);
    EXPECT_EQ(description.maxInputs, 1u);
    ASSERT_FALSE(description.parameters.empty());
    // The effect's own control first, then the framework's, ending with Render_Scale.
    EXPECT_EQ(description.parameters.front().name, "Level");
    EXPECT_EQ(description.parameters.back().name, "Render_Scale");
    // Its FinishEffect choices: no Studio 3D, and Scope / Mask_Source defaulting to "Person" / "Luma Key".
    EXPECT_EQ(Find("Studio_3D"), nullptr);
    const struct {
        const char* control;
        const char* defaultLabel;
    } defaults[] = {{"Scope", "Person"}, {"Mask_Source", "Luma Key"}, {"Material", "None"}};
    for (const auto& d : defaults) {
        SCOPED_TRACE(d.control);
        const host::ParameterInfo* p = Find(d.control);
        ASSERT_NE(p, nullptr);
        const size_t index = static_cast<size_t>(p->defaultValue + 0.5f);
        ASSERT_LT(index, p->elementNames.size());
        EXPECT_EQ(p->elementNames[index], d.defaultLabel);
    }
}

// 8 x 4 cells over the 160 x 90 output: 20 x 22.5 pixels each. The left half is white where column + row is odd;
// the right half is the state, which halves its distance to the input grey (140) every frame, so after 16 frames it
// is the grey to well within one step of 8 bits.
TEST_F(TestPatternPlugin, CheckerboardBesideTheInputKeptByEffectMemory) {
    Initialise();
    Instantiate();
    for (int frame = 0; frame < 16; ++frame) {
        BindHostFramebuffer({0, 0, kWidth, kHeight});
        ASSERT_TRUE(Frame(frame / 30.0)) << "frame " << frame;
    }
    const host::Image picture = framebuffer.Read();  // rows top-down
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 8; ++column) {
            const int x = column * 20 + 10;
            const int yFromBottom = static_cast<int>(row * 22.5 + 11.25);
            const int y = kHeight - 1 - yFromBottom;
            const size_t at = (static_cast<size_t>(y) * kWidth + x) * 4;
            SCOPED_TRACE("cell " + std::to_string(column) + ", " + std::to_string(row));
            const int want = column < 4 ? ((column + row) % 2 == 1 ? 255 : 0) : 140;
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(picture.rgba[at + c], want, 2) << "channel " << c;
            EXPECT_EQ(picture.rgba[at + 3], 255);
        }
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Every option of every option control and out-of-range values of its own control, a few frames each.
TEST_F(TestPatternPlugin, EveryPixelIsPremultipliedOverEveryOption) {
    Initialise();
    FloatFramebuffer target;
    target.Create(kWidth, kHeight);
    host::ApplyLegalHostState(static_cast<int>(target.framebuffer), {0, 0, kWidth, kHeight});
    Instantiate();
    struct Setting {
        std::string name;
        float value;
    };
    std::vector<std::vector<Setting>> sweep = {
        {{"Level", 5.0f}},
        {{"Level", -5.0f}, {"Motion_Mode", 1.0f}, {"Motion", 100.0f}},
        {{"Material", 1.0f}, {"Debris", 1.0f}, {"Inertia", 2.0f}},
    };
    for (const host::ParameterInfo& p : description.parameters) {
        if (p.type != hostabi::FF_TYPE_OPTION) continue;
        for (size_t option = 0; option < p.elementNames.size(); ++option)
            sweep.push_back({{p.name, static_cast<float>(option)}});
    }
    double seconds = 0.0;
    for (const auto& settings : sweep) {
        std::string label;
        for (const host::ParameterInfo& p : description.parameters)
            ASSERT_TRUE(host->SetParameter(instance, p.index, p.defaultValue));
        for (const Setting& s : settings) {
            ASSERT_TRUE(host->SetParameter(instance, IndexOf(s.name), s.value));
            label += s.name + "=" + std::to_string(s.value) + " ";
        }
        for (int frame = 0; frame < 3; ++frame) {
            host::ApplyLegalHostState(static_cast<int>(target.framebuffer), {0, 0, kWidth, kHeight});
            hostabi::FFGLTextureStruct texture = input.Describe();
            ASSERT_TRUE(host->SetTime(instance, seconds += 1.0 / 30.0));
            ASSERT_TRUE(host->Process(instance, &texture, target.framebuffer)) << label;
            ASSERT_EQ(FirstBadPixel(target.Read(), kWidth), "") << label << "frame " << frame;
        }
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    target.Release();
}

}  // namespace
}  // namespace e2e
