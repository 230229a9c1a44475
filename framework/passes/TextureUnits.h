// The texture units of the inputs an effect's programs read, fixed so that the main pass and the
// effect-memory passes hand each input to effect code on the same unit.
#pragma once

#include "gl/GL.h"

namespace quarn {

enum TextureUnit : GLuint {
    kInputUnit = 0,
    kMaskFieldUnit = 1,
    kMotionFieldUnit = 3,
    kPreUnit = 4,
    kPhysFieldUnit = 5,
    kRevealFieldUnit = 6,
    kInertiaShiftUnit = 7,
    kStateUnit = 8,
    kFirstEchoUnit = 9,  // echoTex0 .. echoTex3 on 9 .. 12
    kCellDataUnit = 13,
    kStudioNoiseUnit = 14,
    kInertiaFieldUnit = 15,
};

}  // namespace quarn
