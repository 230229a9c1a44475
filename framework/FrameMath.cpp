/*
 * Pure size arithmetic for a frame, with lower bounds that keep zero or negative viewport sides
 * out of the aspect division and the computed sizes.
 */
#include "framework/FrameMath.h"

#include <algorithm>
#include <cmath>

namespace quarn {

int FieldHeightFor(int viewportWidth, int viewportHeight) {
    const double w = std::max(1, viewportWidth);
    const double h = std::max(1, viewportHeight);
    return std::max(16, static_cast<int>(std::lround(480.0 * h / w)));
}

int CappedFieldHeight(int fieldHeight, int maxTextureSize) {
    const int limit = maxTextureSize > 0 ? std::min(kMaxFieldHeight, maxTextureSize) : kMaxFieldHeight;
    return std::max(1, std::min(fieldHeight, limit));
}

float RenderScaleFor(float renderScaleValue, bool hasControl, int viewportWidth, int viewportHeight) {
    // Rounding NaN or infinity has no defined result, so such a value becomes -1 and falls through
    // to Auto.
    const long index = hasControl && std::isfinite(renderScaleValue) ? std::lroundf(renderScaleValue) : -1;
    if (index == 1) return 1.0f;
    if (index == 2) return 0.75f;
    if (index == 3) return 0.5f;
    const double p = static_cast<double>(viewportWidth) * static_cast<double>(viewportHeight);
    if (p <= 1.0) return 1.0f;
    // Scaling both sides by s scales the area by s squared, hence the root: 5120 x 2880 is
    // 14745600 pixels, the ratio is 0.5625 and s is 0.75.
    const double s = std::sqrt(8294400.0 / p);
    return s < 0.92 ? static_cast<float>(s) : 1.0f;
}

int RenderSideFor(int viewportSide, float scale) {
    return std::max(16, static_cast<int>(std::lroundf(static_cast<float>(viewportSide) * scale)));
}

bool IsBigOutput(bool genericInertia, int renderWidth, int renderHeight) {
    return genericInertia && static_cast<double>(renderWidth) * static_cast<double>(renderHeight) > 4000000.0;
}

}  // namespace quarn
