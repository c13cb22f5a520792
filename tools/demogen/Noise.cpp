#include "Noise.h"

#include <stb_perlin.h>

#include <cmath>

namespace demogen
{
namespace
{
// Octaves of wrapping gradient noise, each shaped by `shape` and weighted half as much as the last;
// the sum is divided by the total weight.
template <class Shape> float OctaveSum(float u, float v, int fu, int fv, int octaves, int seed, Shape shape)
{
    float sum = 0.0f;
    float amplitude = 1.0f;
    float norm = 0.0f;
    for (int o = 0; o < octaves; ++o, fu *= 2, fv *= 2, amplitude *= 0.5f)
    {
        sum += amplitude *
               shape(stb_perlin_noise3_seed(u * float(fu), v * float(fv), 0.5f, fu, fv, 0, seed + o));
        norm += amplitude;
    }
    return sum / norm;
}
} // namespace

float TileableFbm(float u, float v, int frequencyU, int frequencyV, int octaves, int seed)
{
    // Sums of octaves stay well inside [-1, 1]; the factor spreads them over about that range.
    return 1.6f * OctaveSum(u, v, frequencyU, frequencyV, octaves, seed, [](float n) { return n; });
}

float TileableFbm(float u, float v, int baseFrequency, int octaves, int seed)
{
    return TileableFbm(u, v, baseFrequency, baseFrequency, octaves, seed);
}

float TileableRidge(float u, float v, int baseFrequency, int octaves, int seed)
{
    return OctaveSum(u, v, baseFrequency, baseFrequency, octaves, seed,
                     [](float n)
                     {
                         float r = 1.0f - std::fabs(n);
                         return r * r;
                     });
}

uint32_t Hash(uint32_t a, uint32_t b, uint32_t c)
{
    uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

float Hash01(uint32_t a, uint32_t b, uint32_t c)
{
    return float(Hash(a, b, c) >> 8) / 16777216.0f;
}

Cell TileableCells(float u, float v, int cells, int seed)
{
    float x = u * float(cells);
    float y = v * float(cells);
    int cx = int(std::floor(x));
    int cy = int(std::floor(y));
    float best = 1e9f;
    float second = 1e9f;
    uint32_t bestId = 0;
    for (int dy = -1; dy <= 1; ++dy)
    {
        for (int dx = -1; dx <= 1; ++dx)
        {
            int gx = cx + dx;
            int gy = cy + dy;
            // The point of a neighbour across the border is that of the wrapped cell.
            uint32_t wx = uint32_t((gx % cells + cells) % cells);
            uint32_t wy = uint32_t((gy % cells + cells) % cells);
            float px = float(gx) + Hash01(wx, wy, uint32_t(seed) * 2u);
            float py = float(gy) + Hash01(wx, wy, uint32_t(seed) * 2u + 1u);
            float d = std::hypot(px - x, py - y);
            if (d < best)
            {
                second = best;
                best = d;
                bestId = wy * uint32_t(cells) + wx;
            }
            else if (d < second)
            {
                second = d;
            }
        }
    }
    return {best, second - best, bestId};
}
} // namespace demogen
