// Stand-ins for the two routines of the widely used maths library that the camera, the placement matrices
// and the shadow pass were written against, with its names and results: scalar sine and cosine (the angle
// reduced to [-pi, pi], polynomials accurate to a few units in the last place of a float) and the
// left-handed look-to view matrix.
#pragma once

#include "render/GpuFormats.h"

namespace DirectX
{
void XMScalarSinCos(float* sinOut, float* cosOut, float value);

// Left-handed look-to view matrix for row vectors, row-major into out (16 floats): z = direction
// normalised, x = (up x z) normalised, y = z x x, translation -(x.eye, y.eye, z.eye). A zero direction, or
// one along up, gives zero rotation rows instead of a division by zero. Returns out.
float* XMMatrixLookToLH(float* out, Float3 eye, Float3 direction, Float3 up);
} // namespace DirectX
