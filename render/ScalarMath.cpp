/*
 * Computes sine and cosine with polynomials and builds a view matrix from an eye point, a
 * direction and an up vector. The angle is folded twice, into half a turn and then a quarter turn
 * either side of zero, where short polynomials suffice. The matrix comes from two cross products
 * and the eye's projection on the resulting axes.
 */
#include "render/ScalarMath.h"

#include <cmath>
#include <cstring>

namespace DirectX
{
namespace
{
constexpr float kPi = 3.141592654f;
constexpr float kTwoPi = 6.283185307f;
constexpr float kHalfPi = 1.570796327f;
constexpr float kOneOverTwoPi = 0.159154943f;

Float3 Normalised(Float3 v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector stays zero; dividing by its length would fill the matrix with NaN.
    if (length == 0.0f)
    {
        return {0.0f, 0.0f, 0.0f};
    }
    return {v.x / length, v.y / length, v.z / length};
}

Float3 Cross(Float3 a, Float3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(Float3 a, Float3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
} // namespace

void XMScalarSinCos(float* sinOut, float* cosOut, float value)
{
    // Bring the angle into [-pi, pi] by whole turns.
    float turns = kOneOverTwoPi * value;
    // Adding or subtracting a half before the cut to int rounds to the nearest turn: 5.0 is 0.796
    // turns, rounds to 1 and leaves y = -1.283. The number of turns must fit an int.
    turns = turns >= 0.0f ? float(int(turns + 0.5f)) : float(int(turns - 0.5f));
    float y = value - kTwoPi * turns;

    // Into [-pi/2, pi/2]: sin keeps its value under reflection about +-pi/2, cos changes sign.
    float sign = 1.0f;
    // For example, 2.5 becomes 0.6416, which has the same sine, while its cosine 0.801 has to be
    // negated.
    if (y > kHalfPi)
    {
        y = kPi - y;
        sign = -1.0f;
    }
    else if (y < -kHalfPi)
    {
        y = -kPi - y;
        sign = -1.0f;
    }

    // Taylor polynomials in Horner form; on [-pi/2, pi/2] the first omitted terms are below 1e-8.
    const float y2 = y * y;
    *sinOut =
        y * (1.0f + y2 * (-1.0f / 6.0f +
                          y2 * (1.0f / 120.0f + y2 * (-1.0f / 5040.0f + y2 * (1.0f / 362880.0f +
                                                                              y2 * (-1.0f / 39916800.0f))))));
    const float cosPoly =
        1.0f +
        y2 * (-0.5f +
              y2 * (1.0f / 24.0f +
                    y2 * (-1.0f / 720.0f +
                          y2 * (1.0f / 40320.0f + y2 * (-1.0f / 3628800.0f + y2 * (1.0f / 479001600.0f))))));
    *cosOut = sign * cosPoly;
}

float* XMMatrixLookToLH(float* out, Float3 eye, Float3 direction, Float3 up)
{
    const Float3 z = Normalised(direction);
    const Float3 x = Normalised(Cross(up, z));
    // z and x are perpendicular unit vectors here, so their cross product needs no normalising.
    const Float3 y = Cross(z, x);
    // The axes stand in the columns, and the last row moves the eye to the origin.
    const float m[16] = {x.x, y.x, z.x, 0, x.y,          y.y,          z.y,          0,
                         x.z, y.z, z.z, 0, -Dot(x, eye), -Dot(y, eye), -Dot(z, eye), 1};
    std::memcpy(out, m, sizeof m);
    return out;
}
} // namespace DirectX
