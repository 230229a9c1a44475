// The size arithmetic of a frame: field height, render scale, render size and the big-output switch.
#pragma once

namespace quarn {

constexpr int kFieldWidth = 480;
constexpr float kFieldTexelX = 1.0f / 480.0f;  // 0.0020833334

// max(16, lround(480 * max(1, h) / max(1, w))), in double.
int FieldHeightFor(int viewportWidth, int viewportHeight);

// Render_Scale option value to a scale: 1 "Full", 2 "75%", 3 "50%", anything else "Auto", which
// keeps the drawn area near 3840 x 2160 on larger outputs and never picks 0.92 .. 1.0.
float RenderScaleFor(float renderScaleValue, bool hasControl, int viewportWidth, int viewportHeight);

// max(16, lroundf(side * scale)), the product in float.
int RenderSideFor(int viewportSide, float scale);

// More than 4,000,000 render pixels (in double) for a generic-inertia effect.
bool IsBigOutput(bool genericInertia, int renderWidth, int renderHeight);

}  // namespace quarn
