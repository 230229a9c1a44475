// The size arithmetic of a frame: field height, render scale, render size and the big-output switch.
#pragma once

namespace quarn {

struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size& o) const { return width == o.width && height == o.height; }
    bool operator!=(const Size& o) const { return !(*this == o); }
};

constexpr int kFieldWidth = 480;
constexpr float kFieldTexelX = 1.0f / 480.0f;  // 0.0020833334

// max(16, lround(480 * max(1, h) / max(1, w))), in double.
int FieldHeightFor(int viewportWidth, int viewportHeight);

// Tallest field the driver is asked for. A tall, narrow output (16 x 1080 asks for 32400) would otherwise need a
// texture beyond GL_MAX_TEXTURE_SIZE and fail every frame; 2048 keeps every ordinary portrait output (1080 x 1920:
// 853) unchanged and the field group's memory bounded.
constexpr int kMaxFieldHeight = 2048;

// The field height kept within kMaxFieldHeight and the driver's largest texture (not known: 0 or less).
int CappedFieldHeight(int fieldHeight, int maxTextureSize);

// Render_Scale option value to a scale: 1 "Full", 2 "75%", 3 "50%", anything else "Auto", which
// keeps the drawn area near 3840 x 2160 on larger outputs and never picks 0.92 .. 1.0.
float RenderScaleFor(float renderScaleValue, bool hasControl, int viewportWidth, int viewportHeight);

// max(16, lroundf(side * scale)), the product in float.
int RenderSideFor(int viewportSide, float scale);

// More than 4,000,000 render pixels (in double) for a generic-inertia effect.
bool IsBigOutput(bool genericInertia, int renderWidth, int renderHeight);

}  // namespace quarn
