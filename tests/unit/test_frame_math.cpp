// Field size, render scale and render size arithmetic.
#include <gtest/gtest.h>

#include "framework/FrameMath.h"

using namespace quarn;

TEST(FieldHeight, FollowsTheViewportAspect) {
    struct Case {
        int w, h, expected;
    };
    // The expected height is 480 * h / w cut to a whole number: 1080 x 1920 gives 853.3, so 853. A
    // zero output still gives 480, and 1920 x 20 works out at 5 but is raised to the minimum of
    // 16.
    const Case cases[] = {{1920, 1080, 270}, {1280, 720, 270}, {1080, 1920, 853},      {1024, 768, 360},
                          {0, 0, 480},       {1920, 20, 16},   {4, 1000000, 120000000}};
    for (const Case& c : cases) EXPECT_EQ(FieldHeightFor(c.w, c.h), c.expected) << c.w << "x" << c.h;
}

TEST(FieldHeight, TallNarrowOutputsStayWithinTheDriversTextures) {
    struct Case {
        int w, h, maxTexture, expected;
    };
    // The result is held to the smaller of 2048 and the driver's limit. A limit of 0 must count as
    // unknown; taken literally it would leave a field with no rows.
    const Case cases[] = {
        {16, 1080, 16384, 2048},                           // 32400 asked for
        {100, 4000, 16384, 2048},                          // 19200 asked for
        {1080, 1920, 16384, 853},                          // ordinary portrait: unchanged
        {1920, 1080, 16384, 270}, {16, 1080, 1024, 1024},  // a driver smaller than the cap
        {16, 1080, 0, 2048},                               // limit not known yet
    };
    for (const Case& c : cases)
        EXPECT_EQ(CappedFieldHeight(FieldHeightFor(c.w, c.h), c.maxTexture), c.expected) << c.w << "x" << c.h;
}

TEST(RenderScale, OptionsAndAuto) {
    struct Case {
        float option;
        int w, h;
        float scale;
        int rw, rh;
    };
    // Auto (option 0) shrinks only above 3840 x 2160 pixels, by the square root of the pixel
    // ratio: 4096 x 2400 gives sqrt(8294400 / 9830400) = 0.918559. Sides round to nearest, so
    // 2204.5 becomes 2205, and are at least 16.
    const Case cases[] = {
        {0, 1920, 1080, 1.0f, 1920, 1080},
        {0, 3840, 2160, 1.0f, 3840, 2160},
        {0, 5120, 2880, 0.75f, 3840, 2160},
        {0, 7680, 4320, 0.5f, 3840, 2160},
        {0, 4096, 2400, 0.918559f, 3762, 2205},
        {1, 7680, 4320, 1.0f, 7680, 4320},
        {2, 1920, 1080, 0.75f, 1440, 810},
        {3, 20, 20, 0.5f, 16, 16},
        {0, 0, 0, 1.0f, 16, 16},
        {7, 1920, 1080, 1.0f, 1920, 1080},
    };
    for (const Case& c : cases) {
        const float scale = RenderScaleFor(c.option, true, c.w, c.h);
        EXPECT_NEAR(scale, c.scale, 1e-6f) << c.option << " " << c.w << "x" << c.h;
        EXPECT_EQ(RenderSideFor(c.w, scale), c.rw);
        EXPECT_EQ(RenderSideFor(c.h, scale), c.rh);
    }
    EXPECT_FLOAT_EQ(RenderScaleFor(3.0f, false, 7680, 4320), 0.5f) << "a missing control counts as Auto";
}

TEST(BigOutput, AboveFourMillionRenderPixelsForGenericInertia) {
    // 2560 x 1440 is 3.69 million pixels, just under the limit; 3840 x 2160 is 8.29 million. With
    // the first argument false, even that size does not count as big.
    EXPECT_FALSE(IsBigOutput(true, 2560, 1440));
    EXPECT_TRUE(IsBigOutput(true, 3840, 2160));
    EXPECT_FALSE(IsBigOutput(true, 1920, 1080));
    EXPECT_FALSE(IsBigOutput(false, 3840, 2160));
}
