// Where the far terrain can still show. The field tiles are drawn after it, after a depth clear, and
// opaque: every pixel whose line of sight meets a drawn tile ends up showing that tile, whatever the far
// terrain drew there. The far terrain's draw is kept to a rectangle holding the pixels for which this
// cannot be shown.
#pragma once

#include "render/GpuFormats.h"

#include <cstdint>

// A drawn tile in world space: the square it covers and the heights of its surface.
struct GroundTile
{
    float minX, minY, maxX, maxY;
    float minZ, maxZ;
};

// Pixels [left, right) x [top, bottom); empty when right <= left or bottom <= top.
struct PixelRect
{
    int32_t left, top, right, bottom;

    bool Empty() const { return right <= left || bottom <= top; }
};

// The rectangle outside which every pixel of a width x height image seen through `view` and
// `projection` (the camera's row-major matrices, for row vectors) from `eye` is certainly covered by
// one of the tiles. It holds for tiles that each are one continuous surface over their square and meet
// their neighbours without gaps, as the field's tiles do: a line of sight that is above every tile's
// surface at some point of their union and below it at a later point, all within the union, crosses the
// surface there. The whole image when nothing can be shown (no tiles, an eye among or below them).
PixelRect UncoveredPixels(const float* view, const float* projection, Float3 eye, int32_t width,
                          int32_t height, const GroundTile* tiles, int32_t tileCount);
