// A procedural stand-in for a keyed-out performer: a soft-edged figure (straight alpha, transparent black
// around it), deterministic for a given size, frame and motion, so analysis tests can rely on where it is.
#pragma once

#include <string>

#include "Image.h"

namespace host {

enum class PerformerMotion {
    Still,      // centred, arms and legs at rest
    Walk,       // constant speed to the right (0.25 picture heights per second), limbs swinging, wraps around
    StartStop,  // walks for one second, stands for one second, and so on
    Jitter,     // still, but the whole figure moves by one pixel every other frame (camera shake, key noise)
};

// "still", "walk", "startstop", "jitter".
bool ParsePerformerMotion(const std::string& name, PerformerMotion& motion);

struct PerformerPose {
    double centreX = 0.5;  // horizontal position of the body axis, 0..1 of the width
    double swing = 0.0;    // limb swing angle in radians
    int shiftX = 0;        // whole-pixel offset (jitter)
    int shiftY = 0;
};

// Where the figure is at `seconds` (frame / fps) and `frame`.
PerformerPose PosePerformer(PerformerMotion motion, double seconds, int frame, int width, int height);

// Draws the figure into a width x height picture, rows top-down.
Image RenderPerformer(int width, int height, const PerformerPose& pose);

}  // namespace host
