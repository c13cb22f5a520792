// The rectangle the far terrain is kept to: every pixel outside it must see a drawn tile. Checked against
// lines of sight found independently (the inverse of view x projection) over flat tiles.
#include "field/GroundCover.h"
#include "modeldata/Matrix.h"
#include "render/CCamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
constexpr float kTileWidth = 2000.0f / 13.0f;
constexpr float kGround = 15.0f;
// The camera's view is the look-to matrix times this mirror of x.
const float kMirror[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

struct Camera
{
    float view[16];
    float projection[16];
    Float3 eye;
};

Camera Look(Float3 eye, Float3 target)
{
    Camera c;
    c.eye = eye;
    float look[16];
    MatrixLookTo(look, eye, Float3{target.x - eye.x, target.y - eye.y, target.z - eye.z}, Float3{0, 0, 1});
    MatrixMultiply(c.view, look, kMirror);
    PerspectiveProjection(c.projection, 45.0f, 16.0f / 9.0f);
    return c;
}

// Flat tiles at kGround on the columns [firstX, lastX) and rows [firstY, lastY) of the tile grid, less the
// holes.
std::vector<GroundTile> Tiles(int firstX, int lastX, int firstY, int lastY,
                              std::vector<std::pair<int, int>> holes = {})
{
    std::vector<GroundTile> tiles;
    for (int i = firstX; i < lastX; ++i)
    {
        for (int j = firstY; j < lastY; ++j)
        {
            bool hole = false;
            for (auto h : holes)
            {
                hole = hole || (h.first == i && h.second == j);
            }
            if (!hole)
            {
                tiles.push_back({i * kTileWidth, j * kTileWidth, (i + 1) * kTileWidth, (j + 1) * kTileWidth,
                                 kGround, kGround});
            }
        }
    }
    return tiles;
}

bool InsideTiles(const std::vector<GroundTile>& tiles, float x, float y)
{
    for (const GroundTile& t : tiles)
    {
        if (x >= t.minX && x <= t.maxX && y >= t.minY && y <= t.maxY)
        {
            return true;
        }
    }
    return false;
}

// Counts the sampled pixels whose line of sight meets no tile, and those of them outside the rectangle.
struct Check
{
    int uncovered = 0;
    int missed = 0;
};
Check Sample(const Camera& c, const std::vector<GroundTile>& tiles, const PixelRect& r)
{
    float viewProjection[16];
    float inverse[16];
    float determinant = 0.0f;
    MatrixMultiply(viewProjection, c.view, c.projection);
    MatrixInverse(inverse, &determinant, viewProjection);
    Check check;
    for (int py = 0; py < kHeight; py += 7)
    {
        for (int px = 0; px < kWidth; px += 7)
        {
            const float ndc[2] = {(px + 0.5f) / kWidth * 2 - 1, 1 - (py + 0.5f) / kHeight * 2};
            // Two points of the line of sight: on the near plane and farther out.
            float world[2][3];
            for (int k = 0; k < 2; ++k)
            {
                const float clip[4] = {ndc[0], ndc[1], k == 0 ? 0.0f : 0.5f, 1.0f};
                float out[4] = {};
                for (int col = 0; col < 4; ++col)
                {
                    for (int row = 0; row < 4; ++row)
                    {
                        out[col] += clip[row] * inverse[row * 4 + col];
                    }
                }
                for (int a = 0; a < 3; ++a)
                {
                    world[k][a] = out[a] / out[3];
                }
            }
            const float dz = world[1][2] - world[0][2];
            bool seesTile = false;
            if (dz < 0.0f)
            {
                const float t = (kGround - world[0][2]) / dz;
                seesTile = t > 0.0f && InsideTiles(tiles, world[0][0] + t * (world[1][0] - world[0][0]),
                                                   world[0][1] + t * (world[1][1] - world[0][1]));
            }
            if (!seesTile)
            {
                ++check.uncovered;
                const bool inside = px >= r.left && px < r.right && py >= r.top && py < r.bottom;
                check.missed += inside ? 0 : 1;
            }
        }
    }
    return check;
}

PixelRect Uncovered(const Camera& c, const std::vector<GroundTile>& tiles)
{
    return UncoveredPixels(c.view, c.projection, c.eye, kWidth, kHeight, tiles.data(), int32_t(tiles.size()));
}
} // namespace

TEST(GroundCoverTest, PixelsOutsideTheRectangleSeeATile)
{
    struct Case
    {
        const char* what;
        Camera camera;
        std::vector<GroundTile> tiles;
        bool expectEmpty;
    };
    const float h = kGround;
    const Case cases[] = {
        // The standing follow: 35 behind and 28 above, looking down at the character.
        {"standing, well inside", Look({-35, 0, h + 28}, {0, 0, h + 5}), Tiles(-2, 3, -2, 3), true},
        {"standing at the far edge", Look({-35, 0, h + 28}, {0, 0, h + 5}), Tiles(-3, 0, -2, 3), false},
        // The walking follow: low behind the character, looking towards the horizon.
        {"walking", Look({-15, 0, h + 8}, {0, 0, h + 5}), Tiles(-2, 3, -2, 3), false},
        {"standing over a hole", Look({-35, 0, h + 28}, {0, 0, h + 5}), Tiles(-2, 3, -2, 3, {{0, 0}}), false},
        {"looking along a diagonal", Look({-30, -30, h + 28}, {0, 0, h + 5}), Tiles(-1, 1, -1, 1), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const PixelRect r = Uncovered(c.camera, c.tiles);
        const Check check = Sample(c.camera, c.tiles, r);
        EXPECT_EQ(check.missed, 0) << check.uncovered << " uncovered samples";
        EXPECT_EQ(r.Empty(), c.expectEmpty) << r.left << " " << r.top << " " << r.right << " " << r.bottom;
        if (!r.Empty())
        {
            // The tiles leave some of the image to the far terrain, and cover some of the rest.
            EXPECT_GT(check.uncovered, 0);
            EXPECT_LT(int64_t(r.right - r.left) * (r.bottom - r.top), int64_t(kWidth) * kHeight);
        }
    }
}

TEST(GroundCoverTest, WalkingViewKeepsTheSkyAndLeavesOutTheNearGround)
{
    const Camera c = Look({-15, 0, kGround + 8}, {0, 0, kGround + 5});
    const PixelRect r = Uncovered(c, Tiles(-2, 3, -2, 3));
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, kWidth);
    EXPECT_EQ(r.top, 0);
    EXPECT_LT(r.bottom, kHeight);
}

TEST(GroundCoverTest, WholeImageWhenNothingCanBeShown)
{
    const Camera above = Look({-35, 0, kGround + 28}, {0, 0, kGround + 5});
    const Camera among = Look({-35, 0, kGround + 0.5f}, {0, 0, kGround});
    struct Case
    {
        const char* what;
        const Camera& camera;
        std::vector<GroundTile> tiles;
    };
    const Case cases[] = {
        {"no tiles", above, {}},
        {"eye among the tiles", among, Tiles(-2, 3, -2, 3)},
        {"a tile without area", above, {{0, 0, 0, 10, kGround, kGround}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const PixelRect r = Uncovered(c.camera, c.tiles);
        EXPECT_EQ(r.left, 0);
        EXPECT_EQ(r.top, 0);
        EXPECT_EQ(r.right, kWidth);
        EXPECT_EQ(r.bottom, kHeight);
    }
}
