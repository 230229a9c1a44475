#pragma once

#include "gl/GL.h"

namespace ffgl {

// Loads the GL entry points from the current context, which must offer OpenGL 4.1 or later. A success is kept for
// the process; a failure (no context current, or one too old) keeps nothing, and the next call tries again.
// Thread-safe.
bool LoadGL();

// Whether the current context answers the two direct queries below (OpenGL 4.5 and later). Asks GL: call it once per
// context.
bool CurrentContextHasDirectQueries();
// The kind of a texture object (GL_TEXTURE_2D, GL_TEXTURE_3D, ...), asked without binding it and so without an error.
// Only in a context that has the direct queries.
GLenum TextureTargetOf(GLuint texture);
// The divisor of one attribute of a vertex array object, asked without binding it. Only in a context that has the
// direct queries.
GLint VertexArrayDivisorOf(GLuint vertexArray, GLuint attribute);

}  // namespace ffgl
