#include "field/GroundCover.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace
{
// Square pixel blocks tested at once; a block counts as covered only when all of it is.
constexpr int32_t kBlock = 16;
// Slack, in world units, for the GPU's rounding of the same transforms.
constexpr float kSlack = 0.05f;
// Lines of sight must meet the ground between the near and far planes (1 and 3000) with room to spare.
constexpr float kNearestDepth = 1.5f;
constexpr float kFarthestDepth = 2900.0f;
// A union of more cells than this is not worth the test.
constexpr int32_t kMaxCells = 128;

// The tiles' union as a grid of cells, each covered when it lies wholly inside one tile.
class CCoverGrid
{
public:
    bool Build(const GroundTile* tiles, int32_t count)
    {
        m_cellX = m_cellY = 0.0f;
        float maxX = 0.0f, maxY = 0.0f;
        for (int32_t i = 0; i < count; ++i)
        {
            const GroundTile& t = tiles[i];
            const float w = t.maxX - t.minX;
            const float h = t.maxY - t.minY;
            if (!(w > 0.0f) || !(h > 0.0f))
            {
                return false;
            }
            m_cellX = i == 0 ? w : std::min(m_cellX, w);
            m_cellY = i == 0 ? h : std::min(m_cellY, h);
            m_originX = i == 0 ? t.minX : std::min(m_originX, t.minX);
            m_originY = i == 0 ? t.minY : std::min(m_originY, t.minY);
            maxX = i == 0 ? t.maxX : std::max(maxX, t.maxX);
            maxY = i == 0 ? t.maxY : std::max(maxY, t.maxY);
        }
        m_columns = int32_t(std::ceil((maxX - m_originX) / m_cellX - 1e-3f));
        m_rows = int32_t(std::ceil((maxY - m_originY) / m_cellY - 1e-3f));
        if (count == 0 || m_columns < 1 || m_rows < 1 || m_columns > kMaxCells || m_rows > kMaxCells)
        {
            return false;
        }
        m_covered.assign(size_t(m_columns) * m_rows, 0);
        const float tolX = m_cellX * 1e-4f;
        const float tolY = m_cellY * 1e-4f;
        for (int32_t j = 0; j < m_rows; ++j)
        {
            for (int32_t i = 0; i < m_columns; ++i)
            {
                const float x0 = m_originX + i * m_cellX, x1 = x0 + m_cellX;
                const float y0 = m_originY + j * m_cellY, y1 = y0 + m_cellY;
                for (int32_t k = 0; k < count; ++k)
                {
                    const GroundTile& t = tiles[k];
                    if (t.minX <= x0 + tolX && t.maxX >= x1 - tolX && t.minY <= y0 + tolY &&
                        t.maxY >= y1 - tolY)
                    {
                        m_covered[size_t(j) * m_columns + i] = 1;
                        break;
                    }
                }
            }
        }
        return true;
    }

    // Whether the rectangle lies inside covered cells.
    bool Covers(float x0, float y0, float x1, float y1) const
    {
        const float fx0 = (x0 - m_originX) / m_cellX, fx1 = (x1 - m_originX) / m_cellX;
        const float fy0 = (y0 - m_originY) / m_cellY, fy1 = (y1 - m_originY) / m_cellY;
        if (!(fx0 >= 0.0f) || !(fy0 >= 0.0f) || !(fx1 < float(m_columns)) || !(fy1 < float(m_rows)))
        {
            return false;
        }
        for (int32_t j = int32_t(fy0); j <= int32_t(fy1); ++j)
        {
            for (int32_t i = int32_t(fx0); i <= int32_t(fx1); ++i)
            {
                if (!m_covered[size_t(j) * m_columns + i])
                {
                    return false;
                }
            }
        }
        return true;
    }

private:
    float m_originX = 0.0f, m_originY = 0.0f, m_cellX = 0.0f, m_cellY = 0.0f;
    int32_t m_columns = 0, m_rows = 0;
    std::vector<uint8_t> m_covered;
};

struct Ray
{
    float x, y, z;
};

// The world direction through image point (px, py) whose view-space depth component is 1.
Ray RayThrough(const float* view, const float* projection, float px, float py, int32_t width, int32_t height)
{
    const float ndcX = px / float(width) * 2.0f - 1.0f;
    const float ndcY = 1.0f - py / float(height) * 2.0f;
    const float a = ndcX / projection[0];
    const float b = ndcY / projection[5];
    // The view's rotation is orthonormal: view axis k in world space is column k of its upper 3 x 3.
    return {a * view[0] + b * view[1] + view[2], a * view[4] + b * view[5] + view[6],
            a * view[8] + b * view[9] + view[10]};
}
} // namespace

PixelRect UncoveredPixels(const float* view, const float* projection, Float3 eye, int32_t width,
                          int32_t height, const GroundTile* tiles, int32_t tileCount)
{
    const PixelRect whole = {0, 0, width, height};
    CCoverGrid grid;
    if (tileCount <= 0 || !grid.Build(tiles, tileCount) || projection[0] == 0.0f || projection[5] == 0.0f)
    {
        return whole;
    }
    float low = tiles[0].minZ, high = tiles[0].maxZ;
    for (int32_t i = 1; i < tileCount; ++i)
    {
        low = std::min(low, tiles[i].minZ);
        high = std::max(high, tiles[i].maxZ);
    }
    low -= kSlack;
    high += kSlack;
    if (!(eye.z > high + kNearestDepth))
    {
        return whole;
    }

    PixelRect uncovered = {width, height, 0, 0};
    for (int32_t top = 0; top < height; top += kBlock)
    {
        for (int32_t left = 0; left < width; left += kBlock)
        {
            // The block's corners, one pixel wider all round; the lines of sight through them bound
            // those through every pixel of the block.
            const float x0 = float(left - 1), x1 = float(std::min(left + kBlock, width) + 1);
            const float y0 = float(top - 1), y1 = float(std::min(top + kBlock, height) + 1);
            const float corners[4][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
            float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
            bool covered = true;
            for (int c = 0; c < 4 && covered; ++c)
            {
                const Ray d = RayThrough(view, projection, corners[c][0], corners[c][1], width, height);
                if (!(d.z < 0.0f))
                {
                    covered = false;
                    break;
                }
                // Depths at which the line of sight passes the highest and the lowest surface.
                const float tHigh = (high - eye.z) / d.z;
                const float tLow = (low - eye.z) / d.z;
                if (!(tHigh >= kNearestDepth) || !(tLow <= kFarthestDepth))
                {
                    covered = false;
                    break;
                }
                for (float t : {tHigh, tLow})
                {
                    const float x = eye.x + t * d.x;
                    const float y = eye.y + t * d.y;
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                    minY = std::min(minY, y);
                    maxY = std::max(maxY, y);
                }
            }
            covered = covered && grid.Covers(minX - kSlack, minY - kSlack, maxX + kSlack, maxY + kSlack);
            if (!covered)
            {
                uncovered.left = std::min(uncovered.left, left);
                uncovered.top = std::min(uncovered.top, top);
                uncovered.right = std::max(uncovered.right, std::min(left + kBlock, width));
                uncovered.bottom = std::max(uncovered.bottom, std::min(top + kBlock, height));
            }
        }
    }
    return uncovered;
}
