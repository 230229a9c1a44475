// The layout of the debris state, atlas and tile masks, written once: the C++ side sizes its
// targets from these, and every debris program receives them as GLSL constants (DebrisLayoutText)
// ahead of its own text, so the two sides cannot drift apart.
#pragma once

#include <string>

namespace quarn {

constexpr int kDebrisPieces = 96;
// The atlas: one square tile of texels per piece, in rows from the bottom left.
constexpr int kDebrisAtlasColumns = 12;
constexpr int kDebrisAtlasRows = 8;
constexpr int kDebrisAtlasTileTexels = 32;
constexpr int kDebrisAtlasWidth = kDebrisAtlasColumns * kDebrisAtlasTileTexels;
constexpr int kDebrisAtlasHeight = kDebrisAtlasRows * kDebrisAtlasTileTexels;
static_assert(kDebrisAtlasColumns * kDebrisAtlasRows == kDebrisPieces, "one atlas tile per piece");
// Side in output pixels of the square of the viewport that one texel of the tile masks covers.
constexpr int kDebrisTilePixels = 16;
// The camera's distance from the picture plane, in frame heights (whole, so the text is exact).
constexpr int kDebrisCameraDistance = 2;

// The constants above as GLSL: kPieces, kTile (pixels), kTiles (atlas columns and rows), DCAM.
inline std::string DebrisLayoutText() {
    const auto n = [](int v) { return std::to_string(v); };
    return "const int kPieces = " + n(kDebrisPieces) + ";\n" + "const int kTile = " + n(kDebrisTilePixels) + ";\n" +
           "const vec2 kTiles = vec2(" + n(kDebrisAtlasColumns) + ".0, " + n(kDebrisAtlasRows) + ".0);\n" +
           "const float DCAM = " + n(kDebrisCameraDistance) + ".0;\n";
}

}  // namespace quarn
