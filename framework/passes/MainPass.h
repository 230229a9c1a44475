// The main pass: the effect's program over the whole output with every analysis field bound on its fixed
// unit. The component owns what of the main program is the framework's: the variants without the wrapper
// blocks the controls leave idle, each built on first need through the program cache, and the uniforms the
// framework sets on whichever program draws. The full program is the quick-start base's, which builds it at
// GL initialisation; a variant draws in its place once the driver has it.
#pragma once

#include <string>
#include <vector>

#include "framework/Controls.h"
#include "framework/ShaderAssembly.h"
#include "framework/passes/PassRunner.h"
#include "framework/passes/StudioNoise.h"
#include "framework/passes/TextureUnits.h"
#include "gl/Program.h"
#include "gl/RenderTarget.h"

namespace quarn {

// What the main pass reads of the frame. Textures are never 0: the neutral texture stands in for a field
// that does not exist this frame.
struct MainInputs {
    GLuint input = 0, maskField = 0, motionField = 0, physField = 0, inertiaField = 0, revealField = 0;
    GLuint inertiaShift = 0;  // the inline inertia taps' copy of the displacement; 0: none this frame
    float maxUVx = 1.0f, maxUVy = 1.0f;
    int fieldHeight = 1;
    float beatClock = 0.0f;
    bool bigOutput = false;
    bool offscreen = false;                 // drawing into our own target: `resolution` is its size
    GLuint studioNoise = 0;                 // the Studio 3D noise lattice (neutral without Studio 3D)
    const NoiseLattice* lattice = nullptr;  // its layout, when drawn this frame
    GLuint cellData = 0;                    // the effect's per-cell data, where it has a grid; 0: none
    int cellGrid[4] = {0, 0, 0, 0};
};

class MainPass {
public:
    static constexpr int kMaxExtraSamplers = 8;

    // The effect's fragment source, the switches of the full program and the text every effect program starts
    // with (the standard and control uniforms).
    void Configure(std::string effectSource, const BuildSwitches& switches, std::string prologue);

    // Of the wrapper blocks in `idle`, those the program has compiled in.
    unsigned Compiled(unsigned idle) const { return idle & CompiledBlocks(switches); }
    // Starts building the variant without `idle` (at GL initialisation, for the controls as they are), so that
    // the first frame finds it built or under way; a driver that finishes at once puts it in the program cache.
    void BuildAhead(unsigned idle) { Drawable(idle); }
    // The program that draws this frame: the variant without the blocks `idle` names once it can draw, else
    // `full` (the same picture, a little slower, while the driver builds the variant or after it failed).
    ffgl::ShaderProgram& Prepare(unsigned idle, ffgl::ShaderProgram& full);

    // Draws `program` into `target`. `effectValues(program)` sets the effect's standard and control values
    // before the framework's own; `extra(program)` runs after them (effect memory, brand kit, hooks) and
    // `afterDraw()` right after the draw. `memory` holds the samplers of effect memory that exist this frame.
    template <typename EffectValues, typename Extra, typename AfterDraw>
    void Run(PassRunner& runner, const PassTarget& target, ffgl::ShaderProgram& program, const MainInputs& in,
             const PassSampler* memory, int memoryCount, EffectValues&& effectValues, Extra&& extra,
             AfterDraw&& afterDraw) {
        PassSampler samplers[9 + kMaxExtraSamplers] = {
            {samplers::inputTexture, kInputUnit, in.input},
            {samplers::maskField, kMaskFieldUnit, in.maskField},
            {samplers::motionField, kMotionFieldUnit, in.motionField},
            {samplers::physField, kPhysFieldUnit, in.physField},
            {samplers::inertiaField, kInertiaFieldUnit, in.inertiaField},
            {samplers::revealField, kRevealFieldUnit, in.revealField},
            {samplers::studioNoise, kStudioNoiseUnit, in.studioNoise},
        };
        int count = 7;
        if (in.inertiaShift)
            samplers[count++] = PassSampler{samplers::inertiaShift, kInertiaShiftUnit, in.inertiaShift};
        if (in.cellData) samplers[count++] = PassSampler{samplers::cellData, kCellDataUnit, in.cellData, true};
        // Memory products are bound only when they exist; a missing one leaves its sampler alone.
        for (int i = 0; i < memoryCount && count < 9 + kMaxExtraSamplers; ++i) samplers[count++] = memory[i];
        const auto setUniforms = [&](ffgl::ShaderProgram& p) {
            // Only the program that draws takes the frame's standard and control values.
            effectValues(p);
            SetFrameworkUniforms(p, target, in);
            extra(p);
        };
        runner.Draw(passes::kMain, target, program, PassSamplers(samplers, count), setUniforms, afterDraw);
    }

    // GL de-initialisation: every variant is given back; each is built again on first need.
    void Release();

private:
    friend struct PassAccess;

    void SetFrameworkUniforms(ffgl::ShaderProgram& program, const PassTarget& target, const MainInputs& in) const;
    // Starts building the variant without `idle` unless it exists, is being built or failed.
    void StartVariant(unsigned idle);
    // Starts or advances the build of that variant; true once it can draw.
    bool Drawable(unsigned idle);

    std::string effectSource;  // kept to assemble the variants
    std::string prologue;
    BuildSwitches switches;
    ffgl::ShaderProgram variants[kWrapperBlockSets];  // indexed by the blocks left out
};

// The inline inertia path's copy of the spring displacement (ba of the physics field) as a two-channel texture,
// which the wrapper's nine taps read at half the bytes of the physics field's texels.
class InertiaShift {
public:
    // Built at GL initialisation with the other framework programs, where the main program has the generic inertia.
    void Build(std::vector<ffgl::ProgramRequest>& set, const std::string& frameworkVertex, bool genericInertia);
    // Makes this frame's copy of `physField`; 0 when there is none.
    GLuint Copy(PassRunner& runner, const RenderTarget& physField);
    void Release();

private:
    ffgl::ShaderProgram program;
    RenderTarget target;
};

// Studio_3D, added where the effect is made with Studio 3D, and Volume_3D, the effect's own where it has one
// (without it the Volume 3D block is never left out).
ControlRows MainPassControls();

}  // namespace quarn
