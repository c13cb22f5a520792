// The pixels of one subresource read back from the GPU, rows packed (width x bytes per pixel).
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

struct Pixels
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bytesPerPixel = 0;
    std::vector<uint8_t> bytes;

    const uint8_t* At(uint32_t x, uint32_t y) const
    {
        return &bytes[(size_t(y) * width + x) * bytesPerPixel];
    }
    float FloatAt(uint32_t x, uint32_t y) const
    {
        float v = 0;
        std::memcpy(&v, At(x, y), sizeof(v));
        return v;
    }
    // R8G8B8A8 channels as 0..255.
    uint32_t Channel(uint32_t x, uint32_t y, int c) const { return At(x, y)[c]; }
};
