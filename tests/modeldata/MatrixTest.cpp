/*
 * Checks MatrixMultiply and MatrixInverse on 4 by 4 matrices held as 16 floats, row after row,
 * with the translation in elements 12 to 14. Vectors are rows that stand on the left, so in a
 * product the left matrix acts first. Results go through ExpectMatrixNear, with tolerance 0 where
 * the numbers must come out exactly and a small one where rounding enters.
 */
#include "modeldata/Matrix.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Both pointers must lead to 16 floats. With tolerance 0 the values must be equal, and a NaN in
// the result fails at any tolerance.
void ExpectMatrixNear(const float* actual, const float* expected, float tolerance)
{
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
    }
}

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Not symmetric, so swapped rows and columns would show. It must stay invertible, because a test
// below inverts it.
const float kGeneral[16] = {2, 1, 0, 3, -1, 4, 2, 0.5f, 0, 3, -2, 1, 5, -1, 1, 2};
} // namespace

TEST(MatrixTest, IdentityOnEitherSideKeepsMatrix)
{
    float out[16];
    EXPECT_EQ(MatrixMultiply(out, kGeneral, kIdentity), out);
    ExpectMatrixNear(out, kGeneral, 0);
    MatrixMultiply(out, kIdentity, kGeneral);
    ExpectMatrixNear(out, kGeneral, 0);
}

TEST(MatrixTest, ScaleThenTranslateMapsRowVectors)
{
    const float scale[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1};
    const float translate[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
    float world[16];
    MatrixMultiply(world, scale, translate);
    const float v[4] = {1, 1, 1, 1};
    float result[4];
    for (int c = 0; c < 4; ++c)
    {
        // Component c is the row vector times column c. For c = 0 that is 1 * 2 + 1 * 10 = 12;
        // translating before scaling would give (1 + 10) * 2 = 22.
        result[c] = v[0] * world[c] + v[1] * world[4 + c] + v[2] * world[8 + c] + v[3] * world[12 + c];
    }
    EXPECT_FLOAT_EQ(result[0], 12);
    EXPECT_FLOAT_EQ(result[1], 23);
    EXPECT_FLOAT_EQ(result[2], 34);
    EXPECT_FLOAT_EQ(result[3], 1);
}

TEST(MatrixTest, InverseOfIdentityAndTranslation)
{
    float out[16];
    // Room for four floats is needed: the inverse writes the same determinant into all of them.
    float determinant[4] = {};
    EXPECT_EQ(MatrixInverse(out, determinant, kIdentity), out);
    ExpectMatrixNear(out, kIdentity, 0);
    for (float d : determinant)
    {
        EXPECT_EQ(d, 1.0f);
    }
    const float translate[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, -4, 5, 1};
    const float back[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -3, 4, -5, 1};
    // The determinant is optional and may be null.
    MatrixInverse(out, nullptr, translate);
    ExpectMatrixNear(out, back, 0);
}

TEST(MatrixTest, ProductWithInverseIsIdentity)
{
    const float cases[][16] = {
        {2, 1, 0, 3, -1, 4, 2, 0.5f, 0, 3, -2, 1, 5, -1, 1, 2},
        {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1}, // rotation with translation
        {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 8, 0, 0, 0, 0, 1},
        {1, 2, 3, 4, 0, 1, 2, 3, 0, 0, 1, 2, 0, 0, 0, 1},
        {0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1}, // zero first element
    };
    for (const auto& m : cases)
    {
        float inverse[16];
        float product[16];
        float determinant[4];
        MatrixInverse(inverse, determinant, m);
        // A singular matrix is answered with the identity and determinant 0, so this tells a real
        // inverse from that fallback.
        EXPECT_NE(determinant[0], 0.0f);
        MatrixMultiply(product, m, inverse);
        ExpectMatrixNear(product, kIdentity, 1e-5f);
        MatrixMultiply(product, inverse, m);
        ExpectMatrixNear(product, kIdentity, 1e-5f);
    }
}

TEST(MatrixTest, InverseMayOverwriteItsInput)
{
    float m[16];
    float expected[16];
    for (int i = 0; i < 16; ++i)
    {
        m[i] = kGeneral[i];
    }
    MatrixInverse(expected, nullptr, kGeneral);
    // Source and target are the same array. The result must match the separate computation
    // exactly, so no input element may be overwritten before its last use.
    MatrixInverse(m, nullptr, m);
    ExpectMatrixNear(m, expected, 0);
}

TEST(MatrixTest, SingularMatrixGivesIdentityAndZeroDeterminant)
{
    const float cases[][16] = {
        {},                                               // all zero
        {1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1}, // two dependent rows
        {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 2, 3, 1}, // flattened axis
    };
    for (const auto& m : cases)
    {
        float out[16];
        // Starting at 1 shows that the zeros are really written.
        float determinant[4] = {1, 1, 1, 1};
        MatrixInverse(out, determinant, m);
        for (float d : determinant)
        {
            EXPECT_EQ(d, 0.0f);
        }
        ExpectMatrixNear(out, kIdentity, 0);
    }
    // A NaN in the input takes the same way out as a singular matrix.
    const float notFinite[16] = {NAN, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float out[16];
    MatrixInverse(out, nullptr, notFinite);
    ExpectMatrixNear(out, kIdentity, 0);
}
