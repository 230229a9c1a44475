// Per-cell data for an effect drawn as a grid of cells (glyphs, tiles, mosaics): what depends on the cell alone is
// worked out once per cell per frame, one texel per cell, instead of once per pixel. The effect opts in with its
// grid's cell size (a control of its own, in pixels of a picture of a reference height; the grid lives in P space, so
// it scales with the output height) and supplies `uvec4 fxCell(vec2 cell)` in its source; its main program reads a
// cell's data with cellAt(cell index) on unit 13. The cell index still comes from each pixel's own coordinate.
#pragma once

#include <string>
#include <vector>

#include "framework/FrameMath.h"
#include "framework/passes/PassRunner.h"
#include "framework/passes/Samplers.h"
#include "framework/passes/TextureUnits.h"
#include "gl/Program.h"
#include "gl/RenderTarget.h"

namespace quarn {

struct CellGridSpec {
    std::string sizeControl;       // the control holding the cell height
    float widthRatio = 1.0f;       // cell width over cell height
    float referenceHeight = 1.0f;  // the output height, in pixels, at which a cell is the control's value high
};

// Where the cells lie in the target. Cell (0, 0) is texel `origin`; margins hold the cells a displaced
// coordinate reaches beyond the picture.
struct CellLayout {
    Size target;  // made for the smallest cell the control allows, so its value never remakes it
    int originX = 0, originY = 0;
    int drawnWidth = 0, drawnHeight = 0;  // the texels the frame draws, from texel (0, 0)
};

// The layout for a cell height `size` (at least `smallestSize`) on an output of width x height.
CellLayout CellLayoutFor(const CellGridSpec& spec, float smallestSize, float size, int width, int height,
                         int maxTextureSize);

// What the cell pass reads of the frame.
struct CellFrame {
    GLuint input = 0, maskField = 0, motionField = 0, physField = 0;
    float maxUVx = 1.0f, maxUVy = 1.0f;
    float fieldTexelY = 1.0f;
    float beatClock = 0.0f;
    int width = 0, height = 0;   // the main pass's `resolution`
    bool setResolution = false;  // the main pass draws offscreen and sets `resolution` itself
    float smallestSize = 1.0f, size = 1.0f;
    int maxTextureSize = 0;
};

class CellPass {
public:
    void Enable(CellGridSpec grid) {
        spec = std::move(grid);
        enabled = true;
    }
    bool Enabled() const { return enabled; }
    const CellGridSpec& Spec() const { return spec; }

    // Adds the cell program (a prologued text) to the set GL initialisation builds.
    void Build(std::vector<ffgl::ProgramRequest>& set, const std::string& text, const std::string& effectVertex);

    // Draws this frame's cells; false when there are none to read (no target or no program).
    template <typename Upload>
    bool Run(PassRunner& runner, const CellFrame& f, Upload&& upload) {
        if (!enabled || !program.IsReady()) return false;
        layout = CellLayoutFor(spec, f.smallestSize, f.size, f.width, f.height, f.maxTextureSize);
        target.Ensure(layout.target.width, layout.target.height, GL_RGBA32UI);
        if (!target.Exists()) return false;
        PassTarget drawn = PassTarget::Of(target);
        drawn.viewport[2] = layout.drawnWidth;
        drawn.viewport[3] = layout.drawnHeight;
        const PassSampler samplers[4] = {
            {samplers::inputTexture, kInputUnit, f.input},
            {samplers::maskField, kMaskFieldUnit, f.maskField},
            {samplers::motionField, kMotionFieldUnit, f.motionField},
            {samplers::physField, kPhysFieldUnit, f.physField},
        };
        runner.Draw(
            passes::kCells, drawn, program, PassSamplers(samplers, 4),
            [&](ffgl::ShaderProgram& p) {
                upload(p);
                SetUniforms(p, f);
            },
            [] {});
        return true;
    }

    GLuint Texture() const { return target.Texture(); }
    // xy the texel of cell (0, 0), zw the last texel drawn.
    void Grid(int grid[4]) const;
    const CellLayout& Layout() const { return layout; }

    void Release() {
        program.Release();
        target.Release();
        layout = CellLayout();
    }

private:
    void SetUniforms(ffgl::ShaderProgram& p, const CellFrame& f) const;

    bool enabled = false;
    CellGridSpec spec;
    ffgl::ShaderProgram program;
    RenderTarget target;
    CellLayout layout;
};

}  // namespace quarn
