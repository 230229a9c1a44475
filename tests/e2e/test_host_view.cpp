// What a host sees of the plugin through plugMain: identity, capabilities, the parameter list, and the
// values an instance starts with and keeps.
#include <cmath>
#include <cstring>
#include <vector>

#include "PluginSession.h"

namespace e2e {
namespace {

using host::FloatFromMixed;
using host::IsFailPointer;
using host::LowBits;
using host::MixedFromUInt;

// For option rows min and max are the range the plugin reports, not the span of valid values;
// those follow from the number of labels. Rows of the other kinds leave the labels empty.
struct ExpectedParameter {
    const char* name;
    const char* displayName;
    uint32_t type;
    float min, max, defaultValue;
    std::vector<std::string> labels;
};

constexpr uint32_t kRanged = hostabi::FF_TYPE_STANDARD;
constexpr uint32_t kOption = hostabi::FF_TYPE_OPTION;
constexpr uint32_t kBool = hostabi::FF_TYPE_BOOLEAN;

// The host parameter list in host order. Option and boolean controls report the default range 0..1.
const std::vector<ExpectedParameter>& ExpectedParameters() {
    // Built on the first call and then shared by reference. A row's position is the parameter's
    // index in the plugin: Palette is 0 and Cell_Size is 1, the index the low-half test asks for
    // directly. A row inserted in the middle therefore moves every later index, which hosts see as
    // well.
    static const std::vector<ExpectedParameter> table = {
        {"Palette", "Palette", kOption, 0, 1, 0, {"Red", "Cyan", "Green", "White", "Source"}},
        {"Cell_Size", "Cell Size", kRanged, 4, 40, 14, {}},
        {"Contrast", "Contrast", kRanged, 0, 1, 0.5f, {}},
        {"Glow", "Glow", kRanged, 0, 1, 0.4f, {}},
        {"Flicker", "Flicker", kRanged, 0, 1, 0.3f, {}},
        {"Person_Only", "Person Only", kBool, 0, 1, 1, {}},
        {"Background", "Background", kRanged, 0, 1, 0, {}},
        {"Floor", "Floor", kRanged, 0, 0.6f, 0, {}},
        {"Volume_3D", "Volume 3D", kRanged, 0, 1, 0, {}},
        {"Mix", "Mix", kRanged, 0, 1, 1, {}},
        {"Motion_Mode", "Motion Mode", kOption, 0, 1, 0, {"No Motion", "Motion"}},
        {"Motion", "Motion", kRanged, 0, 1, 1, {}},
        {"Motion_Sens", "Motion Sens", kRanged, 0, 1, 0.6f, {}},
        {"Motion_Decay", "Motion Decay", kRanged, 0, 0.99f, 0.92f, {}},
        {"Studio_3D", "Studio 3D", kRanged, 0, 1, 0, {}},
        {"Debris", "Debris", kRanged, 0, 1, 0.35f, {}},
        {"Collide", "Collide", kRanged, 0, 1, 1, {}},
        {"Ground", "Ground", kRanged, 0, 1, 1, {}},
        {"Material",
         "Material",
         kOption,
         0,
         1,
         0,
         {"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous", "Gas Fire", "Light", "Sparks",
          "Sand Dust", "Digital"}},
        {"Edge_Smooth", "Edge Smooth", kRanged, 0, 1, 0.8f, {}},
        {"Inertia", "Inertia", kRanged, 0, 2, 1, {}},
        {"Scope", "Scope", kOption, 0, 1, 0, {"Full Frame", "Person"}},
        {"Mask_Source", "Mask Source", kOption, 0, 1, 0, {"Alpha (QuarnAlpha)", "Luma Key"}},
        {"Luma_Key", "Luma Key", kRanged, 0, 1, 0.12f, {}},
        {"Render_Scale", "Render Scale", kOption, 0, 1, 0, {"Auto", "Full", "75%", "50%"}},
    };
    return table;
}

class HostView : public PluginSession {};

// Needs no instance: the description is read after initialisation alone, and the capability calls
// pass a null instance.
TEST_F(HostView, IdentityVersionAndCapabilities) {
    Initialise();
    EXPECT_EQ(description.name, "Quarn ASCII");
    EXPECT_EQ(description.id, "ZK3Q");
    EXPECT_EQ(description.type, hostabi::FF_EFFECT);
    EXPECT_EQ(description.apiMajor, 2u);
    EXPECT_EQ(description.apiMinor, 1u);
    ASSERT_TRUE(description.hasExtendedInfo);
    EXPECT_EQ(description.versionMajor, 1u);
    EXPECT_EQ(description.versionMinor, 0u);
    EXPECT_EQ(description.description, "");
    EXPECT_EQ(description.about, "");
    EXPECT_EQ(description.minInputs, 1u);
    EXPECT_EQ(description.maxInputs, 1u);
    EXPECT_TRUE(description.setTime);
    EXPECT_FALSE(description.topLeft);
    // Every other capability, the retired GL one included, is unsupported.
    for (uint32_t cap : {0u, 1u, 2u, 3u, 4u, 15u, 17u, 100u}) {
        // The answer is a 32-bit number inside the wider FFMixed, so only its low half is
        // compared.
        EXPECT_EQ(LowBits(host->Call(hostabi::FF_GET_PLUGIN_CAPS, MixedFromUInt(cap), nullptr)), 0u) << "cap " << cap;
    }
}

// Display names are asked of an instance, unlike the rest of the description, so one must exist
// before QueryDisplayNames fills them in.
TEST_F(HostView, ParametersInHostOrderWithDisplayNamesRangesAndLabels) {
    Initialise();
    Instantiate();
    std::string error;
    ASSERT_TRUE(host->QueryDisplayNames(instance, description, error)) << error;
    const auto& expected = ExpectedParameters();
    // Has to be an ASSERT: the loop below indexes the plugin's list by table row and would run
    // past the end of a shorter one.
    ASSERT_EQ(description.parameters.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const host::ParameterInfo& got = description.parameters[i];
        const ExpectedParameter& want = expected[i];
        SCOPED_TRACE(want.name);
        EXPECT_EQ(got.name, want.name);
        EXPECT_EQ(got.displayName, want.displayName);
        EXPECT_EQ(got.type, want.type);
        EXPECT_TRUE(got.hasRange);
        EXPECT_FLOAT_EQ(got.rangeMin, want.min);
        EXPECT_FLOAT_EQ(got.rangeMax, want.max);
        EXPECT_FLOAT_EQ(got.defaultValue, want.defaultValue);
        // Compared for every kind of control, so a ranged or boolean parameter that reports labels
        // fails against its empty list.
        EXPECT_EQ(got.elementNames, want.labels);
        // An option's value is the position of its label: in Render_Scale, "75%" is the third
        // label and must report 2. Without element values the loop has nothing to check.
        for (size_t e = 0; e < got.elementValues.size(); ++e) EXPECT_EQ(got.elementValues[e], static_cast<float>(e));
    }
}

// Asks for index 1 three times with different upper halves and expects the same answer. Reading
// all 64 bits with the second pattern would give 0xFFFFFFFF00000001, which is no parameter.
TEST_F(HostView, IndexReadsOnlyTheLowHalfOfTheInput) {
    Initialise();
    // The upper half of FFMixed is whatever the host's stack held.
    for (uint32_t garbage : {0u, 0xFFFFFFFFu, 0x12345678u}) {
        hostabi::FFMixed name = host->Call(hostabi::FF_GET_PARAMETER_NAME, MixedFromUInt(1, garbage), nullptr);
        // Comes before the string comparison, which would otherwise follow a failure code as if it
        // were a pointer to text.
        ASSERT_FALSE(IsFailPointer(name));
        EXPECT_STREQ(static_cast<const char*>(name.PointerValue), "Cell_Size");
        EXPECT_EQ(FloatFromMixed(host->Call(hostabi::FF_GET_PARAMETER_DEFAULT, MixedFromUInt(1, garbage), nullptr)),
                  14.0f);
    }
}

// The display is the number with six decimals for every kind of control tried here, so Palette
// shows "0.000000" and not its label "Red".
TEST_F(HostView, InstanceStartsAtTheDefaultsAndDisplaysThemWithPercentF) {
    Initialise();
    Instantiate();
    for (const ExpectedParameter& want : ExpectedParameters()) {
        // No default is negative, so a call that reports success without writing the value cannot
        // pass by accident.
        float value = -1.0f;
        ASSERT_TRUE(host->GetParameter(instance, IndexOf(want.name), value)) << want.name;
        EXPECT_FLOAT_EQ(value, want.defaultValue) << want.name;
    }
    const struct {
        const char* name;
        const char* text;
    } displays[] = {
        {"Cell_Size", "14.000000"}, {"Contrast", "0.500000"}, {"Palette", "0.000000"}, {"Person_Only", "1.000000"}};
    for (const auto& d : displays) {
        hostabi::FFMixed text = host->Call(hostabi::FF_GET_PARAMETER_DISPLAY, MixedFromUInt(IndexOf(d.name)), instance);
        ASSERT_FALSE(IsFailPointer(text)) << d.name;
        EXPECT_STREQ(static_cast<const char*>(text.PointerValue), d.text) << d.name;
    }
}

// An option keeps the sent value if its whole-number part is below the number of labels, and
// otherwise falls back to 0. Palette has five labels, so 4.6 counts as 4 and stays 4.6, while 7
// becomes 0. Material has twelve, so 11 is the last valid value and 12 the first beyond it.
TEST_F(HostView, SetThenGetFollowsTheControlKind) {
    Initialise();
    Instantiate();
    const struct {
        const char* name;
        float sent;
        float stored;
    } cases[] = {
        {"Cell_Size", 20.0f, 20.0f},    // ranged: stored as sent, in its own units
        {"Cell_Size", 100.0f, 100.0f},  // ranged: not clamped to the range
        {"Floor", 0.25f, 0.25f},        //
        {"Person_Only", 0.0f, 0.0f},    // boolean
        {"Palette", 3.0f, 3.0f},        // option: a valid label index
        {"Palette", 4.6f, 4.6f},        // option: whole-number part 4 is a label, value kept
        {"Palette", 7.0f, 0.0f},        // option: beyond the five labels selects the first
        {"Render_Scale", 4.0f, 0.0f},   //
        {"Material", 11.0f, 11.0f},     //
        {"Material", 12.0f, 0.0f},      //
    };
    // All rows run on one instance, in order, so the order carries meaning. Palette holds 4.6 when
    // 7 is sent, and Material holds 11 when 12 is sent; reading 0 afterwards shows that the value
    // was reset and not that the old one was kept.
    for (const auto& c : cases) {
        const uint32_t index = IndexOf(c.name);
        ASSERT_TRUE(host->SetParameter(instance, index, c.sent)) << c.name << " = " << c.sent;
        float value = -1.0f;
        ASSERT_TRUE(host->GetParameter(instance, index, value)) << c.name;
        EXPECT_FLOAT_EQ(value, c.stored) << c.name << " = " << c.sent;
    }
}

// The log callback is a plain function that receives only the text, so its count has to live in a
// global. Nothing resets the two counters; a second test using them would have to do so itself.
int gFirstLogCalls = 0;
int gSecondLogCalls = 0;
void FirstLog(const char*) {
    ++gFirstLogCalls;
}
void SecondLog(const char*) {
    ++gSecondLogCalls;
}

TEST_F(HostView, NothingIsEverWrittenToTheHostLog) {
    ASSERT_TRUE(library.HasSetLogCallback()) << "SetLogCallback is not exported";
    // Both callbacks are registered before initialisation, so a message from the very first call
    // would be counted. Two are set in a row and both counts must stay at zero, whichever one the
    // plugin holds on to.
    library.SetLogCallback(FirstLog);
    library.SetLogCallback(SecondLog);
    Initialise();
    Instantiate();
    for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(Frame(frame / 60.0));
    // The parameter table has 25 rows, indexes 0 to 24, so 999 names no parameter.
    host->Call(hostabi::FF_GET_PARAMETER, MixedFromUInt(999), instance);  // a failing call has nothing to log either
    EXPECT_EQ(gFirstLogCalls, 0);
    EXPECT_EQ(gSecondLogCalls, 0);
    EXPECT_EQ(host::LogCallbackCount(), 0);
}

}  // namespace
}  // namespace e2e
