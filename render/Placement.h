// The placement matrices of a model or mesh: world = S x Rx x Ry x Rz x T and rotation = S x Rx x Ry x Rz,
// row-major for row vectors, from a scale, rotation angles in degrees (about x, y, z) and a position.
#pragma once

// Either output may be null. Returns world.
float* PlacementMatrices(float* world, float* rotation, const float* scale, const float* anglesDegrees,
                         const float* position);
