// The frame loop's frame-rate measurement, driven with made-up time stamps.
#include "field/FrameRate.h"

#include <gtest/gtest.h>

namespace
{
// A counter part-way through a window, as after a window closed at `start`.
FrameRateCounter StartedAt(uint32_t start)
{
    FrameRateCounter c;
    c.last = start;
    return c;
}
} // namespace

TEST(FrameRate, SixtyFramesIn1016MillisecondsCloseAWindow)
{
    FrameRateCounter c = StartedAt(5000);
    double rate = -1.0;
    // 59 frames 16 ms apart and a last one 72 ms later: 1016 ms in all.
    for (int i = 1; i < 60; ++i)
    {
        ASSERT_FALSE(MeasureFrameRate(c, 5000 + 16 * i, rate)) << i;
    }
    ASSERT_TRUE(MeasureFrameRate(c, 6016, rate));
    EXPECT_NEAR(rate, 60.0 * 1000.0 / 1016.0, 1e-4);
    EXPECT_EQ(rate, double(60.0f * 1000.0f / 1016.0f)); // computed in single precision
    EXPECT_EQ(c.frames, 0u);
    EXPECT_EQ(c.accumulated, 0u);
    EXPECT_EQ(c.last, 6016u);
}

TEST(FrameRate, WindowClosesOnlyAboveOneSecond)
{
    struct Case
    {
        uint32_t step;
        bool closes;
    };
    for (Case k : {Case{999, false}, Case{1000, false}, Case{1001, true}})
    {
        FrameRateCounter c = StartedAt(20000);
        double rate = -1.0;
        EXPECT_EQ(MeasureFrameRate(c, 20000 + k.step, rate), k.closes) << k.step;
        EXPECT_EQ(rate, k.closes ? double(1000.0f / float(k.step)) : -1.0) << k.step;
    }
}

TEST(FrameRate, ExactlyOneSecondKeepsTheWindowOpenUntilTheNextFrame)
{
    FrameRateCounter c = StartedAt(0);
    double rate = -1.0;
    EXPECT_FALSE(MeasureFrameRate(c, 500, rate));
    EXPECT_FALSE(MeasureFrameRate(c, 1000, rate));
    EXPECT_EQ(c.accumulated, 1000u);
    EXPECT_TRUE(MeasureFrameRate(c, 1010, rate));
    EXPECT_EQ(rate, double(3.0f * 1000.0f / 1010.0f));
}

TEST(FrameRate, MinuteWrapGivesTheShortStep)
{
    FrameRateCounter c = StartedAt(59990);
    double rate = -1.0;
    EXPECT_FALSE(MeasureFrameRate(c, 10, rate));
    EXPECT_EQ(c.accumulated, 20u);
    EXPECT_EQ(c.last, 10u);
    // The window goes on measuring normally after the wrap.
    EXPECT_TRUE(MeasureFrameRate(c, 995, rate));
    EXPECT_EQ(rate, double(2.0f * 1000.0f / 1005.0f));
}

TEST(FrameRate, FirstWindowRunsFromTheStartOfTheMinute)
{
    FrameRateCounter c; // all counters 0 at start
    double rate = -1.0;
    EXPECT_TRUE(MeasureFrameRate(c, 33000, rate));
    EXPECT_NEAR(rate, 1000.0 / 33000.0, 1e-6);
    // The following windows measure normally.
    for (int i = 1; i < 30; ++i)
    {
        ASSERT_FALSE(MeasureFrameRate(c, 33000 + 34 * i, rate));
    }
    EXPECT_TRUE(MeasureFrameRate(c, 33000 + 34 * 30, rate));
    EXPECT_NEAR(rate, 30.0 * 1000.0 / 1020.0, 1e-4);
}

TEST(FrameRate, FirstFrameInTheFirstSecondWaitsForMore)
{
    FrameRateCounter c;
    double rate = -1.0;
    EXPECT_FALSE(MeasureFrameRate(c, 400, rate));
    EXPECT_EQ(rate, -1.0);
    EXPECT_TRUE(MeasureFrameRate(c, 1400, rate));
    EXPECT_EQ(rate, double(2.0f * 1000.0f / 1400.0f));
}
