/*
 * Uploads a fixed six-vertex quad into a vertex array and buffer, then draws it with one call. The
 * names are kept with the key of the context that made them, and Release checks that key before
 * deleting. Until Initialise succeeds, Draw does nothing.
 */
#include "ffgl/ScreenQuad.h"

#include <utility>

#include "ffgl/GLObjects.h"
#include "ffgl/ScopedBindings.h"

namespace ffgl {

namespace {
// u, v, then x, y, z per vertex.
const float kVertices[6 * 5] = {
    0.0f, 0.0f, -1.0f, -1.0f, 0.0f,  //
    1.0f, 0.0f, 1.0f,  -1.0f, 0.0f,  //
    1.0f, 1.0f, 1.0f,  1.0f,  0.0f,  //
    0.0f, 0.0f, -1.0f, -1.0f, 0.0f,  //
    1.0f, 1.0f, 1.0f,  1.0f,  0.0f,  //
    0.0f, 1.0f, -1.0f, 1.0f,  0.0f,  //
};
}  // namespace

ScreenQuad::ScreenQuad(ScreenQuad&& other) noexcept
    : vao(std::exchange(other.vao, 0)),
      vbo(std::exchange(other.vbo, 0)),
      context(std::exchange(other.context, nullptr)) {}

ScreenQuad& ScreenQuad::operator=(ScreenQuad&& other) noexcept {
    if (this != &other) {
        // Gives up this object's own names first; overwriting them would leak the GL objects.
        Release();
        vao = std::exchange(other.vao, 0);
        vbo = std::exchange(other.vbo, 0);
        context = std::exchange(other.context, nullptr);
    }
    return *this;
}

bool ScreenQuad::Initialise() {
    Release();
    // Recorded before the names are made, because the failure path below calls Release, which
    // deletes only when this context is current.
    context = platform::CurrentGLContextKey();
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    if (vao == 0 || vbo == 0) {
        Release();
        return false;
    }
    ScopedVAOBinding vaoBinding(vao);
    ScopedBufferBinding bufferBinding(GL_ARRAY_BUFFER, GL_ARRAY_BUFFER_BINDING, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof(kVertices), kVertices, GL_STATIC_DRAW);
    const GLsizei stride = 5 * sizeof(float);
    glEnableVertexAttribArray(0);
    // Position follows u and v, 8 bytes into each 20-byte vertex. The call records the buffer
    // bound at that moment, so vbo must still be bound here.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(2 * sizeof(float)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, nullptr);
    return true;
}

void ScreenQuad::Draw() const {
    if (vao == 0) return;
    ScopedVAOBinding binding(vao);
    glDrawArrays(GL_TRIANGLES, 0, kVertexCount);
}

void ScreenQuad::Release() {
    if (ContextIsCurrent(context)) {
        if (vbo) glDeleteBuffers(1, &vbo);
        if (vao) glDeleteVertexArrays(1, &vao);
    }
    vao = 0;
    vbo = 0;
    context = nullptr;
}

}  // namespace ffgl
