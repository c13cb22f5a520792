/*
 * Builds the bench's device first, since heap and slots need it, then points the common device at
 * all three.
 */
#include "FieldDevice.h"

bool FieldDevice::Create()
{
    if (!bench.Create() || !pool.CreateHeap(bench.Device()) || !slots.Create(bench.Device()))
    {
        return false;
    }
    device.m_device = bench.Device();
    device.m_descriptorPool = &pool;
    device.m_loaderSlots = &slots;
    device.m_videoMemoryThreshold = 100.0f;
    return true;
}
