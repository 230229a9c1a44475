// The Studio 3D noise lattice's layout: every cell corner the tube's noise reads over the picture lies inside its
// octave's band of the atlas, followed with the main program's own float arithmetic.
#include <gtest/gtest.h>

#include <cmath>

#include "framework/passes/StudioNoise.h"

namespace {

struct Case {
    float width, height, time;
};

TEST(StudioNoiseLattice, EveryCornerTheNoiseReadsLiesInItsOctavesBand) {
    const Case cases[] = {
        {1920, 1080, 0.0f},   {1080, 1920, 3.7f}, {3840, 2160, 4095.9f},  // the demo clock's largest time
        {640, 360, 86400.0f},                                             // a day of the real clock
        {8192, 432, 12.5f},   {16, 1080, 1.0f},   {1000, 1000, 0.25f},
    };
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    for (const Case& k : cases) {
        const quarn::NoiseLattice l = quarn::NoiseLatticeFor(k.width, k.height, k.time);
        ASSERT_GT(l.width, 0);
        ASSERT_GT(l.height, 0);
        // uv runs over the picture, with a little to spare for the rounding of i_uv / maxUV.
        for (int gy = -1; gy <= 65; ++gy)
            for (int gx = -1; gx <= 65; ++gx) {
                const float u = gx < 0 ? -1e-6f : gx > 64 ? 1.0f + 1e-6f : static_cast<float>(gx) / 64.0f;
                const float v = gy < 0 ? -1e-6f : gy > 64 ? 1.0f + 1e-6f : static_cast<float>(gy) / 64.0f;
                float px = u * (k.width / k.height) * 7.0f, py = v * 7.0f + k.time * 0.1f;
                for (int o = 0; o < quarn::kNoiseOctaves; ++o) {
                    const int bandEnd = o + 1 < quarn::kNoiseOctaves ? l.bandTop[o + 1] : l.height;
                    // The texel of corner floor(p) and of the corner one further in x and y.
                    const float tx = std::floor(px) - l.origin[o][0] - 1.0f;
                    const float ty = std::floor(py) - l.origin[o][1] - 1.0f;
                    ASSERT_GE(tx, 0.0f) << k.width << "x" << k.height << " t " << k.time << " octave " << o;
                    ASSERT_LE(tx + 1.0f, static_cast<float>(l.width - 1)) << k.width << "x" << k.height << " " << o;
                    ASSERT_GE(ty, static_cast<float>(l.bandTop[o])) << k.width << "x" << k.height << " " << o;
                    ASSERT_LE(ty + 1.0f, static_cast<float>(bandEnd - 1)) << k.width << "x" << k.height << " " << o;
                    const float rx = c * px - s * py, ry = s * px + c * py;
                    px = rx * 2.03f + 11.7f;
                    py = ry * 2.03f + 11.7f;
                }
            }
    }
}

// The atlas is made again only when the output's shape changes, not as the noise drifts with time.
TEST(StudioNoiseLattice, SizeFollowsTheAspectOnly) {
    const quarn::NoiseLattice a = quarn::NoiseLatticeFor(1920, 1080, 0.0f);
    const quarn::NoiseLattice b = quarn::NoiseLatticeFor(3840, 2160, 777.7f);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    const quarn::NoiseLattice wide = quarn::NoiseLatticeFor(3840, 1080, 0.0f);
    EXPECT_GT(wide.height, a.height);
    // 16:9 at octave 0 spans 7 * 16/9 = 12.4 by 7 points: floor(span) + 3 corners and 2 to spare on each side.
    EXPECT_EQ(a.bandTop[0], 0);
    EXPECT_EQ(a.bandTop[1], 7 + 3 + 4);
}

}  // namespace
