// The shader clock with and without the demo clock, the analysis step and the bar clock.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ffgl/ShaderClock.h"
#include "framework/FrameClock.h"
#include "platform/Platform.h"

using namespace quarn;

TEST(DemoClock, WrapsAt4096SecondsAndClampsSteps) {
    ShaderClock clock;
    UpdateFrameClock(clock, 4096.0 + 904.25, true, 0);
    EXPECT_FLOAT_EQ(clock.time, 904.25f);
    EXPECT_FLOAT_EQ(clock.deltaTime, 0.25f);  // a jump from 0 clamps to 0.25
    EXPECT_EQ(clock.frame, 1);

    UpdateFrameClock(clock, 4096.0 + 904.5, true, 0);
    EXPECT_FLOAT_EQ(clock.deltaTime, 0.25f);
    UpdateFrameClock(clock, 4096.0 + 904.6, true, 0);
    EXPECT_NEAR(clock.deltaTime, 0.1f, 1e-4f);
    UpdateFrameClock(clock, 4096.0 + 905.6, true, 0);  // a 1 s jump
    EXPECT_FLOAT_EQ(clock.deltaTime, 0.25f);
    UpdateFrameClock(clock, 4096.0 + 900.0, true, 0);  // back in time
    EXPECT_FLOAT_EQ(clock.deltaTime, 0.0f);

    UpdateFrameClock(clock, 8191.9, true, 0);
    UpdateFrameClock(clock, 8192.05, true, 0);  // passes 8192 s: time drops to near 0
    EXPECT_NEAR(clock.time, 0.05f, 1e-3f);
    EXPECT_FLOAT_EQ(clock.deltaTime, 0.0f);
    EXPECT_EQ(clock.frame, 7);
}

TEST(DemoClock, NegativeHostTimeKeepsItsSignAndStepsStayZero) {
    ShaderClock clock;
    UpdateFrameClock(clock, -5000.0, true, 0);
    EXPECT_FLOAT_EQ(clock.time, -904.0f);  // fmod keeps the sign of the dividend
    EXPECT_FLOAT_EQ(clock.deltaTime, 0.0f);
}

TEST(MonotonicClock, FirstStepIsTheTimeSinceConstruction) {
    ShaderClock clock;
    clock.startTime = 1000000000;                       // 1 s
    UpdateFrameClock(clock, 123.0, false, 3500000000);  // 2.5 s later; host time is ignored
    EXPECT_FLOAT_EQ(clock.time, 2.5f);
    EXPECT_FLOAT_EQ(clock.deltaTime, 2.5f);
    UpdateFrameClock(clock, 0.0, false, 3750000000);
    EXPECT_NEAR(clock.time, 2.75f, 1e-6f);
    EXPECT_NEAR(clock.deltaTime, 0.25f, 1e-6f);
}

// The shader clock reads this source; a system clock set back by a time sync must not reach it.
TEST(MonotonicClock, SourceNeverRunsBackwards) {
    int64_t previous = platform::MonotonicNanoseconds();
    for (int i = 0; i < 10000; ++i) {
        const int64_t now = platform::MonotonicNanoseconds();
        ASSERT_GE(now, previous);
        previous = now;
    }
}

TEST(AnalysisStep, ClampsTheHostStep) {
    struct Case {
        double advance;
        float expected;
    };
    const Case cases[] = {
        {0.001, 0.004166667f}, {0.5, 0.06666667f}, {0.02, 0.02f}, {0.0, 1.0f / 60.0f}, {-1.0, 1.0f / 60.0f}};
    for (const Case& c : cases) {
        AnalysisStep step;
        UpdateAnalysisStep(step, 10.0);
        EXPECT_FLOAT_EQ(step.analysisDt, 1.0f / 60.0f) << "first frame";
        UpdateAnalysisStep(step, 10.0 + c.advance);
        EXPECT_FLOAT_EQ(step.analysisDt, c.expected) << "advance " << c.advance;
    }
}

TEST(AnalysisStep, HostWithoutTimeStepsAt60Hz) {
    AnalysisStep step;
    for (int i = 0; i < 3; ++i) {
        UpdateAnalysisStep(step, 0.0);
        EXPECT_FLOAT_EQ(step.analysisDt, 0.016666668f);
    }
}

TEST(BarClock, CountsBarsOnBackwardJumpsOfMoreThanHalf) {
    struct Case {
        float first, second;
        float expectedBars;
    };
    const Case cases[] = {{0.90f, 0.05f, 1.0f}, {0.30f, 0.10f, 0.0f}, {0.80f, 0.20f, 1.0f}, {0.2f, 0.7f, 0.0f}};
    for (const Case& c : cases) {
        BarClock clock;
        EXPECT_FLOAT_EQ(UpdateBarClock(clock, c.first), c.first);
        EXPECT_FLOAT_EQ(UpdateBarClock(clock, c.second), c.expectedBars + c.second);
    }
}
