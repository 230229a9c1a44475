// Scoped GL bindings: each records what was bound when it was made (one query) and binds that back
// when it ends. For work outside the passes, such as making a target; passes bind through the pass
// runner, which queries nothing while a frame is drawn.
#pragma once

#include "ffgl/GL.h"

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

class ScopedShaderBinding {
public:
    explicit ScopedShaderBinding(GLuint program) : previous(GetInteger(GL_CURRENT_PROGRAM)) { glUseProgram(program); }
    ~ScopedShaderBinding() { glUseProgram(static_cast<GLuint>(previous)); }
    ScopedShaderBinding(const ScopedShaderBinding&) = delete;
    ScopedShaderBinding& operator=(const ScopedShaderBinding&) = delete;

private:
    GLint previous;
};

// Makes texture unit `unit` active; makes the previously active unit active again on exit.
class ScopedSamplerActivation {
public:
    explicit ScopedSamplerActivation(GLuint unit) : previous(GetInteger(GL_ACTIVE_TEXTURE)) {
        glActiveTexture(GL_TEXTURE0 + unit);
    }
    ~ScopedSamplerActivation() { glActiveTexture(static_cast<GLenum>(previous)); }
    ScopedSamplerActivation(const ScopedSamplerActivation&) = delete;
    ScopedSamplerActivation& operator=(const ScopedSamplerActivation&) = delete;

private:
    GLint previous;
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

// A texture on a fixed unit for the length of a pass: activates the unit, binds the texture,
// and on exit binds back the unit's previous texture and the previously active unit.
class ScopedUnitTexture {
public:
    ScopedUnitTexture(GLuint unit, GLuint texture) : activation(unit), binding(texture) {}

private:
    ScopedSamplerActivation activation;
    Scoped2DTextureBinding binding;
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

// A capability switched off for the length of a scope and back on afterwards if it was on.
class ScopedCapabilityOff {
public:
    explicit ScopedCapabilityOff(GLenum capability_)
        : capability(capability_), wasEnabled(glIsEnabled(capability_) == GL_TRUE) {
        if (wasEnabled) glDisable(capability);
    }
    ~ScopedCapabilityOff() {
        if (wasEnabled) glEnable(capability);
    }
    ScopedCapabilityOff(const ScopedCapabilityOff&) = delete;
    ScopedCapabilityOff& operator=(const ScopedCapabilityOff&) = delete;

private:
    GLenum capability;
    bool wasEnabled;
};

// The fixed-function state every pass relies on: whole targets overwritten, no blending, no depth
// or scissor test, no culling. A host that hands over its context in the default state pays four
// queries; one that does not still gets correct passes and its own state back.
class ScopedPassState {
public:
    ScopedPassState() : scissor(GL_SCISSOR_TEST), blend(GL_BLEND), depth(GL_DEPTH_TEST), cull(GL_CULL_FACE) {}

private:
    ScopedCapabilityOff scissor, blend, depth, cull;
};

}  // namespace ffgl
