// Scoped GL bindings: each records what was bound when it was made (one query) and binds that back
// when it ends. For work outside the passes, such as making a target; passes bind through the pass
// runner, which queries nothing while a frame is drawn.
#pragma once

#include "gl/GL.h"

namespace ffgl {

inline GLint GetInteger(GLenum what) {
    GLint value = 0;
    glGetIntegerv(what, &value);
    return value;
}

// Binds a framebuffer to GL_FRAMEBUFFER; restores the draw and read bindings separately.
class ScopedFBOBinding {
public:
    explicit ScopedFBOBinding(GLuint fbo)
        : previousDraw(GetInteger(GL_DRAW_FRAMEBUFFER_BINDING)), previousRead(GetInteger(GL_READ_FRAMEBUFFER_BINDING)) {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    }
    ~ScopedFBOBinding() {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previousDraw));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
    }
    ScopedFBOBinding(const ScopedFBOBinding&) = delete;
    ScopedFBOBinding& operator=(const ScopedFBOBinding&) = delete;

private:
    GLint previousDraw;
    GLint previousRead;
};

// Binds a 2D texture on the active unit; binds back what that unit held on exit.
class Scoped2DTextureBinding {
public:
    explicit Scoped2DTextureBinding(GLuint texture) : previous(GetInteger(GL_TEXTURE_BINDING_2D)) {
        glBindTexture(GL_TEXTURE_2D, texture);
    }
    ~Scoped2DTextureBinding() { glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous)); }
    Scoped2DTextureBinding(const Scoped2DTextureBinding&) = delete;
    Scoped2DTextureBinding& operator=(const Scoped2DTextureBinding&) = delete;

private:
    GLint previous;
};

class ScopedVAOBinding {
public:
    explicit ScopedVAOBinding(GLuint vao) : previous(GetInteger(GL_VERTEX_ARRAY_BINDING)) { glBindVertexArray(vao); }
    ~ScopedVAOBinding() { glBindVertexArray(static_cast<GLuint>(previous)); }
    ScopedVAOBinding(const ScopedVAOBinding&) = delete;
    ScopedVAOBinding& operator=(const ScopedVAOBinding&) = delete;

private:
    GLint previous;
};

class ScopedBufferBinding {
public:
    ScopedBufferBinding(GLenum target_, GLenum bindingQuery, GLuint buffer)
        : target(target_), previous(GetInteger(bindingQuery)) {
        glBindBuffer(target, buffer);
    }
    ~ScopedBufferBinding() { glBindBuffer(target, static_cast<GLuint>(previous)); }
    ScopedBufferBinding(const ScopedBufferBinding&) = delete;
    ScopedBufferBinding& operator=(const ScopedBufferBinding&) = delete;

private:
    GLenum target;
    GLint previous;
};

// The viewport as it was; set back on exit.
class ScopedViewport {
public:
    ScopedViewport() { glGetIntegerv(GL_VIEWPORT, previous); }
    ~ScopedViewport() { glViewport(previous[0], previous[1], previous[2], previous[3]); }
    ScopedViewport(const ScopedViewport&) = delete;
    ScopedViewport& operator=(const ScopedViewport&) = delete;

private:
    GLint previous[4] = {0, 0, 0, 0};
};

}  // namespace ffgl
