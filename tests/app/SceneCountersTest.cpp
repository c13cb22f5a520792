// The field scene's per-frame counters: the every-101st-frame unloading, the texture scroll values
// and the busy flags shared by the streaming turns and the frame update.
#include "field/CMainField.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

TEST(SceneCounters, UnloadingRunsOnEvery101stFrame)
{
    int32_t counter = 0;
    std::vector<int> unloadFrames;
    for (int frame = 1; frame <= 303; ++frame)
    {
        if (AdvanceUnloadCounter(counter))
        {
            unloadFrames.push_back(frame);
            EXPECT_EQ(counter, 0);
        }
    }
    EXPECT_EQ(unloadFrames, (std::vector<int>{101, 202, 303}));
}

TEST(SceneCounters, ScrollValuesCycleThroughTheUnitRange)
{
    float first = 0.0f, second = 0.0f;
    float minFirst = 1.0f, maxFirst = 0.0f;
    int wraps = 0;
    for (int frame = 1; frame <= 1010; ++frame)
    {
        float before = first;
        AdvanceScroll(first, second);
        wraps += first < before ? 1 : 0;
        minFirst = std::min(minFirst, first);
        maxFirst = std::max(maxFirst, first);
        ASSERT_GE(second, 0.0f);
        ASSERT_LE(second, 1.0f);
    }
    // About 1000 frames: the first value has gone round once, the second half-way.
    EXPECT_EQ(wraps, 1);
    EXPECT_LT(minFirst, 0.02f);
    EXPECT_LE(maxFirst, 1.0f);
    EXPECT_NEAR(second, 0.505f, 0.002f);
}

TEST(SceneCounters, ScrollValueOfExactlyOneStaysOne)
{
    // 0.999f + 0.001f rounds to exactly 1 in single precision, which is not above 1.
    float first = 0.999f, second = 0.9995f;
    AdvanceScroll(first, second);
    EXPECT_EQ(first, 1.0f);
    EXPECT_EQ(second, 1.0f);
    AdvanceScroll(first, second);
    EXPECT_NEAR(first, 0.001f, 1e-6f);
    EXPECT_NEAR(second, 0.0005f, 1e-6f);
}

TEST(SceneCounters, BusyFlagIsTakenOnceUntilReleased)
{
    std::atomic<uint8_t> flag{0};
    EXPECT_TRUE(TryTakeBusyFlag(flag));
    EXPECT_FALSE(TryTakeBusyFlag(flag));
    ReleaseBusyFlag(flag);
    EXPECT_TRUE(TryTakeBusyFlag(flag));
}
