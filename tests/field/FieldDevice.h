// The scene's device as the field tests use it: a real Direct3D device with a descriptor pool and loader
// slots, and no adapter, so the video memory reads as unmeasured and meshes go to upload memory.
#pragma once

#include "render/CCommonDevice.h"
#include "render/CDescriptorPool.h"
#include "render/CLoaderSlots.h"
#include "tests/shaderasm_gpu/GpuBench.h"

struct FieldDevice
{
    // False when the device, pool or slots cannot be made.
    bool Create();
    // The Direct3D device belongs to the bench, not to the device object.
    ~FieldDevice() { device.m_device = nullptr; }

    GpuBench bench;
    CDescriptorPool pool;
    CLoaderSlotTable slots;
    CCommonDevice1 device;
};
