/*
 * Builds each factor as its own 4x4 matrix and multiplies them from left to right, so a row vector
 * is scaled first, then rotated about x, y and z, and moved last. The position is therefore
 * neither scaled nor rotated.
 */
#include "render/Placement.h"

#include "modeldata/Matrix.h"
#include "render/ScalarMath.h"

namespace
{
constexpr float kPi = 3.14159f;

void SinCosDegrees(float degrees, float& s, float& c)
{
    // The sine routine takes radians: 90 degrees becomes 90 / 360 x 2 x 3.14159 = 1.570795.
    DirectX::XMScalarSinCos(&s, &c, degrees / 360.0f * 2.0f * kPi);
}
} // namespace

float* PlacementMatrices(float* world, float* rotation, const float* scale, const float* anglesDegrees,
                         const float* position)
{
    float sx, cx, sy, cy, sz, cz;
    SinCosDegrees(anglesDegrees[0], sx, cx);
    SinCosDegrees(anglesDegrees[1], sy, cy);
    SinCosDegrees(anglesDegrees[2], sz, cz);
    const float s[16] = {scale[0], 0, 0, 0, 0, scale[1], 0, 0, 0, 0, scale[2], 0, 0, 0, 0, 1};
    const float rx[16] = {1, 0, 0, 0, 0, cx, sx, 0, 0, -sx, cx, 0, 0, 0, 0, 1};
    const float ry[16] = {cy, 0, -sy, 0, 0, 1, 0, 0, sy, 0, cy, 0, 0, 0, 0, 1};
    const float rz[16] = {cz, sz, 0, 0, -sz, cz, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float t[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, position[0], position[1], position[2], 1};
    float a[16], b[16], r[16];
    MatrixMultiply(a, s, rx);
    MatrixMultiply(b, a, ry);
    MatrixMultiply(r, b, rz);
    // This copy is taken before the translation is applied and still contains the scale.
    if (rotation)
    {
        for (int i = 0; i < 16; ++i)
        {
            rotation[i] = r[i];
        }
    }
    if (world)
    {
        MatrixMultiply(world, r, t);
    }
    return world;
}
