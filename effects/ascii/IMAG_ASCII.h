// The ASCII glyph effect: the picture redrawn as a grid of glowing text glyphs.
#pragma once

#include "framework/FXBase.h"

class IMAG_ASCII : public quarn::FXBase {
public:
    IMAG_ASCII();
    ~IMAG_ASCII() override = default;
};
