#include "field/FrameRate.h"

bool MeasureFrameRate(FrameRateCounter& counter, uint32_t ms, double& rate)
{
    // Unsigned arithmetic: after the wrap correction `last` may lie "below zero", and the step
    // ms - last still comes out right modulo 2^32.
    if (counter.last > ms)
    {
        counter.last -= 60000;
    }
    counter.accumulated += ms - counter.last;
    counter.last = ms;
    counter.frames += 1;
    if (counter.accumulated <= 1000)
    {
        return false;
    }
    rate = double(float(counter.frames) * 1000.0f / float(counter.accumulated));
    counter.frames = 0;
    counter.accumulated = 0;
    return true;
}
