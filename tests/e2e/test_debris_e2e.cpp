// Debris through plugMain only: with pieces flying on the walking performer, every call hands the host's GL state
// back as it was at every render scale, across a render-scale change and a resize, and the piece state the plugin
// dumps for tools (FX_DEBRIS_DUMP) is finite and alive.
#include <glad/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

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

// Textures of the piece state's shape (96 x 1 RGBA32F) alive in the current context: none may outlive the
// instance that made them.
int StateShapedTextures() {
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    int found = 0;
    // Names are small consecutive integers; a run of unused names well past the last used one ends the scan.
    for (GLuint name = 1, misses = 0; misses < 4096; ++name) {
        if (glIsTexture(name) != GL_TRUE) {
            ++misses;
            continue;
        }
        misses = 0;
        glBindTexture(GL_TEXTURE_2D, name);
        GLint w = 0, h = 0, format = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        // A name of another texture kind cannot bind here; that error is ours, so clear it.
        while (glGetError() != GL_NO_ERROR) {}
        found += w == 96 && h == 1 && format == GL_RGBA32F;
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    return found;
}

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
    // ctest runs the cases side by side: each writes its own file.
    const std::string dump =
        ::testing::TempDir() + "quarn_debris_e2e_" + c.what + "_" + std::to_string(getpid()) + ".csv";
    std::remove(dump.c_str());
    setenv(host::kDebrisDumpVariable, dump.c_str(), 1);  // read when the instance is made
    Instantiate(c.viewport);
    unsetenv(host::kDebrisDumpVariable);
    Set("Render_Scale", OptionValue("Render_Scale", c.renderScale));
    Set("Material", OptionValue("Material", c.material));
    Set("Debris", 1.0f);
    Set("Scope", OptionValue("Scope", "Person"));
    int frame = 0;
    for (; frame < 10; ++frame) Walk(frame, c.viewport);

    std::vector<std::string> fields;
    std::vector<std::vector<float>> pieces;
    std::string error;
    ASSERT_TRUE(host::ReadDebrisDump(dump, fields, pieces, error)) << error << ": the plugin dumps the piece state";
    ASSERT_EQ(pieces.size(), 96u);
    ASSERT_EQ(fields.size(), 16u);
    ASSERT_EQ(fields[4], "life");
    int live = 0, nonFinite = 0;
    for (const std::vector<float>& piece : pieces) {
        for (float v : piece) nonFinite += !std::isfinite(v);
        live += piece[4] > 0.0f;
    }
    EXPECT_EQ(nonFinite, 0);
    EXPECT_GT(live, 0);
    std::remove(dump.c_str());

    // Another render scale, then another aspect ratio, with the pieces still flying.
    Set("Render_Scale", OptionValue("Render_Scale", std::string(c.renderScale) == "50%" ? "Full" : "50%"));
    Walk(frame++, c.viewport);
    ASSERT_TRUE(host->Resize(instance, {0, 0, 120, 90}));
    for (int n = 0; n < 2; ++n) Walk(frame++, {0, 0, 120, 90});
    ApplyHostState(c.viewport);
    ASSERT_TRUE(host->Deinstantiate(instance));
    instance = nullptr;
    EXPECT_TRUE(host->StateViolations().empty()) << Join(host->StateViolations());
    EXPECT_EQ(StateShapedTextures(), 0) << "de-instantiation releases the piece state";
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
