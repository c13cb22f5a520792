#include "render/ScalarMath.h"

#include <cmath>

namespace DirectX
{
namespace
{
constexpr float kPi = 3.141592654f;
constexpr float kTwoPi = 6.283185307f;
constexpr float kHalfPi = 1.570796327f;
constexpr float kOneOverTwoPi = 0.159154943f;
} // namespace

void XMScalarSinCos(float* sinOut, float* cosOut, float value)
{
    // Bring the angle into [-pi, pi] by whole turns.
    float turns = kOneOverTwoPi * value;
    turns = turns >= 0.0f ? float(int(turns + 0.5f)) : float(int(turns - 0.5f));
    float y = value - kTwoPi * turns;

    // Into [-pi/2, pi/2]: sin keeps its value under reflection about +-pi/2, cos changes sign.
    float sign = 1.0f;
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
} // namespace DirectX
