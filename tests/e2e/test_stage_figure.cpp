// The `performer` pattern as a person sees it (the demo, the README pictures, the live view): a figure that stands
// over most of the frame's height and inside it, on transparent black, whose brightness runs through every level
// of the effect's glyph ramp, and whose dance repeats seamlessly. No GL: the pictures are checked on the CPU.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "Patterns.h"

namespace {

constexpr int kW = 320, kH = 180;

host::Image Pattern(const std::string& name, double seconds) {
    host::Image image;
    std::string error;
    EXPECT_TRUE(
        host::GeneratePattern(name, kW, kH, seconds, static_cast<int>(std::lround(seconds * 30.0)), image, error))
        << error;
    return image;
}

// The glyph ramp entry of a straight colour at Contrast c: level = clamp((luma - 0.5)(1 + 2c) + 0.5), entry =
// floor(level * 8) clamped to 0..7.
int RampEntry(const uint8_t* p, double contrast) {
    const double luma = (0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]) / 255.0;
    const double level = std::clamp((luma - 0.5) * (1.0 + 2.0 * contrast) + 0.5, 0.0, 1.0);
    return std::clamp(static_cast<int>(level * 8.0), 0, 7);
}

struct Extent {
    int left = kW, right = -1, top = kH, bottom = -1;
    long body = 0;  // pixels with alpha above one half
};

Extent Measure(const host::Image& image) {
    Extent e;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (image.Pixel(x, y)[3] <= 127) continue;
            e.left = std::min(e.left, x);
            e.right = std::max(e.right, x);
            e.top = std::min(e.top, y);
            e.bottom = std::max(e.bottom, y);
            ++e.body;
        }
    }
    return e;
}

struct Case {
    const char* pattern;
    double seconds;
    bool centred;  // stays in the middle (the walk goes to and fro across it)
};

const Case kCases[] = {
    {"performer", 0.0, true},       {"performer:still", 3.0, true},      {"performer:jitter", 1.0, true},
    {"performer:dance", 0.9, true}, {"performer:dance", 2.8, true},      {"performer:dance", 3.5, true},
    {"performer:walk", 0.0, true},  {"performer:walk", 2.0, false},      {"performer:walk", 6.0, false},
    {"performer:walk", 4.5, false}, {"performer:startstop", 2.5, false},
};

// Every frame: most of the height, nothing cut off at a side or the top, transparent black off the body.
TEST(StageFigure, StandsInsideTheFrameOverMostOfItsHeight) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.pattern) + " at " + std::to_string(c.seconds) + " s");
        const host::Image image = Pattern(c.pattern, c.seconds);
        const Extent e = Measure(image);
        ASSERT_GT(e.body, 0);
        EXPECT_GE(e.bottom - e.top + 1, 0.75 * kH);
        EXPECT_GT(e.left, 0);
        EXPECT_LT(e.right, kW - 1);
        EXPECT_GT(e.top, 0);
        if (c.centred) {
            EXPECT_NEAR(0.5 * (e.left + e.right + 1), 0.5 * kW, 0.08 * kW);
        }
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                const uint8_t* p = image.Pixel(x, y);
                if (p[3] == 0) {
                    ASSERT_EQ(p[0] + p[1] + p[2], 0) << "at " << x << "," << y;
                }
            }
        }
    }
}

// At the plugin's own Contrast (0.5) every glyph of the ramp, blank to at-sign, is on the body, and few of the
// body's pixels are blank: the figure reads as glyphs, not as a floating head and arms.
TEST(StageFigure, BodyCoversTheWholeGlyphRamp) {
    for (const char* pattern : {"performer:still", "performer:walk", "performer:dance"}) {
        SCOPED_TRACE(pattern);
        const host::Image image = Pattern(pattern, 1.0);
        std::array<long, 8> count{};
        long body = 0;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                const uint8_t* p = image.Pixel(x, y);
                if (p[3] <= 127) continue;
                ++count[static_cast<size_t>(RampEntry(p, 0.5))];
                ++body;
            }
        }
        ASSERT_GT(body, 0);
        for (size_t g = 0; g < count.size(); ++g) EXPECT_GE(count[g], body / 200) << "glyph " << g;
        EXPECT_LE(count[0], body / 10) << "blank";
    }
}

// The dark-clothed variant the control guide shows: the same figure, the clothes now below the blank glyph's
// threshold at Contrast 0.5 (a third of full brightness), the face still lit; an unknown variant is an error.
TEST(StageFigure, DarkClothesFallBelowTheRamp) {
    const host::Image light = Pattern("performer:dance", 0.9), dark = Pattern("performer:dance:dark", 0.9);
    long body = 0, blankLight = 0, blankDark = 0;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            ASSERT_EQ(light.Pixel(x, y)[3], dark.Pixel(x, y)[3]);
            if (light.Pixel(x, y)[3] <= 127) continue;
            ++body;
            blankLight += RampEntry(light.Pixel(x, y), 0.5) == 0;
            blankDark += RampEntry(dark.Pixel(x, y), 0.5) == 0;
        }
    }
    EXPECT_LT(blankLight, body / 10);
    EXPECT_GT(blankDark, body / 2);
    EXPECT_LT(blankDark, body * 9 / 10);
    host::Image image;
    std::string error;
    EXPECT_FALSE(host::GeneratePattern("performer:walk:bright", kW, kH, 0.0, 0, image, error));
    EXPECT_NE(error.find("performer:walk:bright"), std::string::npos) << error;
}

// The dance is a loop of 4 s: a frame and the one 4 s later are the same picture, so a looped clip does not jump,
// while frames a beat apart differ (the arms move).
TEST(StageFigure, DanceLoopsEveryFourSeconds) {
    for (double t : {0.4, 1.7, 3.1}) {
        SCOPED_TRACE(t);
        const host::Image a = Pattern("performer:dance", t);
        EXPECT_EQ(a.rgba, Pattern("performer:dance", t + 4.0).rgba);
        EXPECT_NE(a.rgba, Pattern("performer:dance", t + 0.5).rgba);
    }
}

}  // namespace
