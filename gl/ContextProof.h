// Which GL context an object of ours belongs to, proven rather than assumed. A context's key (its HGLRC or
// EGLContext value) names it only while it lives: a host may destroy a context and be handed a new one with the same
// value, in which the same numbers name the host's own objects. So the first of our objects in a context comes with
// a marker, a vertex array (never shared between contexts) carrying a tag of its own in an attribute divisor; a
// context is the one we know while the current context has its key and the marker still carries the tag.
//
// An object deleted while another context is current waits in its own context's queue, and is deleted the next time
// that context is current with one of our instances (DeleteQueuedObjects); an object whose context is proven gone is
// only forgotten. Every object of an instance holds a ContextRef, so all of them share the one proof.
//
// Thread-safe: render threads of different contexts and a host's interface thread may call at once.
#pragma once

#include "gl/GL.h"

namespace ffgl {

// Deletes one name of some kind (glDeleteTextures and so on) in the current context.
using NameDeleter = void (*)(const GLuint* name);

struct ContextRecord;

// One hold on a known context; the context's record, and its marker, live while anything holds it. Move-only.
class ContextRef {
public:
    ContextRef() = default;
    ContextRef(const ContextRef&) = delete;
    ContextRef& operator=(const ContextRef&) = delete;
    ContextRef(ContextRef&& other) noexcept : record(other.record) { other.record = nullptr; }
    ContextRef& operator=(ContextRef&& other) noexcept;
    ~ContextRef() { reset(); }

    // The current context, made known (its marker made) on first use; empty when none is current or the marker
    // cannot be made.
    static ContextRef Current();
    // Another hold on the same context.
    ContextRef Share() const;

    // Whether this is the current context. Asks GL only when the current context has this one's key.
    bool IsCurrent() const;
    // Deletes `name` in this context: now while it is current, later while another one is (see
    // DeleteQueuedObjects), never once it is known to be gone. An empty ref only forgets the name.
    void Delete(NameDeleter deleter, GLuint name) const;
    // Gives the hold up; the last one deletes the marker in its own context (or queues it there).
    void reset();

    // Whether the context answers the OpenGL 4.5 direct queries (GLLoader.h), found out once per context.
    bool HasDirectQueries() const;

    bool SameAs(const ContextRef& other) const { return record == other.record; }
    explicit operator bool() const { return record != nullptr; }

private:
    explicit ContextRef(ContextRecord* held) : record(held) {}
    ContextRecord* record = nullptr;
};

// Deletes what waits for the current context, once the context is proven to be the one the objects were made in.
// Costs no GL call when nothing waits for it.
void DeleteQueuedObjects();

// The marker of a context: a vertex array whose attribute divisor holds `tag`, the vertex array binding put back.
// 0 when the driver gives no name.
GLuint MakeContextMarker(GLint tag);
// Makes an existing vertex array of ours a marker carrying `tag`.
void TagContextMarker(GLuint marker, GLint tag);
// The tag a marker carries, -1 when the name is no vertex array of the current context. With the direct queries the
// marker is read without binding it.
GLint ContextMarkerTag(GLuint marker, bool directQueries = false);
// A tag no other marker of this process carries.
GLint NewContextMarkerTag();

}  // namespace ffgl
