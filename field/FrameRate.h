// Frame-rate measurement of the frame loop: frames are counted over windows that close once more than
// 1000 ms have gone by. Time stamps are the millisecond within the current minute of the system clock,
// so a stamp smaller than the last one means the minute turned over.
#pragma once

#include <cstdint>

struct FrameRateCounter
{
    uint32_t last = 0;
    uint32_t accumulated = 0;
    uint32_t frames = 0;
};

// Counts one frame at time stamp `ms` (0..59999). When this closes a window, stores frames per second
// in `rate` and returns true; otherwise leaves `rate` alone and returns false.
bool MeasureFrameRate(FrameRateCounter& counter, uint32_t ms, double& rate);
