// Every call into the plugin hands the host's GL state back as it was: framebuffers, viewport, program, texture
// units, vertex array and buffers, blend, depth, scissor, colour mask, culling and pixel-store alignment.
#include <ostream>
#include <string>
#include <vector>

#include "PluginSession.h"

namespace e2e {
namespace {

// Puts a line break and two spaces in front of each entry, so an empty list gives an empty string
// and the first violation starts on its own line below the failure text.
std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += "\n  " + line;
    return text;
}

struct StateCase {
    const char* what;
    std::array<int, 4> viewport;        // inside the 160x90 host framebuffer
    const char* renderScale;            // Render_Scale label
    int hardwareWidth, hardwareHeight;  // input texture allocation (0: the content size)
    bool dirty;                         // host objects bound beyond the FFGL default state
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const StateCase& c, std::ostream* out) {
    *out << c.what;
}

class GLStateKept : public PluginSession, public ::testing::WithParamInterface<StateCase> {
protected:
    // Switches the state check on before the tests initialise the plugin, so initialisation and
    // instantiation are covered too. Host objects are created once here; ApplyHostState binds them
    // later, so it must not run first in a dirty case.
    void Prepare(const StateCase& c) {
        host->SetStateCheck(true);
        std::string error;
        ASSERT_TRUE(input.Upload(OpaqueGrey(kWidth, kHeight, 200), c.hardwareWidth, c.hardwareHeight, error)) << error;
        if (c.dirty) dirty = host::CreateDirtyHostObjects();
    }

    // The framebuffer and viewport go first and the extra host bindings on top. The tests call
    // this again before most plugin calls, so each starts from the state its case describes.
    void ApplyHostState(const StateCase& c) {
        BindHostFramebuffer(c.viewport);
        if (c.dirty) host::ApplyDirtyHostState(dirty);
    }

    void TearDown() override {
        host::ReleaseDirtyHostObjects(dirty);
        PluginSession::TearDown();
    }

    // Kept in the fixture rather than in the test body so that TearDown can release it even when a
    // failed ASSERT ends the test early.
    host::DirtyHostObjects dirty;
};

// Violations pile up over the whole session and are read once at the end, after de-instantiation,
// so that last call is covered as well.
TEST_P(GLStateKept, ThroughAWholeSession) {
    const StateCase& c = GetParam();
    Prepare(c);
    ApplyHostState(c);
    Initialise();
    Instantiate(c.viewport);
    ApplyHostState(c);
    uint32_t scale = IndexOf("Render_Scale");
    const host::ParameterInfo& p = description.parameters[scale];
    // Label values are zero or more, so a value still at -1 after the loop means the label was not
    // found. With the labels Auto, Full, 75%, 50%, the label "50%" gives 3.
    float value = -1.0f;
    for (size_t e = 0; e < p.elementNames.size(); ++e) {
        if (p.elementNames[e] == c.renderScale) value = p.elementValues[e];
    }
    ASSERT_GE(value, 0.0f) << "no Render_Scale label " << c.renderScale;
    ASSERT_TRUE(host->SetParameter(instance, scale, value));
    for (int frame = 0; frame < 4; ++frame) {
        ApplyHostState(c);
        ASSERT_TRUE(Frame(frame / 30.0)) << "frame " << frame;
    }
    // A resize to another aspect ratio, then frames at the new size.
    hostabi::FFGLViewportStruct resized{0, 0, 120, 90};
    ASSERT_TRUE(host->Resize(instance, resized));
    for (int frame = 4; frame < 6; ++frame) {
        // Same case with only the viewport replaced: 120x90 is 4:3 where the cases are close to
        // 16:9. Frame numbers run on from the first loop, so the time does not jump back at the
        // resize.
        ApplyHostState({c.what, {0, 0, 120, 90}, c.renderScale, c.hardwareWidth, c.hardwareHeight, c.dirty});
        ASSERT_TRUE(Frame(frame / 30.0)) << "frame " << frame;
    }
    ApplyHostState(c);
    char buffer[64] = {};
    // One byte less than the zeroed buffer is offered, so the text stays terminated even if all 63
    // bytes are filled.
    hostabi::GetStringStruct name{0, {buffer, sizeof(buffer) - 1}};
    // The answers of these two text queries are not looked at; they are made for the state check.
    host->Call(hostabi::FF_GET_PARAM_DISPLAY_NAME, host::MixedFromPointer(&name), instance);
    host->Call(hostabi::FF_GET_PARAMETER_DISPLAY, host::MixedFromUInt(1), instance);
    ASSERT_TRUE(host->Deinstantiate(instance));
    instance = nullptr;
    EXPECT_TRUE(host->StateViolations().empty()) << Join(host->StateViolations());
}

// Render_Scale is not set here, so the cases differ only in viewport, input allocation and bound
// host objects.
TEST_P(GLStateKept, TwoInstancesTakingTurns) {
    const StateCase& c = GetParam();
    Prepare(c);
    ApplyHostState(c);
    Initialise();
    Instantiate(c.viewport);
    hostabi::FFInstanceID first = instance;
    ApplyHostState(c);
    hostabi::FFInstanceID second =
        host->Instantiate({static_cast<uint32_t>(c.viewport[0]), static_cast<uint32_t>(c.viewport[1]),
                           static_cast<uint32_t>(c.viewport[2]), static_cast<uint32_t>(c.viewport[3])});
    ASSERT_NE(second, nullptr);
    hostabi::FFGLTextureStruct texture = input.Describe();
    // Both instances get the same time in each round: 0, 1/60, then 2/60. The closing frame at 0.1
    // is later than all of these.
    for (int frame = 0; frame < 3; ++frame) {
        for (hostabi::FFInstanceID id : {first, second}) {
            ApplyHostState(c);
            ASSERT_TRUE(host->SetTime(id, frame / 60.0));
            ASSERT_TRUE(host->Process(id, &texture, framebuffer.framebuffer()));
        }
    }
    ApplyHostState(c);
    EXPECT_TRUE(host->Deinstantiate(second));
    ApplyHostState(c);
    EXPECT_TRUE(Frame(0.1)) << "the first instance stopped working when the second went";
    EXPECT_TRUE(host->StateViolations().empty()) << Join(host->StateViolations());
}

// The early cases mostly vary one thing each and the last combines an offset viewport, a render
// scale, a padded input and bound host objects. A new viewport must fit the framebuffer: 10 + 140
// = 150 of 160 across and 6 + 80 = 86 of 90 up.
const StateCase kCases[] = {
    {"full", {0, 0, 160, 90}, "Full", 0, 0, false},
    {"auto", {0, 0, 160, 90}, "Auto", 0, 0, false},
    {"offset_viewport", {16, 8, 128, 72}, "Full", 0, 0, false},
    {"scaled_75", {0, 0, 160, 90}, "75%", 0, 0, false},
    {"scaled_50_offset", {10, 6, 140, 80}, "50%", 0, 0, false},
    {"padded_input", {0, 0, 160, 90}, "Full", 256, 128, false},
    {"dirty_host", {0, 0, 160, 90}, "Full", 0, 0, true},
    {"dirty_host_scaled", {8, 4, 144, 82}, "50%", 256, 128, true},
};

// The case's text becomes the end of the test name, so it may hold only letters, digits and
// underscores and must be unique.
INSTANTIATE_TEST_SUITE_P(HostStates, GLStateKept, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StateCase>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace e2e
