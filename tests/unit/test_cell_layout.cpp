// Where the per-cell data of a grid effect lies in its target.
#include <gtest/gtest.h>

#include <cmath>

#include "framework/passes/CellPass.h"

using namespace quarn;

namespace {
const CellGridSpec kGlyphGrid{"Cell_Size", 0.66f, 1080.0f};
}

TEST(CellLayout, GlyphGridAtDefaultsOnAFullHdOutput) {
    // 14-pixel cells on 1080 lines: 0.012963 high, 0.0085556 wide in P space (1.7778 wide). Rows: 77.1 -> 78, the
    // 0.04 margin is 3.09 -> 4 cells, plus one: origin 5, 78 + 2 x 5 + 1 = 89. Columns: 207.8 -> 208, margin
    // 0.0711 -> 8.31 -> 9, plus one: origin 10, 208 + 20 + 1 = 229.
    const CellLayout l = CellLayoutFor(kGlyphGrid, 4.0f, 14.0f, 1920, 1080, 16384);
    EXPECT_EQ(l.originX, 10);
    EXPECT_EQ(l.originY, 5);
    EXPECT_EQ(l.drawnWidth, 229);
    EXPECT_EQ(l.drawnHeight, 89);
}

TEST(CellLayout, TargetFollowsTheOutputNotTheCellSize) {
    const CellLayout smallest = CellLayoutFor(kGlyphGrid, 4.0f, 4.0f, 1920, 1080, 16384);
    for (float size : {4.0f, 9.5f, 14.0f, 40.0f}) {
        const CellLayout l = CellLayoutFor(kGlyphGrid, 4.0f, size, 1920, 1080, 16384);
        EXPECT_EQ(l.target, smallest.target) << size;
        EXPECT_LE(l.drawnWidth, l.target.width) << size;
        EXPECT_LE(l.drawnHeight, l.target.height) << size;
    }
    EXPECT_NE(CellLayoutFor(kGlyphGrid, 4.0f, 14.0f, 1280, 1080, 16384).target, smallest.target);
}

TEST(CellLayout, EveryDisplacedPixelFindsItsCell) {
    // The main program's cell index for a coordinate uv (displaced by up to 0.04 either way): floor(P / cell), with
    // P = (uv.x * aspect, uv.y). Each must land inside the drawn texels once the origin is added.
    struct Case {
        int w, h;
        float size;
    };
    const Case cases[] = {{1920, 1080, 14.0f}, {1920, 1080, 4.0f}, {640, 360, 40.0f},
                          {1080, 1920, 7.3f},  {3840, 2160, 4.0f}, {500, 500, 13.0f}};
    for (const Case& c : cases) {
        const CellLayout l = CellLayoutFor(kGlyphGrid, 4.0f, c.size, c.w, c.h, 16384);
        const float aspect = static_cast<float>(c.w) / static_cast<float>(c.h);
        const float cellX = c.size * 0.66f / 1080.0f, cellY = c.size / 1080.0f;
        for (float u : {-0.04f, -0.02f, 0.0f, 0.5f, 1.0f, 1.02f, 1.04f}) {
            const int ix = static_cast<int>(std::floor(u * aspect / cellX)) + l.originX;
            const int iy = static_cast<int>(std::floor(u / cellY)) + l.originY;
            EXPECT_GE(ix, 0) << c.w << "x" << c.h << " " << c.size << " u " << u;
            EXPECT_LT(ix, l.drawnWidth) << c.w << "x" << c.h << " " << c.size << " u " << u;
            EXPECT_GE(iy, 0) << c.w << "x" << c.h << " " << c.size << " u " << u;
            EXPECT_LT(iy, l.drawnHeight) << c.w << "x" << c.h << " " << c.size << " u " << u;
        }
    }
}

TEST(CellLayout, HeldToTheDriversLargestTexture) {
    const CellLayout l = CellLayoutFor(kGlyphGrid, 4.0f, 4.0f, 20000, 100, 4096);
    EXPECT_EQ(l.target.width, 4096);
    EXPECT_LE(l.drawnWidth, 4096);
}
