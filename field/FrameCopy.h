// Reading texels back from the GPU, which the frame loop needs to find out once whether the platform's
// quad copy samples the offscreen target (some drivers bind no descriptor tables), and which benchmarks
// use to keep whole frames.
#pragma once

#include "render/D3D12Headers.h"

#include <cstdint>

class CCommonDevice;

// Copies the width x height texels at (x, y) of subresource 0 of an R8G8B8A8 texture, which is in
// `state`, to the CPU as tightly packed rows: records on the device's main command list (reset here),
// executes it and waits. False when the readback buffer cannot be made or mapped.
bool ReadBackTexels(CCommonDevice* device, ID3D12Resource* texture, D3D12_RESOURCE_STATES state, uint32_t x,
                    uint32_t y, uint32_t width, uint32_t height, uint8_t* rgba);
// One texel.
bool ReadBackTexel(CCommonDevice* device, ID3D12Resource* texture, D3D12_RESOURCE_STATES state, uint32_t x,
                   uint32_t y, uint8_t rgba[4]);
