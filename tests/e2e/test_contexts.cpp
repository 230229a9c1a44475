// Contexts a host gets wrong, through plugMain only: a first instantiation without a usable context, a context
// destroyed under a live instance whose handle value a new context is then given, a frame or a de-instantiation
// with another, non-sharing context current. The plugin must fail cleanly, never touch a stranger's objects, and
// still give its own objects back in their own context.
#include <dlfcn.h>

#include <set>
#include <string>
#include <vector>

#define EGL_NO_X11
#define MESA_EGL_NO_X11_HEADERS
#include <EGL/egl.h>
#include <EGL/eglext.h>

#include "PluginSession.h"
#include "gl/GL.h"

// The plugin asks eglGetCurrentContext which context is current; this definition in the host executable comes
// first in the lookup, as a preloaded library's would. While `reusedHandle` is set, the context `handleTaker`
// answers with that value: what Windows does when it hands a new HGLRC the value of a destroyed one.
namespace {
EGLContext reusedHandle = EGL_NO_CONTEXT;
EGLContext handleTaker = EGL_NO_CONTEXT;
}  // namespace

extern "C" __attribute__((visibility("default"))) EGLContext eglGetCurrentContext() {
    using Real = EGLContext (*)();
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "eglGetCurrentContext"));
    const EGLContext current = real ? real() : EGL_NO_CONTEXT;
    if (reusedHandle != EGL_NO_CONTEXT && current != EGL_NO_CONTEXT && current == handleTaker) return reusedHandle;
    return current;
}

namespace e2e {
namespace {

// Every name of each kind that is an object of the current context, up to a bound well above what a test makes.
struct ObjectCensus {
    std::set<GLuint> textures, framebuffers, programs, shaders, vertexArrays, buffers, samplers, queries;

    static ObjectCensus Take() {
        ObjectCensus c;
        for (GLuint name = 1; name <= 4096; ++name) {
            if (glIsTexture(name)) c.textures.insert(name);
            if (glIsFramebuffer(name)) c.framebuffers.insert(name);
            if (glIsProgram(name)) c.programs.insert(name);
            if (glIsShader(name)) c.shaders.insert(name);
            if (glIsVertexArray(name)) c.vertexArrays.insert(name);
            if (glIsBuffer(name)) c.buffers.insert(name);
            if (glIsSampler(name)) c.samplers.insert(name);
            if (glIsQuery(name)) c.queries.insert(name);
        }
        return c;
    }
    size_t Count() const {
        return textures.size() + framebuffers.size() + programs.size() + shaders.size() + vertexArrays.size() +
               buffers.size() + samplers.size() + queries.size();
    }
    bool operator==(const ObjectCensus& o) const {
        return textures == o.textures && framebuffers == o.framebuffers && programs == o.programs &&
               shaders == o.shaders && vertexArrays == o.vertexArrays && buffers == o.buffers &&
               samplers == o.samplers && queries == o.queries;
    }
};

std::ostream& operator<<(std::ostream& out, const ObjectCensus& c) {
    return out << c.textures.size() << " textures, " << c.framebuffers.size() << " framebuffers, " << c.programs.size()
               << " programs, " << c.shaders.size() << " shaders, " << c.vertexArrays.size() << " vertex arrays, "
               << c.buffers.size() << " buffers, " << c.samplers.size() << " samplers, " << c.queries.size()
               << " queries";
}

constexpr const char* kHostVertex =
    "#version 410 core\nlayout(location = 0) in vec4 p;\nvoid main() { gl_Position = p; }\n";
constexpr const char* kHostFragment = "#version 410 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";

// What a busy host keeps in its context: many objects of every kind, so their numbers cover the ones a plugin
// instance used elsewhere. Each 4 x 4 texture is cleared to a colour of its own through its framebuffer.
struct HostObjects {
    std::vector<GLuint> textures, framebuffers, programs, vertexArrays, buffers, samplers, queries;

    void Make(int count) {
        textures.resize(static_cast<size_t>(count));
        framebuffers.resize(static_cast<size_t>(count));
        vertexArrays.resize(static_cast<size_t>(count));
        buffers.resize(static_cast<size_t>(count));
        samplers.resize(static_cast<size_t>(count));
        queries.resize(static_cast<size_t>(count));
        glGenTextures(count, textures.data());
        glGenFramebuffers(count, framebuffers.data());
        glGenVertexArrays(count, vertexArrays.data());
        glGenBuffers(count, buffers.data());
        glGenSamplers(count, samplers.data());
        glGenQueries(count, queries.data());
        for (int i = 0; i < count; ++i) {
            glBindTexture(GL_TEXTURE_2D, textures[i]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[i]);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures[i], 0);
            glViewport(0, 0, 4, 4);
            glClearColor(static_cast<float>(i % 251) / 255.0f, 0.5f, 0.25f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            glBindVertexArray(vertexArrays[i]);
            glBindBuffer(GL_ARRAY_BUFFER, buffers[i]);
            glBindSampler(0, samplers[i]);
            glBeginQuery(GL_SAMPLES_PASSED, queries[i]);
            glEndQuery(GL_SAMPLES_PASSED);
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindSampler(0, 0);
        for (int i = 0; i < count / 4; ++i) programs.push_back(Program());
    }

    static GLuint Program() {
        const GLuint vs = glCreateShader(GL_VERTEX_SHADER);
        const GLuint fs = glCreateShader(GL_FRAGMENT_SHADER);
        glShaderSource(vs, 1, &kHostVertex, nullptr);
        glShaderSource(fs, 1, &kHostFragment, nullptr);
        glCompileShader(vs);
        glCompileShader(fs);
        const GLuint program = glCreateProgram();
        glAttachShader(program, vs);
        glAttachShader(program, fs);
        glLinkProgram(program);
        glDeleteShader(vs);
        glDeleteShader(fs);
        return program;
    }

    // Names of the host's objects that are gone or changed, empty when every one is as it was made.
    std::vector<std::string> Damage() const {
        std::vector<std::string> damage;
        auto check = [&damage](const char* kind, const std::vector<GLuint>& names, GLboolean (*is)(GLuint)) {
            for (GLuint name : names)
                if (is(name) != GL_TRUE) damage.push_back(std::string(kind) + " " + std::to_string(name));
        };
        check("texture", textures, [](GLuint n) { return glIsTexture(n); });
        check("framebuffer", framebuffers, [](GLuint n) { return glIsFramebuffer(n); });
        check("program", programs, [](GLuint n) { return glIsProgram(n); });
        check("vertex array", vertexArrays, [](GLuint n) { return glIsVertexArray(n); });
        check("buffer", buffers, [](GLuint n) { return glIsBuffer(n); });
        check("sampler", samplers, [](GLuint n) { return glIsSampler(n); });
        check("query", queries, [](GLuint n) { return glIsQuery(n); });
        if (!damage.empty()) return damage;
        GLint previous = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
        for (size_t i = 0; i < framebuffers.size(); ++i) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers[i]);
            uint8_t texels[4 * 4 * 4];
            glReadPixels(0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, texels);
            const int red = static_cast<int>(i % 251);
            for (int t = 0; t < 16; ++t) {
                const uint8_t* p = texels + 4 * t;
                if (p[0] != red || p[1] != 128 || p[2] != 64 || p[3] != 255) {
                    damage.push_back("texels of framebuffer " + std::to_string(framebuffers[i]));
                    break;
                }
            }
        }
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
        return damage;
    }
};

void ExpectIntact(const HostObjects& objects) {
    const std::vector<std::string> damage = objects.Damage();
    EXPECT_TRUE(damage.empty()) << damage.size() << " of the host's objects deleted or changed, the first "
                                << damage.front();
}

class Contexts : public PluginSession {
protected:
    void TearDown() override {
        reusedHandle = handleTaker = EGL_NO_CONTEXT;
        context.MakeCurrent();
        PluginSession::TearDown();
    }

    // A context of the host's own, not sharing objects with the fixture's; made current.
    static void MakeContext(host::HostContext& made) {
        std::string error;
        ASSERT_TRUE(made.Create(error, false)) << error;
    }

    // Debris and the half-size output: the instance holds its targets, programs, the pooled targets, the debris
    // query and samplers.
    void RenderBusyFrames(hostabi::FFInstanceID id, host::HostFramebuffer& output, host::InputTexture& picture) {
        for (const auto& [name, value] : {std::pair<const char*, float>{"Material", 3.0f}, {"Debris", 1.0f}})
            ASSERT_TRUE(host->SetParameter(id, IndexOf(name), value));
        for (int frame = 0; frame < 3; ++frame) {
            host::ApplyLegalHostState(static_cast<int>(output.framebuffer()), {0, 0, kWidth, kHeight});
            hostabi::FFGLTextureStruct texture = picture.Describe();
            ASSERT_TRUE(host->SetTime(id, 1.0 + frame / 30.0));
            ASSERT_TRUE(host->Process(id, &texture, output.framebuffer()));
        }
        ASSERT_TRUE(host->SetParameter(id, IndexOf("Render_Scale"), 3.0f));  // "50%"
        hostabi::FFGLTextureStruct texture = picture.Describe();
        ASSERT_TRUE(host->Process(id, &texture, output.framebuffer()));
    }

    hostabi::FFInstanceID InstantiateHere() {
        BindHostFramebuffer({0, 0, kWidth, kHeight});
        return host->Instantiate({0, 0, kWidth, kHeight});
    }
};

// A host that scans plugins on a thread without GL, or first calls with a context too old for the plugin, gets a
// failed instantiation; the next one, with a proper context current, must work.
TEST_F(Contexts, InstantiationWorksAfterAFirstOneWithoutAUsableContext) {
    const EGLDisplay display = eglGetCurrentDisplay();
    const EGLContext fixture = eglGetCurrentContext();
    // An OpenGL ES 3 context: current and working, but no desktop 4.1 core.
    ASSERT_TRUE(eglBindAPI(EGL_OPENGL_ES_API));
    const EGLint esAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
    const EGLContext es = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, esAttributes);
    ASSERT_TRUE(eglBindAPI(EGL_OPENGL_API));
    ASSERT_NE(es, EGL_NO_CONTEXT);

    const struct {
        const char* label;
        EGLContext first;
    } cases[] = {{"no context current", EGL_NO_CONTEXT}, {"an OpenGL ES 3 context current", es}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh load of the library: the first instantiation of this process's copy is the one under test.
        host.reset();
        library.Unload();
        ASSERT_EQ(dlopen(QUARN_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library stayed loaded";
        std::string error;
        ASSERT_TRUE(library.Load(QUARN_PLUGIN_PATH, error)) << error;
        host = std::make_unique<host::PluginHost>(library);
        description = host::PluginDescription{};
        Initialise();

        ASSERT_TRUE(eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, c.first));
        EXPECT_EQ(host->Instantiate({0, 0, kWidth, kHeight}), nullptr);
        ASSERT_TRUE(eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, fixture));
        for (int attempt = 0; attempt < 2; ++attempt) {
            hostabi::FFInstanceID made = InstantiateHere();
            ASSERT_NE(made, nullptr) << "attempt " << attempt;
            instance = made;
            framebuffer.Clear(0.0f, 0.0f, 0.0f, 0.0f);
            BindHostFramebuffer({0, 0, kWidth, kHeight});
            EXPECT_TRUE(Frame(1.0));
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
            const host::Image picture = framebuffer.Read();
            int lit = 0;
            for (size_t i = 0; i < picture.rgba.size(); i += 4) lit += picture.rgba[i] > 0 ? 1 : 0;
            EXPECT_GT(lit, 0) << "nothing drawn";
            EXPECT_TRUE(host->Deinstantiate(instance));
            instance = nullptr;
        }
        host->Deinitialise();
    }
    eglDestroyContext(display, es);
}

// Windows may give a new context the HGLRC value of one that was destroyed. An instance whose context died under it
// is de-instantiated with the new context current: nothing of the new context's may be deleted or touched.
TEST_F(Contexts, ReusedContextHandleKeepsTheNewContextsObjects) {
    Initialise();
    std::string error;
    host::HostContext dead;
    MakeContext(dead);
    hostabi::FFInstanceID orphan = nullptr;
    {
        host::HostFramebuffer output;
        host::InputTexture picture;
        ASSERT_TRUE(output.Create(kWidth, kHeight, error)) << error;
        ASSERT_TRUE(picture.Upload(OpaqueGrey(kWidth, kHeight, 140), 0, 0, error)) << error;
        host::ApplyLegalHostState(static_cast<int>(output.framebuffer()), {0, 0, kWidth, kHeight});
        orphan = host->Instantiate({0, 0, kWidth, kHeight});
        ASSERT_NE(orphan, nullptr);
        RenderBusyFrames(orphan, output, picture);
        reusedHandle = eglGetCurrentContext();
    }
    dead.Destroy();  // without de-instantiating: the host lost its context

    host::HostContext reborn;
    MakeContext(reborn);
    handleTaker = eglGetCurrentContext();  // now answered with the dead context's value
    HostObjects objects;
    objects.Make(256);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const host::GLState before = host::CaptureGLState();

    EXPECT_TRUE(host->Deinstantiate(orphan));
    ExpectIntact(objects);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(host::DiffGLState(before, host::CaptureGLState()), std::vector<std::string>{});

    // An instance made in the new context works there, and gives back what it made.
    host::HostFramebuffer output;
    host::InputTexture picture;
    ASSERT_TRUE(output.Create(kWidth, kHeight, error)) << error;
    ASSERT_TRUE(picture.Upload(OpaqueGrey(kWidth, kHeight, 140), 0, 0, error)) << error;
    const ObjectCensus hostOnly = ObjectCensus::Take();
    host::ApplyLegalHostState(static_cast<int>(output.framebuffer()), {0, 0, kWidth, kHeight});
    hostabi::FFInstanceID fresh = host->Instantiate({0, 0, kWidth, kHeight});
    ASSERT_NE(fresh, nullptr);
    RenderBusyFrames(fresh, output, picture);
    EXPECT_TRUE(host->Deinstantiate(fresh));
    ExpectIntact(objects);
    EXPECT_EQ(ObjectCensus::Take(), hostOnly);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    output.Release();
    picture.Release();
}

// A frame asked for with another, non-sharing context current fails without a GL call that could reach that
// context's objects; back in its own context the instance draws.
TEST_F(Contexts, FrameWithAForeignContextCurrentFailsAndTouchesNothing) {
    Initialise();
    Instantiate();
    ASSERT_TRUE(Frame(1.0));

    std::string error;
    host::HostContext foreign;
    MakeContext(foreign);
    HostObjects objects;
    objects.Make(256);
    host::HostFramebuffer output;
    host::InputTexture picture;
    ASSERT_TRUE(output.Create(kWidth, kHeight, error)) << error;
    ASSERT_TRUE(picture.Upload(OpaqueGrey(kWidth, kHeight, 200), 0, 0, error)) << error;
    output.Clear(0.25f, 0.5f, 0.75f, 1.0f);
    const host::Image outputBefore = output.Read();
    host::ApplyLegalHostState(static_cast<int>(output.framebuffer()), {0, 0, kWidth, kHeight});
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const host::GLState before = host::CaptureGLState();

    // The fixture's names, which the instance knows, and the foreign context's own.
    for (GLuint target : {framebuffer.framebuffer(), output.framebuffer()}) {
        SCOPED_TRACE(target);
        hostabi::FFGLTextureStruct texture = picture.Describe();
        EXPECT_FALSE(host->Process(instance, &texture, target));
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_EQ(host::DiffGLState(before, host::CaptureGLState()), std::vector<std::string>{});
        ExpectIntact(objects);
        EXPECT_TRUE(output.Read().rgba == outputBefore.rgba) << "the foreign context's output was drawn into";
    }

    ASSERT_TRUE(context.MakeCurrent());
    framebuffer.Clear(0.0f, 0.0f, 0.0f, 0.0f);
    BindHostFramebuffer({0, 0, kWidth, kHeight});
    EXPECT_TRUE(Frame(1.0 + 1.0 / 30.0));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const host::Image drawn = framebuffer.Read();
    int lit = 0;
    for (size_t i = 0; i < drawn.rgba.size(); i += 4) lit += drawn.rgba[i] > 0 ? 1 : 0;
    EXPECT_GT(lit, 0) << "nothing drawn back in its own context";
    foreign.MakeCurrent();
    output.Release();
    picture.Release();
    context.MakeCurrent();
}

// An instance de-instantiated with another context current leaves that context alone; its objects are deleted in
// their own context the next time one of our instances is drawn there, or when the library is de-initialised
// there, and nothing of ours stays behind.
TEST_F(Contexts, InstanceDestroyedInAnotherContextIsDeletedInItsOwn) {
    Initialise();
    const ObjectCensus empty = ObjectCensus::Take();
    struct Case {
        const char* label;
        bool byNextFrame;  // else by the library's de-initialisation
    };
    for (const Case c : {Case{"the next frame", true}, Case{"de-initialisation", false}}) {
        SCOPED_TRACE(c.label);
        hostabi::FFInstanceID stays = nullptr;
        ObjectCensus withStaying = empty;
        if (c.byNextFrame) {
            stays = InstantiateHere();
            ASSERT_NE(stays, nullptr);
            RenderBusyFrames(stays, framebuffer, input);
            withStaying = ObjectCensus::Take();
        }
        hostabi::FFInstanceID leaves = InstantiateHere();
        ASSERT_NE(leaves, nullptr);
        RenderBusyFrames(leaves, framebuffer, input);
        // Programs and pooled targets shared with the staying instance count once: compare with a census taken
        // without the leaving instance's own objects.
        const ObjectCensus withBoth = ObjectCensus::Take();
        ASSERT_GT(withBoth.Count(), withStaying.Count());

        host::HostContext other;
        MakeContext(other);
        HostObjects objects;
        objects.Make(256);
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        const host::GLState before = host::CaptureGLState();
        EXPECT_TRUE(host->Deinstantiate(leaves));
        ExpectIntact(objects);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_EQ(host::DiffGLState(before, host::CaptureGLState()), std::vector<std::string>{});

        ASSERT_TRUE(context.MakeCurrent());
        EXPECT_EQ(ObjectCensus::Take(), withBoth) << "deleted before its own context was current with an instance";
        if (c.byNextFrame) {
            BindHostFramebuffer({0, 0, kWidth, kHeight});
            hostabi::FFGLTextureStruct texture = input.Describe();
            EXPECT_TRUE(host->Process(stays, &texture, framebuffer.framebuffer()));
            EXPECT_EQ(ObjectCensus::Take(), withStaying) << ObjectCensus::Take() << " instead of " << withStaying;
            EXPECT_TRUE(host->Deinstantiate(stays));
        } else {
            EXPECT_TRUE(host->Deinitialise());
            std::string error;
            ASSERT_TRUE(host->Initialise(description, error)) << error;
        }
        EXPECT_EQ(ObjectCensus::Take(), empty) << ObjectCensus::Take() << " instead of " << empty;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        other.Destroy();
        ASSERT_TRUE(context.MakeCurrent());
    }
}

}  // namespace
}  // namespace e2e
