#include "framework/passes/CellPass.h"

#include <algorithm>
#include <cmath>

namespace quarn {

namespace {
// How far the main wrapper's inertia can move a pixel's coordinate, in uv: the displacement is capped at 0.02 and
// the Inertia control reaches 2. The margins of the grid hold the cells so displaced a coordinate lands in.
constexpr double kMaxShift = 0.02 * 2.0;

enum { kMaxUV, kFieldTexel, kBeatClock, kResolution, kCellGrid };
// Offered like the pre-pass's: effect code that does not read one lets the compiler drop it.
const ffgl::UniformTable kOffered({"maxUV", "fieldTexel", "beatClock", "resolution", "cellGrid"}, ffgl::Missing::Quiet);

struct Axis {
    int origin, count;
};

// One axis of the grid: the picture spans `extent` in P space, cells are `cell` long there.
Axis AxisFor(double extent, double margin, double cell) {
    // One more cell each side than the margin asks, for the rounding of the shader's own division.
    const int origin = static_cast<int>(std::ceil(margin / cell)) + 1;
    return Axis{origin, static_cast<int>(std::ceil(extent / cell)) + 2 * origin + 1};
}
}  // namespace

CellLayout CellLayoutFor(const CellGridSpec& spec, float smallestSize, float size, int width, int height,
                         int maxTextureSize) {
    const double aspect = static_cast<double>(std::max(width, 1)) / static_cast<double>(std::max(height, 1));
    const double reference = std::max(static_cast<double>(spec.referenceHeight), 1e-6);
    const double ratio = std::max(static_cast<double>(spec.widthRatio), 1e-6);
    const double smallest = std::max(static_cast<double>(smallestSize), 1e-3);
    const double now = std::max(static_cast<double>(size), smallest);
    const int limit = maxTextureSize > 0 ? maxTextureSize : 4096;
    const auto axes = [&](double h, Axis& x, Axis& y) {
        x = AxisFor(aspect, kMaxShift * aspect, h * ratio / reference);
        y = AxisFor(1.0, kMaxShift, h / reference);
    };
    Axis largestX, largestY, x, y;
    axes(smallest, largestX, largestY);
    axes(now, x, y);
    CellLayout layout;
    layout.target = Size{std::min(largestX.count, limit), std::min(largestY.count, limit)};
    layout.originX = x.origin;
    layout.originY = y.origin;
    layout.drawnWidth = std::min(x.count, layout.target.width);
    layout.drawnHeight = std::min(y.count, layout.target.height);
    return layout;
}

void CellPass::Build(std::vector<ffgl::ProgramRequest>& set, const std::string& text, const std::string& effectVertex) {
    if (enabled) set.push_back({&program, effectVertex, text});
}

void CellPass::Grid(int grid[4]) const {
    grid[0] = layout.originX;
    grid[1] = layout.originY;
    grid[2] = std::max(layout.drawnWidth - 1, 0);
    grid[3] = std::max(layout.drawnHeight - 1, 0);
}

void CellPass::SetUniforms(ffgl::ShaderProgram& p, const CellFrame& f) const {
    const ffgl::Uniforms u = p.Resolve(kOffered);
    u.Set(kMaxUV, f.maxUVx, f.maxUVy);
    u.Set(kFieldTexel, kFieldTexelX, f.fieldTexelY);
    u.Set(kBeatClock, f.beatClock);
    if (f.setResolution) u.Set(kResolution, static_cast<float>(f.width), static_cast<float>(f.height));
    int grid[4];
    Grid(grid);
    u.Set(kCellGrid, grid[0], grid[1], grid[2], grid[3]);
}

}  // namespace quarn
