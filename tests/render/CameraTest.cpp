/*
 * Checks the matrix helpers and what CCamera::Update makes of them. The first group calls the
 * projection, look-to and sine/cosine functions directly and compares them with values worked out
 * by hand or by the standard library. The fixture group runs Update on a device that has only a
 * plain memory block for its mapped constants, then reads the camera's matrices, the device's
 * scene constants and that block. Matrices are row-major for row vectors on the camera and
 * transposed in the constants, so tests that use the latter swap the indices back.
 */
#include "render/CCamera.h"

#include "render/CCommonDevice.h"
#include "render/ScalarMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// p (w = 1) times a row-major matrix.
Float3 Transform(Float3 p, const float* m)
{
    // The translation sits in elements 12 to 14. The fourth column is ignored and nothing is
    // divided by w, so this suits view matrices but not a perspective projection.
    return {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
            p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
}

void ExpectNear(Float3 actual, Float3 expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// A device that was never initialised: the camera only needs its constants and render size.
struct CameraUpdateTest : ::testing::Test
{
    void SetUp() override
    {
        // Update copies the constants through this pointer. The vector is a member that is built
        // before SetUp runs and is never resized, so the pointer stays valid for the whole test.
        device.m_mappedSceneConstants = mapped.data();
        camera.m_lightPosition = {1.0f, -1.0f, -1.0f};
        camera.m_lightIntensity = 0.8f;
        camera.SetAspectRatio(16.0f / 9.0f);
        // The target keeps its default at the origin, so the camera looks along +y and the origin
        // lies 10 units deep.
        camera.m_eye = {0.0f, -10.0f, 0.0f};
    }
    CCommonDevice device;
    CCamera camera;
    // Filled with a marker byte, so that bytes Update did not write can be told from written ones.
    std::vector<unsigned char> mapped = std::vector<unsigned char>(kSceneConstantBufferSize, 0xAB);
};
} // namespace

// The vertical scale is 1 / tan(22.5 degrees) = 2.4142, and dividing it by 16/9 gives the
// horizontal 1.3580. Element 10 is f / (f - n) and element 14 is -n times that; equal sizes mean a
// near plane of 1, and 1.0003334 fits a far plane of 3000 (3000 / 2999).
TEST(CameraMathTest, ProjectionDiagonalForFortyFiveDegreesAtSixteenToNine)
{
    float p[16];
    PerspectiveProjection(p, 45.0f, 16.0f / 9.0f);
    EXPECT_NEAR(p[0], 1.3580f, 1e-4f);
    EXPECT_NEAR(p[5], 2.4142f, 1e-4f);
    EXPECT_FLOAT_EQ(p[10], 1.0003334f);
    EXPECT_FLOAT_EQ(p[11], 1.0f);
    EXPECT_FLOAT_EQ(p[14], -1.0003334f);
    EXPECT_EQ(p[15], 0.0f);
}

TEST(CameraMathTest, LookToFromBehindMapsWorldAxes)
{
    float look[16];
    MatrixLookTo(look, {0, -10, 0}, {0, 10, 0}, {0, 0, 1});
    ExpectNear(Transform({0, 0, 0}, look), {0, 0, 10}, 1e-5f);
    ExpectNear(Transform({0, 0, 1}, look), {0, 1, 10}, 1e-5f);
    // Before the mirror, world +x is view -x for this left-handed look along +y with z up.
    ExpectNear(Transform({1, 0, 0}, look), {-1, 0, 10}, 1e-5f);
}

// A direction of length zero cannot be normalised. The result must be a rotation of zeros, not
// NaN, which would spread to each point multiplied by the matrix.
TEST(CameraMathTest, ZeroDirectionGivesZeroRotationWithoutDivision)
{
    float look[16];
    MatrixLookTo(look, {3, 4, 5}, {0, 0, 0}, {0, 0, 1});
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_FALSE(std::isnan(look[i])) << i;
    }
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_EQ(look[r * 4 + c], 0.0f);
        }
    }
    EXPECT_EQ(look[15], 1.0f);
}

// The scale is 2 / w, the depth factor 1 / (f - n) and the offset -n / (f - n). For the first case
// that is 2 / 100 = 0.02, 1 / 300 and -100 / 300, so depth 100 maps to 0 and depth 400 to 1.
TEST(CameraMathTest, OrthographicLightProjections)
{
    struct Case
    {
        float w, n, f, scale, depth, offset;
    };
    const Case cases[] = {{100, 100, 400, 0.02f, 0.0033333334f, -0.33333334f},
                          {300, 100, 1000, 0.0066666668f, 0.0011111111f, -0.11111111f},
                          {1000, 100, 2000, 0.002f, 0.00052631577f, -0.052631576f}};
    for (const Case& c : cases)
    {
        float m[16];
        OrthographicProjection(m, c.w, c.n, c.f);
        EXPECT_FLOAT_EQ(m[0], c.scale) << c.w;
        EXPECT_FLOAT_EQ(m[5], c.scale) << c.w;
        EXPECT_FLOAT_EQ(m[10], c.depth) << c.w;
        EXPECT_FLOAT_EQ(m[14], c.offset) << c.w;
        EXPECT_EQ(m[15], 1.0f);
    }
}

TEST(CameraMathTest, ScalarSinCosMatchesTheLibrariesOverManyTurns)
{
    // 40 radians are a little over six turns each way, so the reduction of large angles is tested
    // along with the approximation.
    for (float angle = -40.0f; angle <= 40.0f; angle += 0.0137f)
    {
        float s = 0.0f, c = 0.0f;
        DirectX::XMScalarSinCos(&s, &c, angle);
        ASSERT_NEAR(s, std::sin(double(angle)), 2e-6) << angle;
        ASSERT_NEAR(c, std::cos(double(angle)), 2e-6) << angle;
    }
    // Both start with the wrong value, so the exact results below show that the outputs were
    // written.
    float s = 1.0f, c = 0.0f;
    DirectX::XMScalarSinCos(&s, &c, 0.0f);
    EXPECT_EQ(s, 0.0f);
    EXPECT_EQ(c, 1.0f);
}

// The same camera position as in the look-to test above, but world +x now lands on +x: the
// camera's view carries the mirror that MatrixLookTo alone does not have.
TEST_F(CameraUpdateTest, CameraViewPutsPointsRightOfTheLineOfSightAtPositiveX)
{
    EXPECT_TRUE(camera.Update(&device));
    ExpectNear(Transform({1, 0, 0}, camera.m_view), {1, 0, 10}, 1e-5f);
    ExpectNear(Transform({0, 0, 1}, camera.m_view), {0, 1, 10}, 1e-5f);
    // The constant block holds the transpose.
    const SceneConstants& sc = device.m_sceneConstants;
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            EXPECT_EQ(sc.view.m[c * 4 + r], camera.m_view[r * 4 + c]);
            EXPECT_EQ(sc.projection.m[c * 4 + r], camera.m_projection[r * 4 + c]);
        }
    }
}

TEST_F(CameraUpdateTest, LightViewLooksFromTheLightTowardsItsTarget)
{
    camera.Update(&device);
    const SceneConstants& sc = device.m_sceneConstants;
    float light[16];
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            // Undoes the transpose, as Transform expects the translation in the last row.
            light[r * 4 + c] = sc.lightView.m[c * 4 + r];
        }
    }
    // The light sits at the view origin and its target straight ahead on +z.
    ExpectNear(Transform({1, -1, -1}, light), {0, 0, 0}, 1e-5f);
    // The light at (1, -1, -1) is the square root of 3, about 1.732, away from the origin it looks
    // at.
    ExpectNear(Transform({0, 0, 0}, light), {0, 0, std::sqrt(3.0f)}, 1e-5f);
    // One unit further along (-1, 1, 1) normalised lies one unit deeper.
    const float k = 1.0f / std::sqrt(3.0f);
    ExpectNear(Transform({-k, k, k}, light), {0, 0, std::sqrt(3.0f) + 1.0f}, 1e-5f);
}

TEST_F(CameraUpdateTest, ConstantsAreWrittenAndCopiedWhole)
{
    // Values set beforehand show who owns which field: the eye position and scroll must survive
    // Update, while the unused fourth light colour must be cleared to zero.
    device.m_sceneConstants.eyePosition = {7, 8, 9, 0};
    device.m_sceneConstants.scroll = {0.25f, 0.5f, 0, 0};
    device.m_sceneConstants.lightColor[3] = {5, 5, 5, 5};
    camera.m_target = {1, 2, 3};
    // Not zero, so that a look height added to the target's z would show as 7 instead of 3.
    camera.m_lookHeight = 4.0f;
    ASSERT_TRUE(camera.Update(&device));
    const SceneConstants& sc = device.m_sceneConstants;
    EXPECT_EQ(sc.lightColor[0].w, 0.8f);
    EXPECT_EQ(sc.lightColor[0].x, 1.0f);
    EXPECT_EQ(sc.lightColor[3].x, 0.0f);
    EXPECT_EQ(sc.lightPosition[0].y, -1.0f);
    EXPECT_EQ(sc.lightPosition[0].w, 0.0f);
    EXPECT_EQ(sc.targetPosition.z, 3.0f); // without the look height
    EXPECT_EQ(sc.frameParams.x, 0.0f);
    // The render size that a device holds before any initialisation.
    EXPECT_EQ(sc.frameParams.y, 1920.0f);
    EXPECT_EQ(sc.frameParams.z, 1080.0f);
    EXPECT_EQ(sc.eyePosition.y, 8.0f); // not touched
    EXPECT_EQ(sc.scroll.y, 0.5f);
    // The second light projection is the one of width 300: 2 / 300.
    EXPECT_FLOAT_EQ(sc.lightProjection[1].m[0], 0.0066666668f);
    // Compares the whole block, so fields that Update leaves alone must reach the mapped memory as
    // well.
    EXPECT_EQ(std::memcmp(mapped.data(), &sc, sizeof sc), 0);
    EXPECT_EQ(mapped[sizeof sc], 0xAB); // bytes past the block are never written
}

// With no look height the viewing direction has length zero here, the case of the zero direction
// test above but reached through Update.
TEST_F(CameraUpdateTest, EyeOnTheTargetLeavesNoNan)
{
    camera.m_eye = {5, 5, 5};
    camera.m_target = {5, 5, 5};
    camera.Update(&device);
    for (float v : camera.m_view)
    {
        EXPECT_FALSE(std::isnan(v));
    }
}

// A direction parallel to up is left out, since the cross product that gives the x axis would then
// be zero.
TEST(CameraMathTest, LookToIsOrthonormalForAnyDirectionOffTheUpAxis)
{
    const Float3 directions[] = {{1, 2, 3}, {-4, 0.5f, -1}, {0, -1, 0.01f}, {3, 0, 0}};
    for (const Float3& d : directions)
    {
        float m[16];
        DirectX::XMMatrixLookToLH(m, {5, -2, 7}, d, {0, 0, 1});
        for (int a = 0; a < 3; ++a)
        {
            for (int b = 0; b < 3; ++b)
            {
                // Columns 0..2 of the rotation rows are the camera's x, y and z axes.
                const float dot = m[a] * m[b] + m[4 + a] * m[4 + b] + m[8 + a] * m[8 + b];
                // An axis with itself must give 1 (unit length) and with another 0 (right angle).
                EXPECT_NEAR(dot, a == b ? 1.0f : 0.0f, 1e-5f) << d.x << " " << a << b;
            }
        }
        // The eye maps to the origin and a point along the direction straight ahead.
        ExpectNear(Transform({5, -2, 7}, m), {0, 0, 0}, 1e-4f);
        // For (1, 2, 3) this is the square root of 14, about 3.742, and the point must lie exactly
        // that deep with no sideways offset.
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        ExpectNear(Transform({5 + d.x, -2 + d.y, 7 + d.z}, m), {0, 0, length}, 1e-4f);
    }
}
