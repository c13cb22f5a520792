// A plain 8-bit image in memory (RGB or RGBA, rows top to bottom) and the writers that put it on disk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace demogen
{
struct Rgb
{
    float r, g, b;
};

struct Image
{
    int width = 0;
    int height = 0;
    int channels = 0; // 3 (RGB) or 4 (RGBA)
    std::vector<uint8_t> pixels;

    Image() = default;
    Image(int w, int h, int c) : width(w), height(h), channels(c), pixels(size_t(w) * h * c, 0) {}
    uint8_t* At(int x, int y) { return &pixels[(size_t(y) * width + x) * channels]; }
    const uint8_t* At(int x, int y) const { return &pixels[(size_t(y) * width + x) * channels]; }
    // Writes an opaque colour given in 0..255 floats, clamped and rounded.
    void Set(int x, int y, Rgb c);
};

// Linear blend a -> b by t in [0, 1].
Rgb Mix(Rgb a, Rgb b, float t);
// A colour ramp through n stops spread evenly over [0, 1].
Rgb Ramp(const Rgb* stops, int n, float t);

// Creates the folders of the path as needed; false when the file cannot be written.
bool WritePng(const std::string& path, const Image& image);
bool WriteJpg(const std::string& path, const Image& image, int quality);
bool MakeDirectories(const std::string& folder);
} // namespace demogen
