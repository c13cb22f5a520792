// Tileable noise on the unit square: every function wraps at u = 1 and v = 1, so textures made from
// it repeat without seams. Results depend only on the arguments (no global state).
#pragma once

#include <cstdint>

namespace demogen
{
// Gradient noise summed over octaves; baseFrequency must be a power of two (at most 256 >> octaves).
// Roughly in [-1, 1].
float TileableFbm(float u, float v, int baseFrequency, int octaves, int seed);
// The same with its own base frequency along each axis (stretched features).
float TileableFbm(float u, float v, int frequencyU, int frequencyV, int octaves, int seed);
// Sharp creases where the noise crosses 0, in [0, 1]: cracks and veins.
float TileableRidge(float u, float v, int baseFrequency, int octaves, int seed);

struct Cell
{
    float distance;     // to the nearest feature point, in cell units
    float edgeDistance; // second nearest minus nearest: small near cell borders
    uint32_t id;        // identifies the nearest feature point
};
// Cellular pattern over a cells x cells grid with one jittered point per cell.
Cell TileableCells(float u, float v, int cells, int seed);

// Integer hash giving well-spread 32-bit values.
uint32_t Hash(uint32_t a, uint32_t b, uint32_t c);
// Hash mapped to [0, 1).
float Hash01(uint32_t a, uint32_t b, uint32_t c);
} // namespace demogen
