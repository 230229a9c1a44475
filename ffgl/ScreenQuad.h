// Two triangles covering clip space: attribute 0 the position (`vPosition`), attribute 1 the
// texture coordinate (`vUV`), (0, 0) at the bottom left.
#pragma once

#include "ffgl/GL.h"

namespace ffgl {

class ScreenQuad {
public:
    ScreenQuad() = default;
    ScreenQuad(const ScreenQuad&) = delete;
    ScreenQuad& operator=(const ScreenQuad&) = delete;

    bool Initialise();
    void Draw() const;
    void Release();
    bool IsReady() const { return vao != 0; }

private:
    GLuint vao = 0;
    GLuint vbo = 0;
};

}  // namespace ffgl
