// Procedural stand-ins for a keyed-out performer, soft-edged over transparent black (straight alpha here; the
// host premultiplies on upload), deterministic for a given size, frame and motion.
//  - The test figure (`PosePerformer`, `RenderPerformer`): flat colours, walking across the frame. Analysis tests
//    and the recorded pictures are measured on it, so it never changes.
//  - The stage figure (`PoseStageFigure`, `RenderStageFigure`): what the `performer` pattern shows to people. A
//    shaded body under a key light, a fill and a back light, in skin and light or mid-tone clothes, centred and
//    standing over most of the frame's height, so its brightness runs through every level of the glyph ramp.
#pragma once

#include <string>

#include "Image.h"

namespace host {

enum class PerformerMotion {
    Still,      // centred, arms and legs at rest
    Walk,       // constant speed to the right (0.25 picture heights per second), limbs swinging, wraps around
    StartStop,  // walks for one second, stands for one second, and so on
    Jitter,     // still, but the whole figure moves by one pixel every other frame (camera shake, key noise)
    Dance,      // stage figure only (the test figure stands still): a 4 s loop of arm raises, a turn and a bounce
};

// "still", "walk", "startstop", "jitter", "dance".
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

// The stage figure's skeleton: joints in picture heights, x right, y down, z towards the viewer, origin on the
// floor under the body axis, already turned to where the figure faces.
struct StagePose {
    enum Joint {
        Head,
        Neck,
        Chest,
        Belly,
        ShoulderL,
        ShoulderR,
        ElbowL,
        ElbowR,
        WristL,
        WristR,
        HandL,
        HandR,
        HipL,
        HipR,
        KneeL,
        KneeR,
        AnkleL,
        AnkleR,
        ToeL,
        ToeR,
        Hair,
        Count
    };
    double joint[Count][3] = {};
    double centreX = 0.5;  // body axis, 0..1 of the width
    int shiftX = 0;        // whole-pixel offset (jitter)
};

// Clothes of the stage figure: light shirt and mid-tone trousers, or a navy shirt and black trousers (what a VJ
// meets on stage and what the control guide shows the remedies for).
enum class Clothes { Light, Dark };

// The stage figure's pose. Walk and StartStop go to and fro across the middle of the frame (turning the body to
// the way it walks and back to the front at each end); Dance stays in the middle.
StagePose PoseStageFigure(PerformerMotion motion, double seconds, int frame, int width, int height);

Image RenderStageFigure(int width, int height, const StagePose& pose, Clothes clothes = Clothes::Light);

}  // namespace host
