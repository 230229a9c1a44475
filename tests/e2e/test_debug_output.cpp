// The host's debug output is the host's: the plugin never installs a callback or switches output on or off. In
// a debug context it names each pass with a balanced debug group, so the host's messages say which pass was
// drawing; in a plain context it pushes nothing.
#include <glad/gl.h>

#include <string>
#include <vector>

#include "PluginSession.h"

namespace e2e {
namespace {

struct Seen {
    std::vector<std::string> groups;  // names pushed, in order
    int pops = 0;
    std::vector<std::string> faults;
};

void GLAD_API_PTR Observe(GLenum, GLenum type, GLuint, GLenum, GLsizei length, const GLchar* message,
                          const void* user) {
    Seen& seen = *static_cast<Seen*>(const_cast<void*>(user));
    const std::string text = length >= 0 ? std::string(message, static_cast<size_t>(length)) : std::string(message);
    if (type == GL_DEBUG_TYPE_PUSH_GROUP) seen.groups.push_back(text);
    if (type == GL_DEBUG_TYPE_POP_GROUP) ++seen.pops;
    if (type == GL_DEBUG_TYPE_ERROR || type == GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR) seen.faults.push_back(text);
}

class DebugOutputOfTheHost : public PluginSession {
protected:
    // A whole session (three frames with Studio 3D, so most passes draw) with `Observe` as the host's callback
    // and output on or off as the host chose; checks after every call that the plugin changed none of it.
    void RunSession(bool outputOn) {
        debugOutput.Uninstall();
        glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
        glDebugMessageCallback(Observe, &seen);
        if (outputOn)
            glEnable(GL_DEBUG_OUTPUT);
        else
            glDisable(GL_DEBUG_OUTPUT);
        glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
        auto kept = [&](const char* step) {
            void* callback = nullptr;
            void* user = nullptr;
            glGetPointerv(GL_DEBUG_CALLBACK_FUNCTION, &callback);
            glGetPointerv(GL_DEBUG_CALLBACK_USER_PARAM, &user);
            EXPECT_EQ(callback, reinterpret_cast<void*>(&Observe)) << step;
            EXPECT_EQ(user, static_cast<void*>(&seen)) << step;
            EXPECT_EQ(glIsEnabled(GL_DEBUG_OUTPUT), outputOn ? GL_TRUE : GL_FALSE) << step;
            GLint depth = 0;
            glGetIntegerv(GL_DEBUG_GROUP_STACK_DEPTH, &depth);
            EXPECT_EQ(depth, 1) << step << ": every group the plugin pushed is popped";
        };
        Initialise();
        kept("initialisation");
        Instantiate();
        kept("INSTANTIATE_GL");
        ASSERT_TRUE(host->SetParameter(instance, IndexOf("Studio_3D"), 1.0f));
        for (int f = 0; f < 3; ++f) {
            ASSERT_TRUE(Frame(f / 30.0));
            kept("PROCESS_OPENGL");
        }
        host->Deinstantiate(instance);
        instance = nullptr;
        kept("DEINSTANTIATE_GL");
        glDebugMessageCallback(nullptr, nullptr);
        glEnable(GL_DEBUG_OUTPUT);
        EXPECT_TRUE(seen.faults.empty()) << seen.faults.front();
    }

    Seen seen;
};

TEST_F(DebugOutputOfTheHost, InADebugContextEveryPassIsANamedGroupAndTheHostsSettingsStay) {
    ASSERT_TRUE(host::IsGLDebugContext());
    RunSession(true);
    ASSERT_FALSE(seen.groups.empty()) << "the plugin names its passes in a debug context";
    EXPECT_EQ(seen.pops, static_cast<int>(seen.groups.size()));
    for (const char* pass : {"main"}) {
        int frames = 0;
        for (const std::string& g : seen.groups) frames += g == pass;
        EXPECT_EQ(frames, 3) << pass;
    }
}

TEST_F(DebugOutputOfTheHost, OutputTheHostSwitchedOffStaysOff) {
    RunSession(false);
    EXPECT_TRUE(seen.groups.empty());
}

class DebugOutputOfAPlainContext : public DebugOutputOfTheHost {
protected:
    bool DebugContext() const override { return false; }
};

TEST_F(DebugOutputOfAPlainContext, NothingIsPushed) {
    ASSERT_FALSE(host::IsGLDebugContext());
    RunSession(true);
    EXPECT_TRUE(seen.groups.empty()) << seen.groups.front();
}

}  // namespace
}  // namespace e2e
