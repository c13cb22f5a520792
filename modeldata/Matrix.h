#pragma once

// 4x4 float matrices, 16 consecutive floats in row-major order (element (r, c) is float 4r + c), used
// with row vectors: v * M, so a translation sits in floats 12..14 and in A * B the transform A acts first.

// out = A * B; out must be a separate matrix from A and B.
float* MatrixMultiply(float* out, const float* a, const float* b);
// out = inverse of M by cofactors. When determinant is not null, each of its four floats receives the
// determinant of M. A singular (or non-finite) M gives the identity instead of infinities.
float* MatrixInverse(float* out, float* determinant, const float* m);
float* MatrixIdentity(float* out);
