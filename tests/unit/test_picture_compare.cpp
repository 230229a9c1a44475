// The rule two drivers' pictures are held to: at least 99.9 % of the pixels within 2/255 in every channel,
// and the worst pixel named when they are not.
#include <gtest/gtest.h>

#include "../gl/PictureCompare.h"

namespace {

using quarn::testing::ComparePictures;
using quarn::testing::DescribeDifference;
using quarn::testing::PictureDifference;

// One edit to the second picture: pixel counts from 0 along the row, channel runs 0 to 3 with
// alpha last, and delta is signed.
struct Change {
    int pixel, channel, delta;
};

struct CompareCase {
    const char* what;
    int width;
    std::vector<Change> changes;
    int over;
    bool agrees;
};

TEST(PictureCompare, CountsPixelsBeyondTwoStepsAndAllowsOneInAThousand) {
    // The limit is inclusive: 1 of 1000 is exactly 0.1 % and agrees, while 1 of 999 is just above
    // it and does not.
    const CompareCase cases[] = {
        {"identical", 1000, {}, 0, true},
        {"2/255 in every channel of one pixel", 1000, {{5, 0, 2}, {5, 1, -2}, {5, 2, 2}, {5, 3, 2}}, 0, true},
        {"3/255 in alpha alone", 1000, {{7, 3, 3}}, 1, true},
        {"one pixel in 1000", 1000, {{9, 1, 40}}, 1, true},
        {"two pixels in 1000", 1000, {{9, 1, 40}, {10, 2, -3}}, 2, false},
        {"two channels of one pixel count once", 1000, {{3, 0, 9}, {3, 2, 9}}, 1, true},
        {"one pixel in 999", 999, {{0, 0, 3}}, 1, false},
        {"2 in 2000", 2000, {{0, 0, 3}, {1999, 0, 3}}, 2, true},
    };
    for (const CompareCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> a(static_cast<size_t>(c.width) * 4, 100), b = a;
        // Both pictures start at 100 in every byte, so a delta must stay within -100 to 155 or the
        // cast wraps. Pixel 5, channel 3 is byte 23.
        for (const Change& change : c.changes)
            b[static_cast<size_t>(change.pixel) * 4 + change.channel] = static_cast<uint8_t>(100 + change.delta);
        // With a height of 1 the width is the pixel count, which lets a case hit 999 or 1000
        // exactly.
        const PictureDifference d = ComparePictures(a, b, c.width, 1);
        EXPECT_EQ(d.over, c.over);
        EXPECT_EQ(d.Agrees(), c.agrees);
    }
}

TEST(PictureCompare, NamesTheWorstPixelWithBothValues) {
    // Unequal sides expose swapped axes: pixel index 8 is (0, 2) only with a row length of 4.
    const int w = 4, h = 3;
    std::vector<uint8_t> a(w * h * 4, 10), b = a;
    b[(1 * w + 2) * 4 + 1] = 30;  // (2, 1): 20 apart in green
    b[(2 * w + 0) * 4 + 3] = 60;  // (0, 2): 50 apart in alpha
    b[(0 * w + 3) * 4 + 0] = 13;  // (3, 0): 3 apart in red
    const PictureDifference d = ComparePictures(a, b, w, h);
    EXPECT_EQ(d.over, 3);
    EXPECT_EQ(d.worstX, 0);
    EXPECT_EQ(d.worstY, 2);
    EXPECT_EQ(d.worstDelta, 50);
    // The description receives no pictures, so the difference itself must carry all four channels
    // of the worst pixel from both.
    EXPECT_EQ(DescribeDifference(d, "debris sparks", "llvmpipe", "zink"),
              "debris sparks: 3 of 12 pixels differ by more than 2/255; worst at (0, 2): llvmpipe (10, 10, 10, 10), "
              "zink (10, 10, 10, 60)");
}

}  // namespace
