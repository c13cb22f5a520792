// The two triangle tests with their exact comparisons: strict inside tests (edges and corners are
// outside), the plane through the centroid, and the unnormalised normals they accept.

#include "field/CollisionQueries.h"

#include <gtest/gtest.h>

namespace
{
// The right triangle (0, 0, 0), (4, 0, 0), (0, 4, 0) in the plane z = 0, and one whose corners stand at
// heights 0, 3 and 6, so that its centroid is at height 3.
const float kFlat[3][4] = {{0, 0, 0, 0}, {4, 0, 0, 0}, {0, 4, 0, 0}};
const float kSloped[3][4] = {{0, 0, 0, 0}, {4, 0, 3, 0}, {0, 4, 6, 0}};
const float kUp[4] = {0, 0, 1, 0};
const float kUpLong[4] = {0, 0, 2, 0};
const float kZero[4] = {0, 0, 0, 0};
constexpr float kUnwritten = -12345.0f;

struct SphereCase
{
    const char* name;
    const float (*triangle)[4];
    float sphere[4];
    const float* normal;
    bool hit;
    float distance;
};

struct MovingCase
{
    const char* name;
    const float (*triangle)[4];
    float a[4]; // radius in w
    float b[4];
    const float* normal;
    bool hit;
    float crossing[3]; // only for hits
};
} // namespace

TEST(IntersectSphereTriangleTest, DistanceFromTheCentroidPlaneAndStrictInside)
{
    const SphereCase cases[] = {
        {"inside, above", kFlat, {1, 1, 0.5f, 1}, kUp, true, 0.5f},
        {"inside, below (distance is absolute)", kFlat, {1, 1, -0.5f, 1}, kUp, true, 0.5f},
        {"distance equal to the radius", kFlat, {1, 1, 1, 1}, kUp, false, 1.0f},
        {"longer normal gives the same distance", kFlat, {1, 1, 0.5f, 1}, kUpLong, true, 0.5f},
        {"on the hypotenuse", kFlat, {2, 2, 0.1f, 1}, kUp, false, 0.1f},
        {"on a corner", kFlat, {0, 0, 0.1f, 1}, kUp, false, 0.1f},
        {"outside", kFlat, {5, 5, 0.1f, 1}, kUp, false, 0.1f},
        {"plane through the centroid, not a corner", kSloped, {1, 1, 3.25f, 1}, kUp, true, 0.25f},
        {"zero normal has no plane", kFlat, {1, 1, 0.5f, 1}, kZero, false, 0.0f},
    };
    for (const SphereCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        float d = kUnwritten;
        EXPECT_EQ(
            IntersectSphereTriangle(c.sphere, c.triangle[0], c.triangle[1], c.triangle[2], c.normal, &d),
            c.hit);
        EXPECT_FLOAT_EQ(d, c.distance);
    }
}

TEST(IntersectMovingSphereTriangleTest, CrossingPointsAndMisses)
{
    const MovingCase cases[] = {
        {"vertical segment through the inside", kFlat, {1, 1, 10, 0}, {1, 1, -10, 0}, kUp, true, {1, 1, 0}},
        {"segment ending above the plane", kFlat, {1, 1, 10, 0}, {1, 1, 5, 0}, kUp, false, {}},
        // Both ends above, but the nearer lies within the radius: the "crossing" is the point that divides
        // the segment in the ratio of the two distances.
        {"sphere near the plane",
         kFlat,
         {1, 1, 10, 6},
         {1, 1, 5, 0},
         kUp,
         true,
         {1, 1, 10 - 5 * (10.0f / 15.0f)}},
        {"through the hypotenuse", kFlat, {2, 2, 1, 0}, {2, 2, -1, 0}, kUp, false, {}},
        {"through a corner", kFlat, {4, 0, 1, 0}, {4, 0, -1, 0}, kUp, false, {}},
        {"beside the triangle", kFlat, {5, 5, 1, 0}, {5, 5, -1, 0}, kUp, false, {}},
        {"zero normal", kFlat, {1, 1, 1, 0}, {1, 1, -1, 0}, kZero, false, {}},
        {"segment in the plane crosses at its start",
         kFlat,
         {1, 1, 0, 0},
         {2, 1, 0, 0},
         kUp,
         true,
         {1, 1, 0}},
        {"sloped: the height found is the centroid's",
         kSloped,
         {0.5f, 0.5f, 1000, 0},
         {0.5f, 0.5f, -1000, 0},
         kUp,
         true,
         {0.5f, 0.5f, 3}},
        {"sloped, elsewhere inside",
         kSloped,
         {2.5f, 1, 1000, 0},
         {2.5f, 1, -1000, 0},
         kUp,
         true,
         {2.5f, 1, 3}},
    };
    for (const MovingCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        float crossing[4] = {kUnwritten, kUnwritten, kUnwritten, kUnwritten};
        ASSERT_EQ(IntersectMovingSphereTriangle(c.a, c.b, c.triangle[0], c.triangle[1], c.triangle[2],
                                                c.normal, crossing),
                  c.hit);
        if (c.hit)
        {
            EXPECT_NEAR(crossing[0], c.crossing[0], 1e-4f);
            EXPECT_NEAR(crossing[1], c.crossing[1], 1e-4f);
            EXPECT_NEAR(crossing[2], c.crossing[2], 1e-4f);
            EXPECT_EQ(crossing[3], 0.0f);
        }
        else
        {
            for (float v : crossing)
            {
                EXPECT_EQ(v, kUnwritten);
            }
        }
    }
}

TEST(IntersectMovingSphereTriangleTest, TriangleStartingAboveTheSegmentIsNeverHit)
{
    // V0 above the top end: both ends lie on one side of the plane through V0, and both are far from the
    // centroid's plane.
    const float high[3][4] = {{0, 0, 1500, 0}, {4, 0, 0, 0}, {0, 4, 0, 0}};
    const float a[4] = {1, 1, 1000, 0};
    const float b[4] = {1, 1, -1000, 0};
    float crossing[4];
    EXPECT_FALSE(IntersectMovingSphereTriangle(a, b, high[0], high[1], high[2], kUp, crossing));
}

TEST(WallNormalTest, ComparedInDoublePrecision)
{
    const struct
    {
        float z;
        bool wall;
    } cases[] = {{0.8499f, true}, {0.85f, false}, {0.0f, true}, {-1.0f, true}, {1.0f, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.z);
        EXPECT_EQ(IsWallNormal(c.z), c.wall);
    }
}
