// Scalar sine and cosine with the name and results of the widely used maths library the camera and the
// placement matrices were written against: the angle is reduced to [-pi, pi] and each function is a
// polynomial accurate to a few units in the last place of a float.
#pragma once

namespace DirectX
{
void XMScalarSinCos(float* sinOut, float* cosOut, float value);
} // namespace DirectX
