#include "framework/passes/StudioNoise.h"

#include <cmath>

#include "ShaderSources.h"
#include "framework/passes/PassUtil.h"

namespace quarn {

NoiseLattice NoiseLatticeFor(float resolutionX, float resolutionY, float time) {
    // The shader's own arithmetic is in float; the bands keep two points to spare for its rounding.
    constexpr int kSpare = 2;
    const double aspect = static_cast<double>(resolutionX) / std::max(static_cast<double>(resolutionY), 1.0);
    const double c = std::cos(0.5), s = std::sin(0.5);
    // p = A * uv + b for the octave at hand.
    double a00 = 7.0 * aspect, a01 = 0.0, a10 = 0.0, a11 = 7.0;
    double b0 = 0.0, b1 = static_cast<double>(time) * 0.1;
    NoiseLattice lattice;
    int top = 0;
    for (int k = 0; k < kNoiseOctaves; ++k) {
        // The extent over the unit square, from its corners.
        const double spanX = std::abs(a00) + std::abs(a01), spanY = std::abs(a10) + std::abs(a11);
        const double minX = b0 + std::min(a00, 0.0) + std::min(a01, 0.0);
        const double minY = b1 + std::min(a10, 0.0) + std::min(a11, 0.0);
        // A span of L holds at most floor(L) + 2 cells, whose far corners reach one point further.
        const int w = static_cast<int>(std::floor(spanX)) + 3 + 2 * kSpare;
        const int h = static_cast<int>(std::floor(spanY)) + 3 + 2 * kSpare;
        lattice.origin[k][0] = static_cast<float>(std::floor(minX) - kSpare - 1.0);
        lattice.origin[k][1] = static_cast<float>(std::floor(minY) - kSpare - 1.0 - top);
        lattice.bandTop[k] = top;
        lattice.width = std::max(lattice.width, w);
        top += h;
        // Next octave: p' = R * p * 2.03 + 11.7 with R the turn by 0.5 radians.
        const double n00 = (c * a00 - s * a10) * 2.03, n01 = (c * a01 - s * a11) * 2.03;
        const double n10 = (s * a00 + c * a10) * 2.03, n11 = (s * a01 + c * a11) * 2.03;
        const double m0 = (c * b0 - s * b1) * 2.03 + 11.7, m1 = (s * b0 + c * b1) * 2.03 + 11.7;
        a00 = n00;
        a01 = n01;
        a10 = n10;
        a11 = n11;
        b0 = m0;
        b1 = m1;
    }
    lattice.height = top;
    return lattice;
}

std::string StudioNoise::SourceText() {
    return shaders::studio_noise;
}

bool StudioNoise::Run(PassRunner& runner, const NoiseLattice& lattice) {
    // About 0.4 MB at 16:9; only outputs more than about 19 times as wide as high (or the reverse) would need more
    // than the 16 MB allowed, and draw with the full main program instead.
    if (static_cast<long long>(lattice.width) * lattice.height > kMaxAtlasTexels) {
        atlas.Release();
        return false;
    }
    atlas.Ensure(lattice.width, lattice.height, GL_R32F);
    if (!atlas.Exists() || !program.IsReady()) return false;
    DrawPass(runner, passes::kStudioNoise, atlas, program, {}, [&](ffgl::ShaderProgram& p) {
        static const ffgl::UniformTable kNames{
            "latticeOrigin[0]", "latticeOrigin[1]", "latticeOrigin[2]", "latticeOrigin[3]", "latticeOrigin[4]",
            "bandTop[0]",       "bandTop[1]",       "bandTop[2]",       "bandTop[3]",       "bandTop[4]"};
        const ffgl::Uniforms u = p.Resolve(kNames);
        for (int k = 0; k < kNoiseOctaves; ++k) {
            u.Set(k, lattice.origin[k][0], lattice.origin[k][1]);
            u.Set(kNoiseOctaves + k, static_cast<float>(lattice.bandTop[k]));
        }
    });
    return true;
}

void StudioNoise::Release() {
    program.Release();
    atlas.Release();
}

}  // namespace quarn
