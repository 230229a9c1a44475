// Debris through plugMain only: with pieces flying on the walking performer, every call hands the host's GL state
// back as it was at every render scale, across a render-scale change and a resize, and the piece state the host
// can find in its context is finite and alive.
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "DebrisDump.h"
#include "Performer.h"
#include "PluginSession.h"

namespace e2e {
namespace {

struct DebrisCase {
    const char* what;
    std::array<int, 4> viewport;
    const char* renderScale;
    const char* material;
    bool dirty;
};

void PrintTo(const DebrisCase& c, std::ostream* out) {
    *out << c.what;
}

class DebrisThroughPlugMain : public PluginSession, public ::testing::WithParamInterface<DebrisCase> {
protected:
    void TearDown() override {
        host::ReleaseDirtyHostObjects(dirty);
        PluginSession::TearDown();
    }

    float OptionValue(const std::string& name, const std::string& label) {
        const host::ParameterInfo& p = description.parameters[IndexOf(name)];
        for (size_t e = 0; e < p.elementNames.size(); ++e)
            if (p.elementNames[e] == label) return p.elementValues[e];
        ADD_FAILURE() << "no " << name << " label " << label;
        return 0.0f;
    }

    void Set(const std::string& name, float value) { ASSERT_TRUE(host->SetParameter(instance, IndexOf(name), value)); }

    void ApplyHostState(const std::array<int, 4>& viewport) {
        BindHostFramebuffer(viewport);
        if (GetParam().dirty) host::ApplyDirtyHostState(dirty);
    }

    void Walk(int frame, const std::array<int, 4>& viewport) {
        const double seconds = frame / 30.0;
        std::string error;
        ASSERT_TRUE(input.Upload(
            host::RenderPerformer(kWidth, kHeight,
                                  host::PosePerformer(host::PerformerMotion::Walk, seconds, frame, kWidth, kHeight)),
            0, 0, error))
            << error;
        ApplyHostState(viewport);
        ASSERT_TRUE(Frame(seconds)) << "frame " << frame;
    }

    host::DirtyHostObjects dirty;
};

std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += "\n  " + line;
    return text;
}

TEST_P(DebrisThroughPlugMain, HostStateIsKeptAndPiecesFly) {
    const DebrisCase& c = GetParam();
    host->SetStateCheck(true);
    if (c.dirty) dirty = host::CreateDirtyHostObjects();
    ApplyHostState(c.viewport);
    Initialise();
    Instantiate(c.viewport);
    Set("Render_Scale", OptionValue("Render_Scale", c.renderScale));
    Set("Material", OptionValue("Material", c.material));
    Set("Debris", 1.0f);
    Set("Scope", OptionValue("Scope", "Person"));
    int frame = 0;
    for (; frame < 10; ++frame) Walk(frame, c.viewport);

    const host::DebrisSnapshot state = host::ReadDebrisState();
    ASSERT_TRUE(state.Exists()) << "the host finds the piece state in its context";
    int live = 0, nonFinite = 0;
    for (int b = 0; b < 2; ++b)
        for (int s = 0; s < 4; ++s)
            for (float v : state.buffer[b][s]) nonFinite += !std::isfinite(v);
    for (int b = 0; b < 2; ++b)
        for (int i = 0; i < 96; ++i) live += state.buffer[b][1][i * 4] > 0.0f;
    EXPECT_EQ(nonFinite, 0);
    EXPECT_GT(live, 0);

    // Another render scale, then another aspect ratio, with the pieces still flying.
    Set("Render_Scale", OptionValue("Render_Scale", std::string(c.renderScale) == "50%" ? "Full" : "50%"));
    Walk(frame++, c.viewport);
    ASSERT_TRUE(host->Resize(instance, {0, 0, 120, 90}));
    for (int n = 0; n < 2; ++n) Walk(frame++, {0, 0, 120, 90});
    ApplyHostState(c.viewport);
    ASSERT_TRUE(host->Deinstantiate(instance));
    instance = nullptr;
    EXPECT_TRUE(host->StateViolations().empty()) << Join(host->StateViolations());
    EXPECT_FALSE(host::ReadDebrisState().Exists()) << "de-instantiation releases the piece state";
}

const DebrisCase kCases[] = {
    {"full", {0, 0, 160, 90}, "Full", "Solid", false},
    {"auto_material_auto_scale", {0, 0, 160, 90}, "Auto", "Auto", false},
    {"scaled_75", {0, 0, 160, 90}, "75%", "Sparks", false},
    {"scaled_50_offset", {10, 6, 140, 80}, "50%", "Water", false},
    {"dirty_host_scaled", {8, 4, 144, 82}, "50%", "Gas Fire", true},
};

INSTANTIATE_TEST_SUITE_P(Scales, DebrisThroughPlugMain, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DebrisCase>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace e2e
