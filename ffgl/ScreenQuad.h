// Two triangles covering clip space: attribute 0 the position (`vPosition`), attribute 1 the
// texture coordinate (`vUV`), (0, 0) at the bottom left. Owns its vertex array and buffer.
#pragma once

#include "ffgl/GL.h"

namespace ffgl {

class ScreenQuad {
public:
    ScreenQuad() = default;
    ScreenQuad(const ScreenQuad&) = delete;
    ScreenQuad& operator=(const ScreenQuad&) = delete;
    ScreenQuad(ScreenQuad&& other) noexcept;
    ScreenQuad& operator=(ScreenQuad&& other) noexcept;
    // Explicit release at GL de-initialisation is the rule; this catches the rest, and forgets the
    // names without GL calls when the context that made them is not current.
    ~ScreenQuad() { Release(); }

    bool Initialise();
    // Binds the vertex array, draws, binds back the previous one (outside the pass runner).
    void Draw() const;
    void Release();
    bool IsReady() const { return vao != 0; }
    GLuint VertexArray() const { return vao; }
    static constexpr GLsizei kVertexCount = 6;

private:
    GLuint vao = 0;
    GLuint vbo = 0;
    const void* context = nullptr;
};

}  // namespace ffgl
