// The OpenGL 4.1 core API as generated for this project; nothing past 4.1 compiles.
#pragma once

#include <glad/gl.h>
