// Two triangles covering clip space: attribute 0 the position (`vPosition`), attribute 1 the
// texture coordinate (`vUV`), (0, 0) at the bottom left. Owns its vertex array and buffer.
#pragma once

#include "gl/GLName.h"

namespace ffgl {

class ScreenQuad {
public:
    bool Initialise();
    // Explicit release at GL de-initialisation is the rule; destruction catches the rest, and forgets
    // the names without GL calls when the context that made them is not current.
    void Release() {
        vbo.reset();
        vao.reset();
    }
    bool IsReady() const { return static_cast<bool>(vao); }
    GLuint VertexArray() const { return vao.get(); }
    static constexpr GLsizei kVertexCount = 6;

private:
    VertexArrayName vao;
    BufferName vbo;
};

}  // namespace ffgl
