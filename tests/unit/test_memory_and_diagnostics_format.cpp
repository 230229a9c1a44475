// Size rules of the effect memory and the exact text of the two diagnostics lines.
#include <gtest/gtest.h>

#include "diagnostics/PassTimings.h"
#include "diagnostics/PerfLog.h"
#include "framework/passes/EffectMemory.h"
#include "framework/passes/PassTable.h"

namespace {

using quarn::MemoryConfig;
using quarn::MemorySize;

TEST(EffectMemorySizes, PreTargetFollowsTheRenderHeightAndThePixelBudget) {
    struct Case {
        int w, h;
        MemorySize want;
    };
    // The default scale of 0.5 applies first, then the 720-row minimum, which cannot enlarge past
    // the render size, then the budget of 1036800 pixels. Scaled sides are cut, not rounded: 1920
    // * 0.7071 = 1357.6 gives 1357.
    const Case cases[] = {
        {1920, 1080, {1280, 720}},                    // 540 rows raised to 720
        {3840, 2160, {1357, 763}},                    // 1920 x 1080 is twice the budget: k = 1 / sqrt(2)
        {1280, 720, {1280, 720}},                     // at most 720 rows: full size
        {640, 360, {640, 360}},    {10, 4, {10, 8}},  // sides at least 8
    };
    const MemoryConfig config;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        EXPECT_EQ(quarn::PreTargetSize(config, c.w, c.h), c.want);
    }
    MemoryConfig fixed;
    // A fixed size replaces the whole calculation: neither the render size nor the 4096-pixel
    // floor changes it, though 64 x 36 is only 2304 pixels.
    fixed.preFixedSize = {64, 36};
    EXPECT_EQ(quarn::PreTargetSize(fixed, 3840, 2160), (MemorySize{64, 36}));
    MemoryConfig tiny;
    // The 720-row minimum has already made this 1280 x 720, so the sides become 85.3 and 48.
    tiny.prePixelBudget = 10.0;  // floored at 4096 pixels: 1280 x 720 -> k = sqrt(4096 / 921600) = 1/15
    EXPECT_EQ(quarn::PreTargetSize(tiny, 1920, 1080), (MemorySize{85, 48}));
}

TEST(EffectMemorySizes, StateAndHistoryAreHeldTo1920By1080Pixels) {
    EXPECT_EQ(quarn::CappedMemorySize(3840, 2160, 0.5f), (MemorySize{1920, 1080}));  // exactly at the cap
    // The cap shrinks both sides by the square root of the pixel ratio, which keeps the aspect:
    // 2073600 / 8294400 is a quarter, so each side halves.
    EXPECT_EQ(quarn::CappedMemorySize(3840, 2160, 1.0f), (MemorySize{1920, 1080}));  // k = 0.5
    EXPECT_EQ(quarn::CappedMemorySize(64, 36, 1.0f), (MemorySize{64, 36}));
    // 64 * 0.05 is 3.2 and 36 * 0.05 is 1.8; each side is raised to 8 separately, so the aspect is
    // lost here.
    EXPECT_EQ(quarn::CappedMemorySize(64, 36, 0.05f), (MemorySize{8, 8}));
}

TEST(EffectMemoryConfig, DefaultsAndTheLimitOfFourHistoryFrames) {
    quarn::EffectMemory memory;
    const MemoryConfig& c = memory.Config();
    EXPECT_FALSE(c.preEnabled);
    EXPECT_FALSE(c.stateEnabled);
    EXPECT_EQ(c.historyCount, 0);
    EXPECT_FLOAT_EQ(c.preScale, 0.5f);
    EXPECT_DOUBLE_EQ(c.prePixelBudget, 1036800.0);
    EXPECT_FLOAT_EQ(c.stateScale, 1.0f);
    EXPECT_EQ(c.stateIterations, 1);
    EXPECT_FLOAT_EQ(c.historyScale, 0.5f);
    EXPECT_FLOAT_EQ(c.historyInterval, 0.1f);
    // A request above the limit is cut to 4 rather than refused.
    memory.EnableHistory(9, 0.5f, 0.1f);
    EXPECT_EQ(memory.Config().historyCount, 4);
    // No frame has run yet, so these are the starting values: a step of one 60 Hz frame, and -1 as
    // a capture time that no host time from 0 upwards can equal.
    EXPECT_FLOAT_EQ(memory.StateStep(), 1.0f / 60.0f);
    EXPECT_EQ(memory.LastCaptureTime(), -1.0);
}

TEST(PerfLogLine, HasTheLogFormat) {
    // The scale is passed as a fraction and printed as a percentage; the times are rounded to two
    // decimals.
    const std::string line = quarn::diagnostics::FormatPerfLine("2026-12-13 22:15:07", "Quarn ASCII", 1920, 1080, 0.75f,
                                                                59.94, 3.456, 7.891, 1.234, 12.5);
    EXPECT_EQ(line,
              "2026-12-13 22:15:07  Quarn ASCII        1920x1080  scale  75%   59.9 fps  gpu   3.46 ms (max   7.89)  "
              "cpu  1.23 ms (max 12.50)\n");
    const std::string noGpu =
        quarn::diagnostics::FormatPerfLine("2026-01-02 03:04:05", "", 64, 36, 1.0f, 2.2, -1.0, 0.0, 0.0, 0.0);
    // The columns hold their place with an empty name and a short size: the width is right-aligned
    // and the height left-aligned, each to four characters. A GPU time of -1 is printed as it
    // stands.
    EXPECT_EQ(noGpu,
              "2026-01-02 03:04:05                       64x36    scale 100%    2.2 fps  gpu  -1.00 ms (max   0.00)  "
              "cpu  0.00 ms (max  0.00)\n");
}

// The frame's eight groups of passes, named and ordered by the pass table.
TEST(PassTimesLine, AveragesThirtyFramesPerGroup) {
    // These are sums over thirty frames, matched to the group names by index, so reordering the
    // pass table moves the labels. Each is divided by 30: 1.5 gives 0.050 and 0.03 gives 0.001.
    const double sums[8] = {30.0, 60.0, 0.0, 1.5, 0.03, 300.0, 0.0, 3.0};
    EXPECT_EQ(quarn::diagnostics::FormatPassTimesLine(sums, quarn::kPassGroups),
              "passes ms: stab 1.000 fields 2.000 hist 0.000 pre 0.050 state 0.001 main 10.000 blit 0.000 debris "
              "0.100\n");
}

}  // namespace
