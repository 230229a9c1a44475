// One owning handle for every kind of GL object name: the name, the context that made it, move-only,
// and a release that deletes only in that context. Hosts may destroy an instance with no context
// current (after a failed initialisation), with another one current, or after the context itself
// is gone and its handle value given to a new one: the name is then deleted later in its own
// context, or forgotten when that context is gone, never deleted in another (see ContextProof.h).
#pragma once

#include <utility>

#include "gl/ContextProof.h"
#include "gl/GL.h"

namespace ffgl {

// How each kind of name is made and deleted.
struct TextureKind {
    static void Make(GLuint* name) { glGenTextures(1, name); }
    static void Delete(const GLuint* name) { glDeleteTextures(1, name); }
};
struct FramebufferKind {
    static void Make(GLuint* name) { glGenFramebuffers(1, name); }
    static void Delete(const GLuint* name) { glDeleteFramebuffers(1, name); }
};
struct SamplerKind {
    static void Make(GLuint* name) { glGenSamplers(1, name); }
    static void Delete(const GLuint* name) { glDeleteSamplers(1, name); }
};
struct VertexArrayKind {
    static void Make(GLuint* name) { glGenVertexArrays(1, name); }
    static void Delete(const GLuint* name) { glDeleteVertexArrays(1, name); }
};
struct BufferKind {
    static void Make(GLuint* name) { glGenBuffers(1, name); }
    static void Delete(const GLuint* name) { glDeleteBuffers(1, name); }
};
struct QueryKind {
    static void Make(GLuint* name) { glGenQueries(1, name); }
    static void Delete(const GLuint* name) { glDeleteQueries(1, name); }
};

template <typename Kind>
class GLName {
public:
    GLName() = default;
    GLName(const GLName&) = delete;
    GLName& operator=(const GLName&) = delete;
    GLName(GLName&& other) noexcept : name(std::exchange(other.name, 0)), context(std::move(other.context)) {}
    // Deletes what this handle held (as reset), then takes over `other`'s name.
    GLName& operator=(GLName&& other) noexcept {
        if (this != &other) {
            reset();
            name = std::exchange(other.name, 0);
            context = std::move(other.context);
        }
        return *this;
    }
    ~GLName() { reset(); }

    // A new name in the current context; an empty handle when the driver gives none.
    static GLName Make() {
        GLName made;
        Kind::Make(&made.name);
        if (made.name == 0) return made;
        made.context = ContextRef::Current();
        if (!made.context) {  // a name nothing could ever delete later
            Kind::Delete(&made.name);
            made.name = 0;
        }
        return made;
    }

    // Deletes the name in the context that made it: now when it is current, otherwise the next time it
    // is current with one of our instances; only forgets it when that context is gone.
    void reset() {
        if (name != 0) context.Delete(&Kind::Delete, name);
        name = 0;
        context.reset();
    }
    // Hands the name back without deleting it: for a name that belongs to a context that is gone,
    // whose number may already name someone else's object in the current one.
    GLuint release() {
        context.reset();
        return std::exchange(name, 0);
    }

    GLuint get() const { return name; }
    explicit operator bool() const { return name != 0; }

private:
    GLuint name = 0;
    ContextRef context;
};

using TextureName = GLName<TextureKind>;
using FramebufferName = GLName<FramebufferKind>;
using SamplerName = GLName<SamplerKind>;
using VertexArrayName = GLName<VertexArrayKind>;
using BufferName = GLName<BufferKind>;
using QueryName = GLName<QueryKind>;

}  // namespace ffgl
