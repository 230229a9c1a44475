// The control list a host sees, and how the framework's controls depend on the effect.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <utility>

#include "effects/ascii/IMAG_ASCII.h"
#include "framework/Controls.h"
#include "framework/passes/Motion.h"

namespace {

struct ControlRow {
    const char* name;
    const char* display;
    uint32_t type;
    float min, max, def;
    std::vector<std::string> labels;
};

const uint32_t R = ffgl::FF_TYPE_STANDARD, O = ffgl::FF_TYPE_OPTION, B = ffgl::FF_TYPE_BOOLEAN;

const std::vector<ControlRow>& ExpectedControls() {
    static const std::vector<ControlRow> rows = {
        {"Palette", "Palette", O, 0, 1, 0, {"Red", "Cyan", "Green", "White", "Source"}},
        {"Cell_Size", "Cell Size", R, 4, 40, 14, {}},
        {"Contrast", "Contrast", R, 0, 1, 0.5f, {}},
        {"Glow", "Glow", R, 0, 1, 0.4f, {}},
        {"Flicker", "Flicker", R, 0, 1, 0.3f, {}},
        {"Person_Only", "Person Only", B, 0, 1, 1, {}},
        {"Background", "Background", R, 0, 1, 0, {}},
        {"Floor", "Floor", R, 0, 0.6f, 0, {}},
        {"Volume_3D", "Volume 3D", R, 0, 1, 0, {}},
        {"Mix", "Mix", R, 0, 1, 1, {}},
        {"Motion_Mode", "Motion Mode", O, 0, 1, 0, {"No Motion", "Motion"}},
        {"Motion", "Motion", R, 0, 1, 1, {}},
        {"Motion_Sens", "Motion Sens", R, 0, 1, 0.6f, {}},
        {"Motion_Decay", "Motion Decay", R, 0, 0.99f, 0.92f, {}},
        {"Studio_3D", "Studio 3D", R, 0, 1, 0, {}},
        {"Debris", "Debris", R, 0, 1, 0.35f, {}},
        {"Collide", "Collide", R, 0, 1, 1, {}},
        {"Ground", "Ground", R, 0, 1, 1, {}},
        {"Material",
         "Material",
         O,
         0,
         1,
         0,
         {"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous", "Gas Fire", "Light", "Sparks",
          "Sand Dust", "Digital"}},
        {"Edge_Smooth", "Edge Smooth", R, 0, 1, 0.8f, {}},
        {"Inertia", "Inertia", R, 0, 2, 1, {}},
        {"Scope", "Scope", O, 0, 1, 0, {"Full Frame", "Person"}},
        {"Mask_Source", "Mask Source", O, 0, 1, 0, {"Alpha (QuarnAlpha)", "Luma Key"}},
        {"Luma_Key", "Luma Key", R, 0, 1, 0.12f, {}},
        {"Render_Scale", "Render Scale", O, 0, 1, 0, {"Auto", "Full", "75%", "50%"}},
    };
    return rows;
}

TEST(Controls, AsciiListsTheTwentyFiveControlsInHostOrder) {
    IMAG_ASCII effect;
    const auto& rows = ExpectedControls();
    ASSERT_EQ(effect.GetNumParams(), rows.size());
    for (unsigned i = 0; i < rows.size(); ++i) {
        const ffglqs::Param* p = effect.GetParamAt(i);
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(p->GetName(), rows[i].name);
        EXPECT_EQ(p->GetDisplayName(), rows[i].display);
        EXPECT_EQ(p->GetType(), rows[i].type);
        EXPECT_FLOAT_EQ(p->GetDefault(), rows[i].def);
        EXPECT_FLOAT_EQ(p->GetMin(), rows[i].min);
        EXPECT_FLOAT_EQ(p->GetMax(), rows[i].max);
        EXPECT_EQ(p->GetLabels(), rows[i].labels);
    }
    EXPECT_EQ(effect.GetParamAt(25), nullptr);
    EXPECT_EQ(effect.AutoMaterial(), 9);
    EXPECT_TRUE(effect.HasMotionControls());
}

TEST(Controls, SettersFollowTheKindOfControl) {
    IMAG_ASCII effect;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        unsigned index;
        float value;
        uint32_t result;
        float stored;
    };
    const Case cases[] = {
        {1, 20.0f, ffgl::FF_SUCCESS, 20.0f},  // ranged: stored as given
        {1, 99.0f, ffgl::FF_SUCCESS, 99.0f},  // not clamped to the range
        {0, 3.0f, ffgl::FF_SUCCESS, 3.0f},    // option index
        {0, 4.7f, ffgl::FF_SUCCESS, 4.7f},    // whole part 4 is a label
        {0, 7.0f, ffgl::FF_SUCCESS, 0.0f},    // beyond the labels selects the first
        {0, -1.0f, ffgl::FF_SUCCESS, 0.0f},  {0, nan, ffgl::FF_SUCCESS, 0.0f},
        {5, 0.0f, ffgl::FF_SUCCESS, 0.0f},                                     // boolean
        {2, nan, ffgl::FF_FAIL, 0.5f},                                         // a NaN never reaches a uniform
        {2, inf, ffgl::FF_FAIL, 0.5f},       {25, 1.0f, ffgl::FF_FAIL, 0.0f},  // beyond the list
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(effect.SetFloatParameter(c.index, c.value), c.result);
        if (c.index < 25) {
            EXPECT_FLOAT_EQ(effect.GetFloatParameter(c.index), c.stored);
        }
    }
    EXPECT_EQ(effect.SetTextParameter(1, "x"), ffgl::FF_FAIL);
}

TEST(Controls, LookupByNameIsExact) {
    IMAG_ASCII effect;
    EXPECT_NE(effect.GetParam("Cell_Size"), nullptr);
    EXPECT_EQ(effect.GetParam("cell_size"), nullptr);
    EXPECT_EQ(effect.GetParam("Cell_Siz"), nullptr);
    EXPECT_NE(effect.GetParamOption("Palette"), nullptr);
    EXPECT_EQ(effect.GetParamOption("Cell_Size"), nullptr);
}

// Effects of the family that differ from the ASCII one in what they hand the framework.
class OwnMotionSensEffect : public quarn::FXBase {
public:
    OwnMotionSensEffect() {
        AddRange("Motion_Sens", 0.5f, 0.0f, 1.0f);
        FinishEffect("void main() { fragColor = vec4(0.0); }\n", false, 12, 1);
    }
};

TEST(Controls, FrameworkControlsDependOnTheEffect) {
    OwnMotionSensEffect effect;
    EXPECT_FALSE(effect.HasMotionControls());
    EXPECT_EQ(effect.GetParam("Motion_Mode"), nullptr);
    EXPECT_EQ(effect.GetParam("Studio_3D"), nullptr);
    EXPECT_EQ(effect.GetNumParams(), 11u);  // its own one + ten framework controls
    EXPECT_EQ(effect.GetParamAt(1)->GetName(), "Debris");
    EXPECT_EQ(effect.AutoMaterial(), 9);
    EXPECT_FLOAT_EQ(effect.GetParam("Scope")->GetDefault(), 1.0f);        // Person
    EXPECT_FLOAT_EQ(effect.GetParam("Mask_Source")->GetDefault(), 1.0f);  // Luma Key
    EXPECT_EQ(effect.MainText().find("#define FX_MOTION_REVEAL 0\n"), effect.MainText().find("#define FX_MOTION"));
    EXPECT_NE(effect.MainText().find("#define FX_MAKE_3D 0\n"), std::string::npos);
}

// Every row the frame reads, bound without adding a control.
quarn::ControlTable ReadOnlyTable(ffglqs::Plugin& plugin) {
    quarn::ControlTable table;
    for (const quarn::ControlRows& rows : {quarn::MotionControls(), quarn::MainPassControls(), quarn::DebrisControls(),
                                           quarn::FieldControls(1), quarn::OutputControls(), quarn::MemoryControls()})
        table.Declare(plugin, rows, false);
    table.Bind(plugin);
    return table;
}

// Where an effect lacks a control, the frame reads the value the reader's Part gives: the default, except
// Debris (no debris), Scope (the person's mask), Mask_Source (alpha) and the effect's own Volume_3D (the block
// stays); Render_Scale and Delay are read as absent.
TEST(Controls, TheSnapshotOfAnEffectWithoutControlsHoldsTheFallbacks) {
    ffglqs::Effect bare;
    const quarn::FrameSettings s = ReadOnlyTable(bare).Read();
    const std::pair<const char*, float> expected[] = {
        {"Motion_Mode", 0.0f}, {"Motion", 1.0f},      {"Motion_Sens", 0.6f}, {"Motion_Decay", 0.92f},
        {"Studio_3D", 0.0f},   {"Volume_3D", 1.0f},   {"Debris", 0.0f},      {"Collide", 1.0f},
        {"Ground", 1.0f},      {"Material", 0.0f},    {"Edge_Smooth", 0.8f}, {"Inertia", 1.0f},
        {"Scope", 1.0f},       {"Mask_Source", 0.0f}, {"Luma_Key", 0.12f},   {"Render_Scale", 0.0f},
    };
    const float read[] = {s.motionMode, s.motion,     s.motionSens, s.motionDecay, s.studio3D,   s.volume3D,
                          s.debris,     s.collide,    s.ground,     s.material,    s.edgeSmooth, s.inertia,
                          s.scope,      s.maskSource, s.lumaKey,    s.renderScale};
    for (size_t i = 0; i < std::size(expected); ++i) EXPECT_FLOAT_EQ(read[i], expected[i].second) << expected[i].first;
    EXPECT_FALSE(s.hasRenderScale);
    EXPECT_FALSE(s.hasDelay);
}

// An effect's own control of a framework name is the one the frame reads.
TEST(Controls, TheSnapshotReadsTheEffectsOwnControls) {
    OwnMotionSensEffect effect;
    ASSERT_EQ(effect.SetFloatParameter(0, 0.25f), ffgl::FF_SUCCESS);  // its own Motion_Sens
    ASSERT_EQ(effect.SetFloatParameter(1, 0.5f), ffgl::FF_SUCCESS);   // Debris
    const quarn::FrameSettings s = ReadOnlyTable(effect).Read();
    EXPECT_FLOAT_EQ(s.motionSens, 0.25f);
    EXPECT_FLOAT_EQ(s.motionDecay, 0.92f);  // not added for an effect with its own Motion_Sens
    EXPECT_FLOAT_EQ(s.debris, 0.5f);
    EXPECT_FLOAT_EQ(s.scope, 1.0f);  // the scope preset's default: Person
    EXPECT_TRUE(s.hasRenderScale);
}

}  // namespace
