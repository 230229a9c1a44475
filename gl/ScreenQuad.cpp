/*
 * Uploads six interleaved vertices once and records their layout in a vertex array, so that a draw
 * needs only that array bound.
 */
#include "gl/ScreenQuad.h"

#include "gl/ScopedBindings.h"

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

bool ScreenQuad::Initialise() {
    vao = VertexArrayName::Make();
    vbo = BufferName::Make();
    if (!vao || !vbo) {
        Release();
        return false;
    }
    ScopedVAOBinding vaoBinding(vao.get());
    // The vertex array is bound first so that it records the attributes, and each pointer call
    // captures this buffer. A vertex is 20 bytes: u, v at offset 0, then x, y, z at 8.
    ScopedBufferBinding bufferBinding(GL_ARRAY_BUFFER, GL_ARRAY_BUFFER_BINDING, vbo.get());
    glBufferData(GL_ARRAY_BUFFER, sizeof(kVertices), kVertices, GL_STATIC_DRAW);
    const GLsizei stride = 5 * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(2 * sizeof(float)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, nullptr);
    return true;
}

}  // namespace ffgl
