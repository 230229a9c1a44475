// The Studio 3D tube's noise lattice: for a frame that draws Studio 3D, hash21 of every integer point the five
// octaves of its value noise reach over the picture, one band of rows per octave, in a GL_R32F atlas. The main
// program gathers a noise cell's four corner hashes from it in one read (fbm2Lattice in the common library)
// instead of working out four hashes per octave and pixel.
#pragma once

#include <string>
#include <vector>

#include "framework/passes/PassRunner.h"
#include "gl/Program.h"
#include "gl/RenderTarget.h"

namespace quarn {

constexpr int kNoiseOctaves = 5;
constexpr long long kMaxAtlasTexels = 4096LL * 1024;

// Where each octave's points lie in the atlas for one frame.
struct NoiseLattice {
    int width = 0, height = 0;
    // Per octave: the lattice point held at texel (-1, -1) of the atlas (the main program reads the texel of
    // point i at i - origin - 1), and the first row of its band.
    float origin[kNoiseOctaves][2] = {};
    int bandTop[kNoiseOctaves] = {};
};

// The lattice the tube's noise reads at a `resolutionX` x `resolutionY` output at shader time `time`: the noise
// point of picture coordinate uv is uv * (7 * aspect, 7) + (0, time * 0.1), each next octave's the last one
// turned by 0.5 radians, scaled by 2.03 and moved by 11.7. Each band holds every cell corner of its octave over
// uv in 0..1 with two points to spare on every side; the size depends on the aspect only.
NoiseLattice NoiseLatticeFor(float resolutionX, float resolutionY, float time);

class StudioNoise {
public:
    // Adds the lattice program to the set GL initialisation builds.
    void Build(std::vector<ffgl::ProgramRequest>& set, const std::string& vertex) {
        set.push_back({&program, vertex, SourceText()});
    }
    // Makes the atlas at the lattice's size (only when that changes) and draws it. False when there is no atlas
    // this frame.
    bool Run(PassRunner& runner, const NoiseLattice& lattice);
    void Release();

    const RenderTarget& Atlas() const { return atlas; }

private:
    static std::string SourceText();

    ffgl::ShaderProgram program;
    RenderTarget atlas;
};

}  // namespace quarn
