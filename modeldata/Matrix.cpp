#include "modeldata/Matrix.h"

#include <cmath>

float* MatrixIdentity(float* out)
{
    for (int i = 0; i < 16; ++i)
    {
        out[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    }
    return out;
}

float* MatrixMultiply(float* out, const float* a, const float* b)
{
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            float sum = a[4 * r + 0] * b[0 + c];
            sum += a[4 * r + 1] * b[4 + c];
            sum += a[4 * r + 2] * b[8 + c];
            sum += a[4 * r + 3] * b[12 + c];
            out[4 * r + c] = sum;
        }
    }
    return out;
}

float* MatrixInverse(float* out, float* determinant, const float* m)
{
    // Read everything first: out may be the same matrix as m.
    const float m00 = m[0], m01 = m[1], m02 = m[2], m03 = m[3];
    const float m10 = m[4], m11 = m[5], m12 = m[6], m13 = m[7];
    const float m20 = m[8], m21 = m[9], m22 = m[10], m23 = m[11];
    const float m30 = m[12], m31 = m[13], m32 = m[14], m33 = m[15];

    // 2x2 minors of columns 0,1 (a) and of columns 2,3 (b), one per pair of rows.
    const float a01 = m00 * m11 - m10 * m01;
    const float a02 = m00 * m21 - m20 * m01;
    const float a03 = m00 * m31 - m30 * m01;
    const float a12 = m10 * m21 - m20 * m11;
    const float a13 = m10 * m31 - m30 * m11;
    const float a23 = m20 * m31 - m30 * m21;
    const float b01 = m02 * m13 - m12 * m03;
    const float b02 = m02 * m23 - m22 * m03;
    const float b03 = m02 * m33 - m32 * m03;
    const float b12 = m12 * m23 - m22 * m13;
    const float b13 = m12 * m33 - m32 * m13;
    const float b23 = m22 * m33 - m32 * m23;

    // Cofactors of column 0.
    const float c00 = m11 * b23 - m21 * b13 + m31 * b12;
    const float c10 = -(m01 * b23 - m21 * b03 + m31 * b02);
    const float c20 = m01 * b13 - m11 * b03 + m31 * b01;
    const float c30 = -(m01 * b12 - m11 * b02 + m21 * b01);
    const float det = m00 * c00 + m10 * c10 + m20 * c20 + m30 * c30;
    if (determinant)
    {
        determinant[0] = determinant[1] = determinant[2] = determinant[3] = det;
    }
    const float r = 1.0f / det;
    if (!std::isfinite(r) || !std::isfinite(det))
    {
        // A singular matrix has no inverse; infinities would spread through every bone below it.
        return MatrixIdentity(out);
    }

    // Element (i, j) of the inverse is the cofactor of element (j, i) over the determinant.
    out[0] = c00 * r;
    out[1] = c10 * r;
    out[2] = c20 * r;
    out[3] = c30 * r;

    out[4] = -(m10 * b23 - m20 * b13 + m30 * b12) * r;
    out[5] = (m00 * b23 - m20 * b03 + m30 * b02) * r;
    out[6] = -(m00 * b13 - m10 * b03 + m30 * b01) * r;
    out[7] = (m00 * b12 - m10 * b02 + m20 * b01) * r;

    out[8] = (m13 * a23 - m23 * a13 + m33 * a12) * r;
    out[9] = -(m03 * a23 - m23 * a03 + m33 * a02) * r;
    out[10] = (m03 * a13 - m13 * a03 + m33 * a01) * r;
    out[11] = -(m03 * a12 - m13 * a02 + m23 * a01) * r;

    out[12] = -(m12 * a23 - m22 * a13 + m32 * a12) * r;
    out[13] = (m02 * a23 - m22 * a03 + m32 * a02) * r;
    out[14] = -(m02 * a13 - m12 * a03 + m32 * a01) * r;
    out[15] = (m02 * a12 - m12 * a02 + m22 * a01) * r;
    return out;
}
