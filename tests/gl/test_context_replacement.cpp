// A host destroys its GL context without de-instantiating and makes a new one, which gets the same address. The
// process-wide pool and program cache are keyed by that address; their entries must not hand out the dead
// context's names, even where the new context already uses the same numbers for objects of its own.
#include "GLTestContext.h"
#include "gl/Program.h"
#include "gl/SharedTargetPool.h"
#include "platform/Platform.h"

namespace quarn::testing {
namespace {

constexpr const char* kVertex =
    "#version 410 core\nlayout(location = 0) in vec4 vPosition;\nvoid main() { gl_Position = vPosition; }\n";
constexpr const char* kFragment =
    "#version 410 core\nuniform vec4 tint;\nout vec4 fragColor;\nvoid main() { fragColor = tint; }\n";
constexpr const char* kHostFragment = "#version 410 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";

EGLContext MakeCurrentContext(EGLDisplay display) {
    const EGLint attributes[] = {
        EGL_CONTEXT_MAJOR_VERSION,           4,       EGL_CONTEXT_MINOR_VERSION, 1, EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context != EGL_NO_CONTEXT) eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
    return context;
}

// What a host makes in its new context: a framebuffer with a texture and a linked program.
void MakeHostObjects(GLuint& framebuffer, GLuint& texture, GLuint& program) {
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Compiled with plain GL, not through the cache.
    const GLuint vs = glCreateShader(GL_VERTEX_SHADER);
    const GLuint fs = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(vs, 1, &kVertex, nullptr);
    glShaderSource(fs, 1, &kHostFragment, nullptr);
    glCompileShader(vs);
    glCompileShader(fs);
    program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
}

class ContextReplacement : public GLTest {};

// The state the pool and the cache find after the replacement, made without relying on the driver reusing the
// address: the context key stays, the names the entries remember are gone, and the new owner makes objects of its
// own (which may take the same numbers).
TEST_F(ContextReplacement, PoolAndProgramCacheRebuildWhenTheirNamesAreNotTheContexts) {
    const EGLDisplay display = eglGetCurrentDisplay();
    const EGLContext home = eglGetCurrentContext();
    const int poolBefore = SharedTargetPoolSize();
    const EGLContext context = MakeCurrentContext(display);
    ASSERT_NE(context, EGL_NO_CONTEXT);

    SharedTarget* dead = nullptr;
    ASSERT_TRUE(AcquireSharedTarget(dead, 32, 16));
    ffgl::ShaderProgram deadProgram;
    ASSERT_TRUE(deadProgram.Build(kVertex, kFragment));
    const GLuint deadFramebuffer = dead->target.Framebuffer();
    const GLuint deadTexture = dead->target.Texture();
    const GLuint deadProgramName = deadProgram.Handle();

    // What the context's destruction does to them, then the new owner's objects in the freed numbers.
    glDeleteFramebuffers(1, &deadFramebuffer);
    glDeleteTextures(1, &deadTexture);
    glDeleteProgram(deadProgramName);
    GLuint hostFramebuffer = 0, hostTexture = 0, hostProgram = 0;
    MakeHostObjects(hostFramebuffer, hostTexture, hostProgram);
    // Whether the driver hands the freed numbers out again is its own affair; either way nothing may be reused.
    const bool programNumberTaken = glIsProgram(deadProgramName) == GL_TRUE;

    SharedTarget* fresh = nullptr;
    ASSERT_TRUE(AcquireSharedTarget(fresh, 32, 16));
    EXPECT_NE(fresh, dead);
    EXPECT_NE(fresh->target.Framebuffer(), hostFramebuffer);
    fresh->target.Clear();  // binds and draws into it
    EXPECT_NO_GL_ERROR();

    const int builds = ffgl::ProgramBuildCount();
    ffgl::ShaderProgram program;
    ASSERT_TRUE(program.Build(kVertex, kFragment));
    EXPECT_EQ(ffgl::ProgramBuildCount(), builds + 1) << "the dead entry was handed out";
    EXPECT_NE(program.Handle(), hostProgram) << (programNumberTaken ? "the host's program was handed out" : "");
    EXPECT_GE(program.Location("tint"), 0);
    EXPECT_NO_GL_ERROR();

    // The dead pool holder lets go without deleting the new owner's objects. (The dead program is left alone: a
    // host that lost its context never releases it.)
    ReleaseSharedTarget(dead);
    EXPECT_EQ(glIsFramebuffer(hostFramebuffer), GL_TRUE);
    EXPECT_EQ(glIsTexture(hostTexture), GL_TRUE);
    ReleaseSharedTarget(fresh);
    program.Release();
    EXPECT_EQ(SharedTargetPoolSize(), poolBefore);
    EXPECT_NO_GL_ERROR();

    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, home);
    eglDestroyContext(display, context);
}

}  // namespace
}  // namespace quarn::testing
