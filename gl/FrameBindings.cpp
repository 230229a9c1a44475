/*
 * Keeps two records of the GL bindings: `host`, to go back to, and `current`, what is bound now.
 * Begin fills both, the bind methods call GL only where `current` differs, and End runs the same
 * comparison against `host`. Texture units and the clear colour are read on first use, so End
 * restores only those that were read. A direct GL bind between Begin and End would leave `current`
 * stale, and a later bind could then be skipped wrongly.
 */
#include "gl/FrameBindings.h"

#include "gl/ScopedBindings.h"

namespace ffgl {
namespace {

// capabilityWasOn is matched to this list by index, so its length has to stay equal to
// kCapabilities.
const GLenum kPassCapabilities[4] = {GL_BLEND, GL_DEPTH_TEST, GL_SCISSOR_TEST, GL_CULL_FACE};

GLuint GetName(GLenum what) {
    return static_cast<GLuint>(GetInteger(what));
}

}  // namespace

void FrameBindings::Begin() {
    // Calls are not counted: a second Begin keeps the first one's host state, and a single End
    // closes both.
    if (active) return;
    active = true;
    host = Record{};
    host.drawFramebuffer = GetName(GL_DRAW_FRAMEBUFFER_BINDING);
    host.readFramebuffer = GetName(GL_READ_FRAMEBUFFER_BINDING);
    glGetIntegerv(GL_VIEWPORT, host.viewport);
    host.program = GetName(GL_CURRENT_PROGRAM);
    host.activeUnit = static_cast<GLenum>(GetInteger(GL_ACTIVE_TEXTURE));
    host.vertexArray = GetName(GL_VERTEX_ARRAY_BINDING);
    current = host;
    // With no bit set, the texture and sampler slots of both records mean nothing until
    // ReadHostUnit fills them.
    unitsRead = 0;
    clearColourRead = false;
    // Every pass overwrites its whole target: a host that left any of these on would otherwise
    // blend, clip or discard the passes' output.
    for (int i = 0; i < kCapabilities; ++i) {
        capabilityWasOn[i] = glIsEnabled(kPassCapabilities[i]) == GL_TRUE;
        if (capabilityWasOn[i]) glDisable(kPassCapabilities[i]);
    }
}

void FrameBindings::End() {
    if (!active) return;
    RestoreUnits();
    UseProgram(host.program);
    BindVertexArray(host.vertexArray);
    BindHostFramebuffers();
    const GLint* vp = host.viewport;
    Viewport(vp[0], vp[1], vp[2], vp[3]);
    RestoreCapabilities();
    if (clearColourRead) glClearColor(hostClearColour[0], hostClearColour[1], hostClearColour[2], hostClearColour[3]);
    active = false;
}

void FrameBindings::RestoreUnits() {
    for (GLuint unit = 0; unit < kUnits; ++unit) {
        if (!(unitsRead & (1u << unit))) continue;
        if (current.texture[unit] != host.texture[unit]) {
            // glBindTexture acts on the active unit, so that is switched first; glBindSampler
            // names its unit itself.
            ActivateUnit(unit);
            glBindTexture(GL_TEXTURE_2D, host.texture[unit]);
        }
        if (current.sampler[unit] != host.sampler[unit]) glBindSampler(unit, host.sampler[unit]);
    }
    // Comes after the loop, which may have moved the active unit. The host's value is compared as
    // an enum, since it may lie beyond kUnits.
    if (current.activeUnit != host.activeUnit) glActiveTexture(host.activeUnit);
    current.activeUnit = host.activeUnit;
}

void FrameBindings::RestoreCapabilities() {
    for (int i = 0; i < kCapabilities; ++i)
        if (capabilityWasOn[i]) glEnable(kPassCapabilities[i]);
}

void FrameBindings::BindFramebuffer(GLuint fbo) {
    // Both targets must match: with the host drawing to 3 and reading from 0, binding 3 still
    // needs the call.
    if (current.drawFramebuffer == fbo && current.readFramebuffer == fbo) return;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    current.drawFramebuffer = fbo;
    current.readFramebuffer = fbo;
}

void FrameBindings::BindHostFramebuffers() {
    if (current.drawFramebuffer != host.drawFramebuffer) glBindFramebuffer(GL_DRAW_FRAMEBUFFER, host.drawFramebuffer);
    if (current.readFramebuffer != host.readFramebuffer) glBindFramebuffer(GL_READ_FRAMEBUFFER, host.readFramebuffer);
    current.drawFramebuffer = host.drawFramebuffer;
    current.readFramebuffer = host.readFramebuffer;
}

void FrameBindings::Viewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    GLint* vp = current.viewport;
    if (vp[0] == x && vp[1] == y && vp[2] == width && vp[3] == height) return;
    glViewport(x, y, width, height);
    vp[0] = x;
    vp[1] = y;
    vp[2] = width;
    vp[3] = height;
}

void FrameBindings::UseProgram(GLuint program) {
    if (current.program == program) return;
    glUseProgram(program);
    current.program = program;
}

void FrameBindings::ActivateUnit(GLuint unit) {
    const GLenum wanted = GL_TEXTURE0 + unit;
    if (current.activeUnit == wanted) return;
    glActiveTexture(wanted);
    current.activeUnit = wanted;
}

void FrameBindings::ReadHostUnit(GLuint unit) {
    // Both queries below answer for the active unit, and have to run before our first bind there
    // replaces the host's names.
    ActivateUnit(unit);
    host.texture[unit] = GetName(GL_TEXTURE_BINDING_2D);
    host.sampler[unit] = GetName(GL_SAMPLER_BINDING);
    current.texture[unit] = host.texture[unit];
    current.sampler[unit] = host.sampler[unit];
    unitsRead |= 1u << unit;
}

void FrameBindings::BindTexture(GLuint unit, GLuint texture, GLuint sampler) {
    if (unit >= kUnits) return;
    // Unit 9 is tracked by bit 1 << 9 = 512.
    if (!(unitsRead & (1u << unit))) ReadHostUnit(unit);
    if (current.texture[unit] != texture) {
        ActivateUnit(unit);
        glBindTexture(GL_TEXTURE_2D, texture);
        current.texture[unit] = texture;
    }
    if (current.sampler[unit] != sampler) {
        glBindSampler(unit, sampler);
        current.sampler[unit] = sampler;
    }
}

void FrameBindings::BindVertexArray(GLuint vao) {
    if (current.vertexArray == vao) return;
    glBindVertexArray(vao);
    current.vertexArray = vao;
}

void FrameBindings::ClearTransparent() {
    // The colour stays transparent until End, so later clears in the same call need only glClear.
    if (!clearColourRead) {
        glGetFloatv(GL_COLOR_CLEAR_VALUE, hostClearColour);
        clearColourRead = true;
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    }
    glClear(GL_COLOR_BUFFER_BIT);
}

}  // namespace ffgl
