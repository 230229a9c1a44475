// Counts GL calls through the loader: while a GLCallHooks object lives, the loader's entry points
// for state queries and for making and deleting objects go through counters first. Lets a test
// see how many synchronous queries a frame makes and which GL objects are still alive.
#pragma once

#include <map>
#include <set>
#include <string>

#include "gl/GL.h"

namespace quarn::testing {

// The two counts only rise, while live grows and shrinks: generating textures 1, 2 and 3 and
// deleting 2 leaves {1, 3} under "textures".
struct GLCallRecord {
    int queries = 0;                               // glGet*, glIs* and glCheckFramebufferStatus calls
    int shadersMade = 0;                           // glCreateShader calls: each is a compile started
    std::map<std::string, std::set<GLuint>> live;  // object kind -> names made and not yet deleted
};

// The counting functions must match the GL signatures, so no object can be passed to them and they
// reach the record through this function. As it is inline, its static is one record for the whole
// binary, whichever source file the call comes from.
inline GLCallRecord& CallRecord() {
    static GLCallRecord record;
    return record;
}

namespace hooks {

// One query entry point: the original pointer and a counting stand-in with the same signature.
#define QUARN_COUNT_QUERY(Name, Ret, Params, Args)          \
    inline decltype(glad_##Name) original_##Name = nullptr; \
    inline Ret GLAD_API_PTR counting_##Name Params {        \
        ++CallRecord().queries;                             \
        return original_##Name Args;                        \
    }
// Each expansion counts one per call, however many values the call returns, then forwards to the
// saved pointer. That pointer is null until GLCallHooks installs the hooks, so a counting function
// must not be called directly before then.
QUARN_COUNT_QUERY(glGetIntegerv, void, (GLenum p, GLint* v), (p, v))
QUARN_COUNT_QUERY(glGetFloatv, void, (GLenum p, GLfloat* v), (p, v))
QUARN_COUNT_QUERY(glGetBooleanv, void, (GLenum p, GLboolean* v), (p, v))
QUARN_COUNT_QUERY(glGetDoublev, void, (GLenum p, GLdouble* v), (p, v))
QUARN_COUNT_QUERY(glGetIntegeri_v, void, (GLenum p, GLuint i, GLint* v), (p, i, v))
QUARN_COUNT_QUERY(glGetInteger64v, void, (GLenum p, GLint64* v), (p, v))
QUARN_COUNT_QUERY(glIsEnabled, GLboolean, (GLenum c), (c))
QUARN_COUNT_QUERY(glIsTexture, GLboolean, (GLuint n), (n))
QUARN_COUNT_QUERY(glIsProgram, GLboolean, (GLuint n), (n))
QUARN_COUNT_QUERY(glIsFramebuffer, GLboolean, (GLuint n), (n))
QUARN_COUNT_QUERY(glIsVertexArray, GLboolean, (GLuint n), (n))
QUARN_COUNT_QUERY(glGetError, GLenum, (), ())
QUARN_COUNT_QUERY(glGetProgramiv, void, (GLuint n, GLenum p, GLint* v), (n, p, v))
QUARN_COUNT_QUERY(glGetShaderiv, void, (GLuint n, GLenum p, GLint* v), (n, p, v))
QUARN_COUNT_QUERY(glGetUniformLocation, GLint, (GLuint n, const GLchar* s), (n, s))
QUARN_COUNT_QUERY(glGetTexLevelParameteriv, void, (GLenum t, GLint l, GLenum p, GLint* v), (t, l, p, v))
QUARN_COUNT_QUERY(glCheckFramebufferStatus, GLenum, (GLenum t), (t))
#undef QUARN_COUNT_QUERY

// glGen*/glDelete* pairs.
#define QUARN_TRACK_NAMES(Kind, Gen, Delete)                                     \
    inline decltype(glad_##Gen) original_##Gen = nullptr;                        \
    inline decltype(glad_##Delete) original_##Delete = nullptr;                  \
    inline void GLAD_API_PTR counting_##Gen(GLsizei n, GLuint* names) {          \
        original_##Gen(n, names);                                                \
        for (GLsizei i = 0; i < n; ++i)                                          \
            if (names[i]) CallRecord().live[Kind].insert(names[i]);              \
    }                                                                            \
    inline void GLAD_API_PTR counting_##Delete(GLsizei n, const GLuint* names) { \
        for (GLsizei i = 0; i < n; ++i) CallRecord().live[Kind].erase(names[i]); \
        original_##Delete(n, names);                                             \
    }
QUARN_TRACK_NAMES("textures", glGenTextures, glDeleteTextures)
QUARN_TRACK_NAMES("framebuffers", glGenFramebuffers, glDeleteFramebuffers)
QUARN_TRACK_NAMES("renderbuffers", glGenRenderbuffers, glDeleteRenderbuffers)
QUARN_TRACK_NAMES("vertex arrays", glGenVertexArrays, glDeleteVertexArrays)
QUARN_TRACK_NAMES("buffers", glGenBuffers, glDeleteBuffers)
QUARN_TRACK_NAMES("samplers", glGenSamplers, glDeleteSamplers)
QUARN_TRACK_NAMES("queries", glGenQueries, glDeleteQueries)
#undef QUARN_TRACK_NAMES

inline decltype(glad_glCreateProgram) original_glCreateProgram = nullptr;
inline decltype(glad_glDeleteProgram) original_glDeleteProgram = nullptr;
// Programs and shaders are made one at a time and returned by value, so the array-based macro
// above does not fit them. A returned 0 means creation failed and is not recorded as alive.
inline GLuint GLAD_API_PTR counting_glCreateProgram() {
    const GLuint name = original_glCreateProgram();
    if (name) CallRecord().live["programs"].insert(name);
    return name;
}
// Erasing a name that is not in the set does nothing, so deleting 0, or a program made before the
// hooks went in, leaves the record as it was.
inline void GLAD_API_PTR counting_glDeleteProgram(GLuint name) {
    CallRecord().live["programs"].erase(name);
    original_glDeleteProgram(name);
}
inline decltype(glad_glCreateShader) original_glCreateShader = nullptr;
inline decltype(glad_glDeleteShader) original_glDeleteShader = nullptr;
inline GLuint GLAD_API_PTR counting_glCreateShader(GLenum stage) {
    const GLuint name = original_glCreateShader(stage);
    // Counted even if creation returned 0, so this can exceed the number of shader names recorded.
    ++CallRecord().shadersMade;
    if (name) CallRecord().live["shaders"].insert(name);
    return name;
}
// The name leaves the record at once, although GL keeps a shader that is still attached to a
// program until it is detached.
inline void GLAD_API_PTR counting_glDeleteShader(GLuint name) {
    CallRecord().live["shaders"].erase(name);
    original_glDeleteShader(name);
}

}  // namespace hooks

// Installs the counters for its lifetime (one at a time), with the load already done.
class GLCallHooks {
public:
    // Clears the record before the first counted call can arrive, so objects that already exist
    // are never listed. A second install while one is active would save the counting functions as
    // the originals, and each would then call itself without end.
    GLCallHooks() {
        CallRecord() = GLCallRecord{};
        Swap(true);
    }
    // Only the entry points are restored; the record keeps its contents until the next
    // construction.
    ~GLCallHooks() { Swap(false); }
    // A copy's destructor would take the hooks out while the first object still relied on them.
    GLCallHooks(const GLCallHooks&) = delete;
    GLCallHooks& operator=(const GLCallHooks&) = delete;

    // A running total since construction: the cost of one frame is the difference between readings
    // before and after it.
    int Queries() const { return CallRecord().queries; }
    int ShadersMade() const { return CallRecord().shadersMade; }
    // Live names per kind, kinds with none left out.
    std::map<std::string, size_t> Live() const {
        std::map<std::string, size_t> counts;
        // A kind whose names were all deleted still has an empty set in the record. Skipping it
        // lets an empty result mean that nothing recorded is alive.
        for (const auto& [kind, names] : CallRecord().live)
            if (!names.empty()) counts[kind] = names.size();
        return counts;
    }

private:
    // One list serves both directions, so whatever is installed is also restored.
    static void Swap(bool install) {
// The original must be saved before the entry point is overwritten, or the real function would be
// lost.
#define QUARN_SWAP(Name)                      \
    if (install) {                            \
        hooks::original_##Name = glad_##Name; \
        glad_##Name = hooks::counting_##Name; \
    } else {                                  \
        glad_##Name = hooks::original_##Name; \
    }
        // A hook defined above takes effect only if it is listed here. Entry points not listed,
        // such as glGetAttribLocation, go straight to the driver uncounted.
        QUARN_SWAP(glGetIntegerv)
        QUARN_SWAP(glGetFloatv)
        QUARN_SWAP(glGetBooleanv)
        QUARN_SWAP(glGetDoublev)
        QUARN_SWAP(glGetIntegeri_v)
        QUARN_SWAP(glGetInteger64v)
        QUARN_SWAP(glIsEnabled)
        QUARN_SWAP(glIsTexture)
        QUARN_SWAP(glIsProgram)
        QUARN_SWAP(glIsFramebuffer)
        QUARN_SWAP(glIsVertexArray)
        QUARN_SWAP(glGetError)
        QUARN_SWAP(glGetProgramiv)
        QUARN_SWAP(glGetShaderiv)
        QUARN_SWAP(glGetUniformLocation)
        QUARN_SWAP(glGetTexLevelParameteriv)
        QUARN_SWAP(glCheckFramebufferStatus)
        QUARN_SWAP(glGenTextures)
        QUARN_SWAP(glDeleteTextures)
        QUARN_SWAP(glGenFramebuffers)
        QUARN_SWAP(glDeleteFramebuffers)
        QUARN_SWAP(glGenRenderbuffers)
        QUARN_SWAP(glDeleteRenderbuffers)
        QUARN_SWAP(glGenVertexArrays)
        QUARN_SWAP(glDeleteVertexArrays)
        QUARN_SWAP(glGenBuffers)
        QUARN_SWAP(glDeleteBuffers)
        QUARN_SWAP(glGenSamplers)
        QUARN_SWAP(glDeleteSamplers)
        QUARN_SWAP(glGenQueries)
        QUARN_SWAP(glDeleteQueries)
        QUARN_SWAP(glCreateProgram)
        QUARN_SWAP(glDeleteProgram)
        QUARN_SWAP(glCreateShader)
        QUARN_SWAP(glDeleteShader)
#undef QUARN_SWAP
    }
};

}  // namespace quarn::testing
