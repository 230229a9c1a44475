#include "gl/GLLoader.h"

#include <atomic>
#include <mutex>

#include "platform/Platform.h"

namespace ffgl {
namespace {

GLADapiproc Lookup(const char* name) {
    return reinterpret_cast<GLADapiproc>(platform::GetGLProcAddress(name));
}

// Two OpenGL 4.5 entry points the 4.1 loader does not know; null where the driver has none.
using GetTextureParameteriv = void(GLAD_API_PTR*)(GLuint texture, GLenum pname, GLint* params);
using GetVertexArrayIndexediv = void(GLAD_API_PTR*)(GLuint vaobj, GLuint index, GLenum pname, GLint* param);
std::atomic<GetTextureParameteriv> getTextureParameteriv{nullptr};
std::atomic<GetVertexArrayIndexediv> getVertexArrayIndexediv{nullptr};

constexpr GLenum kTextureTarget = 0x1006;  // GL_TEXTURE_TARGET, a 4.5 query

std::atomic<bool> loaded{false};
std::mutex loading;

}  // namespace

bool LoadGL() {
    if (loaded.load(std::memory_order_acquire)) return true;
    std::lock_guard<std::mutex> lock(loading);
    if (loaded.load(std::memory_order_relaxed)) return true;
    // A host may first call on a thread without GL (scanning its plugins) or with an older context current. Nothing
    // draws through the entry points before a load has succeeded, so a failed one is simply tried again later.
    if (platform::CurrentGLContextKey() == nullptr) return false;
    const int version = gladLoadGL(Lookup);
    if (version == 0 || GLAD_VERSION_MAJOR(version) * 10 + GLAD_VERSION_MINOR(version) < 41) return false;
    getTextureParameteriv.store(
        reinterpret_cast<GetTextureParameteriv>(platform::GetGLProcAddress("glGetTextureParameteriv")),
        std::memory_order_relaxed);
    getVertexArrayIndexediv.store(
        reinterpret_cast<GetVertexArrayIndexediv>(platform::GetGLProcAddress("glGetVertexArrayIndexediv")),
        std::memory_order_relaxed);
    loaded.store(true, std::memory_order_release);
    return true;
}

bool CurrentContextHasDirectQueries() {
    if (!getTextureParameteriv.load(std::memory_order_relaxed) ||
        !getVertexArrayIndexediv.load(std::memory_order_relaxed))
        return false;
    // Per context: a process may hold a 4.5 context and an older one, and the entry points exist for both.
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    return major * 10 + minor >= 45;
}

GLenum TextureTargetOf(GLuint texture) {
    GLint target = 0;
    getTextureParameteriv.load(std::memory_order_relaxed)(texture, kTextureTarget, &target);
    return static_cast<GLenum>(target);
}

GLint VertexArrayDivisorOf(GLuint vertexArray, GLuint attribute) {
    GLint divisor = -1;
    getVertexArrayIndexediv.load(std::memory_order_relaxed)(vertexArray, attribute, GL_VERTEX_ATTRIB_ARRAY_DIVISOR,
                                                            &divisor);
    return divisor;
}

}  // namespace ffgl
