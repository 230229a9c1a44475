#pragma once

#include "ffgl/GL.h"

namespace ffgl {

// Loads the GL entry points from the current context, which must offer OpenGL 4.1 or later. A success is kept for
// the process; a failure (no context current, or one too old) keeps nothing, and the next call tries again.
// Thread-safe.
bool LoadGL();

// The kind of texture `texture` is (GL_TEXTURE_2D, GL_TEXTURE_3D, ...), where the current context can say it
// without a GL error (OpenGL 4.5 and later); 0 where it cannot. `texture` must be a texture object.
GLenum TextureTargetOf(GLuint texture);

}  // namespace ffgl
