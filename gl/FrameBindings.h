// The GL state of one drawing call from the host: what the host had bound, read once when the call
// starts and put back once when it ends, and our own record of what we bound in between, so that
// binding for a pass needs no query and a binding that is already in place costs no call.
//
// Everything the passes touch goes through here while a call is open: framebuffers, viewport,
// program, active unit, 2D textures and samplers on units 0-15, vertex array, and the clear
// colour. Blending, depth and scissor tests and face culling are switched off for the call and
// switched back on at its end when the host had them on. The host's binding on a texture unit is
// read the first time a call binds on that unit, so a unit no pass uses costs nothing.
#pragma once

#include <cstdint>

#include "gl/GL.h"

namespace ffgl {

class FrameBindings {
public:
    static constexpr GLuint kUnits = 16;

    // Reads the host's state and switches off the fixed-function tests. Does nothing while open.
    void Begin();
    // Binds back everything the host had; the record is empty afterwards.
    void End();
    bool Active() const { return active; }

    // (x, y, width, height) of the host's viewport when the call started.
    const GLint* HostViewport() const { return host.viewport; }

    // `fbo` on GL_FRAMEBUFFER (draw and read).
    void BindFramebuffer(GLuint fbo);
    // The host's own draw and read framebuffers.
    void BindHostFramebuffers();
    void Viewport(GLint x, GLint y, GLsizei width, GLsizei height);
    void UseProgram(GLuint program);
    // A 2D texture and a sampler object (0 for none) on `unit` (below kUnits).
    void BindTexture(GLuint unit, GLuint texture, GLuint sampler);
    void BindVertexArray(GLuint vao);
    // Clears the bound draw framebuffer to (0, 0, 0, 0).
    void ClearTransparent();

private:
    struct Record {
        GLuint drawFramebuffer = 0;
        GLuint readFramebuffer = 0;
        GLint viewport[4] = {0, 0, 0, 0};
        GLuint program = 0;
        GLenum activeUnit = GL_TEXTURE0;
        GLuint vertexArray = 0;
        GLuint texture[kUnits] = {};
        GLuint sampler[kUnits] = {};
    };

    void ActivateUnit(GLuint unit);
    void ReadHostUnit(GLuint unit);
    void RestoreUnits();
    void RestoreCapabilities();

    Record host;
    Record current;
    uint32_t unitsRead = 0;  // bit n: the host's binding on unit n is in `host`
    static constexpr int kCapabilities = 4;
    bool capabilityWasOn[kCapabilities] = {};
    bool clearColourRead = false;
    GLfloat hostClearColour[4] = {0, 0, 0, 0};
    bool active = false;
};

}  // namespace ffgl
