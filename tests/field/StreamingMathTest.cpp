// The streaming arithmetic: tile window centres with their two scales, the off-centre windows, tile and
// grid-file names, and grid cells with truncation toward zero.

#include "field/StreamingMath.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

namespace
{
const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

void ExpectWindow(const StreamingWindow& got, const StreamingWindow& expected)
{
    if (IsEmptyWindow(expected))
    {
        EXPECT_TRUE(IsEmptyWindow(got))
            << got.firstColumn << ".." << got.lastColumn << " x " << got.firstRow << ".." << got.lastRow;
        return;
    }
    EXPECT_EQ(got.firstColumn, expected.firstColumn);
    EXPECT_EQ(got.lastColumn, expected.lastColumn);
    EXPECT_EQ(got.firstRow, expected.firstRow);
    EXPECT_EQ(got.lastRow, expected.lastRow);
}
} // namespace

TEST(StreamingMathTest, TileLoadCentres)
{
    const struct
    {
        float x, y;
        int32_t column, row;
    } cases[] = {
        {0, 0, 13, 14},        {2000, 2000, 26, 1},
        {-2100, 0, -1, 14}, // trunc(-1.175) is -1: toward zero, not down
        {-2000, -2000, 0, 27}, {10000, 0, 80, 14},
        {100, -100, 13, 15}, // 13.675 and 26 - trunc(12.325) + 1
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        int32_t column = 0;
        int32_t row = 0;
        TileLoadCentre(c.x, c.y, 26, 26, column, row);
        EXPECT_EQ(column, c.column);
        EXPECT_EQ(row, c.row);
    }
}

TEST(StreamingMathTest, TileUnloadCentreScalesByHalfTheCount)
{
    const struct
    {
        float x, y;
        int32_t column, row;
    } cases[] = {{0, 0, 13, 14}, {2000, 2000, 26, 1}, {1000, 0, 19, 14}, {-1000, 1000, 6, 8}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        int32_t column = 0;
        int32_t row = 0;
        TileUnloadCentre(c.x, c.y, 26, 26, column, row);
        EXPECT_EQ(column, c.column);
        EXPECT_EQ(row, c.row);
    }
    // Within the field the two centres differ by one tile at the most.
    for (float x = -2000; x <= 2000; x += 37)
    {
        int32_t loadColumn, loadRow, keepColumn, keepRow;
        TileLoadCentre(x, -x, 26, 26, loadColumn, loadRow);
        TileUnloadCentre(x, -x, 26, 26, keepColumn, keepRow);
        EXPECT_LE(std::abs(loadColumn - keepColumn), 1) << x;
        EXPECT_LE(std::abs(loadRow - keepRow), 1) << x;
    }
}

TEST(StreamingMathTest, WindowsAreOffCentre)
{
    const struct
    {
        int32_t column, row, radius;
        StreamingWindow window;
    } cases[] = {
        {13, 14, 2, {12, 16, 11, 15}}, // load window at the start: Field11-12 to Field15-16
        {13, 14, 4, {10, 18, 9, 17}},  // keep window at the start
        {0, 0, 10, {-9, 11, -11, 9}},  // grid load window around cell (0, 0)
        {0, 0, 15, {-14, 16, -16, 14}}, {26, 1, 2, {25, 29, -2, 2}},
    };
    for (const auto& c : cases)
    {
        const StreamingWindow w = WindowAround(c.column, c.row, c.radius);
        EXPECT_EQ(w.firstColumn, c.window.firstColumn);
        EXPECT_EQ(w.lastColumn, c.window.lastColumn);
        EXPECT_EQ(w.firstRow, c.window.firstRow);
        EXPECT_EQ(w.lastRow, c.window.lastRow);
    }
}

TEST(StreamingMathTest, TileNamesAndPathsPutTheRowFirst)
{
    wchar_t name[kTextLength];
    wchar_t path[kTextLength];
    TileName(14, 13, name);
    TilePath(14, 13, path);
    EXPECT_STREQ(name, L"Field14-13");
    EXPECT_STREQ(path, L"./model/main_field/field/14-13.mdl");
    TileName(1, 26, name);
    EXPECT_STREQ(name, L"Field1-26");
}

TEST(StreamingMathTest, GridCellsTruncateTowardZeroAndSkipMinusOne)
{
    const struct
    {
        float v;
        int32_t cell;
    } cases[] = {
        {0, 0},    {49.9f, 0},  {-49, 0},           {-49.99f, 0},
        {50, 1},   {120, 2},    {-50, -2},          {-100, -3},
        {-99, -2}, {149.9f, 2}, {1e30f, INT32_MAX}, {-1e30f, INT32_MIN},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(GridCell(c.v), c.cell);
    }
}

TEST(StreamingMathTest, GridFilePathsBySignLetters)
{
    const struct
    {
        int32_t x, y;
        const wchar_t* path;
    } cases[] = {
        {3, -12, L"./gridfile/lod0/p3m12.gmf"},
        {0, 0, L"./gridfile/lod0/p0p0.gmf"},
        {-1, 0, L"./gridfile/lod0/m1p0.gmf"},
        {-2, 9, L"./gridfile/lod0/m2p9.gmf"},
        {INT32_MIN, INT32_MAX, L"./gridfile/lod0/m2147483648p2147483647.gmf"},
    };
    for (const auto& c : cases)
    {
        wchar_t path[kTextLength];
        GridFilePath(c.x, c.y, path);
        EXPECT_STREQ(path, c.path);
    }
}

TEST(StreamingMathTest, TileWindowsAreClippedToTheFieldAndEmptyForAPositionThatIsNotFinite)
{
    const struct
    {
        float x, y;
        StreamingWindow load, keep;
    } cases[] = {
        {0, 0, {12, 16, 11, 15}, {10, 18, 9, 17}},
        {2000, 2000, {25, 26, 1, 2}, {23, 26, 1, 4}},
        {-2100, 0, {1, 2, 11, 15}, {1, 5, 9, 17}},
        {10000, 0, kNoWindow, kNoWindow}, // far outside: no tile of either window is valid
        {kInf, 0, kNoWindow, kNoWindow},
        {0, -kInf, kNoWindow, kNoWindow},
        {kNaN, 0, kNoWindow, kNoWindow},
        {0, kNaN, kNoWindow, kNoWindow},
        {1e11f, 1e11f, kNoWindow, kNoWindow},
        {-1e11f, 3e38f, kNoWindow, kNoWindow},
        {FLT_MAX, -FLT_MAX, kNoWindow, kNoWindow},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        ExpectWindow(TileWindow(c.x, c.y, 26, 26, 2, true), c.load);
        ExpectWindow(TileWindow(c.x, c.y, 26, 26, 4, false), c.keep);
    }
}

TEST(StreamingMathTest, GridWindowsStayWithinTheCellRangeAndAreEmptyForAPositionThatIsNotFinite)
{
    const float edge = float(kGridCellLimit) * 50.0f; // exactly the last cell of the range
    const struct
    {
        float x, y;
        int32_t radius;
        StreamingWindow window;
    } cases[] = {
        {0, 0, 10, {-9, 11, -11, 9}},
        {0, 0, 15, {-14, 16, -16, 14}},
        {-49, 120, 10, {-9, 11, -9, 11}},
        {edge, 0, 10, {kGridCellLimit - 9, kGridCellLimit, -11, 9}},
        {0, -edge, 15, {-14, 16, -kGridCellLimit, -kGridCellLimit + 13}}, // cell -2^30 - 1: the range ends
        {1e11f, 0, 10, kNoWindow},
        {-1e11f, 0, 15, kNoWindow},
        {3e38f, -3e38f, 10, kNoWindow},
        {kInf, 0, 10, kNoWindow},
        {-kInf, 0, 15, kNoWindow},
        {0, kNaN, 10, kNoWindow},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " radius " << c.radius);
        ExpectWindow(GridWindow(c.x, c.y, c.radius), c.window);
    }
}

TEST(StreamingMathTest, EveryLoopOverAStreamingWindowIsShort)
{
    // The walks run i <= last with 32-bit counters: a last column or row at the end of the range would
    // never end them.
    const float positions[] = {0,      1999,  -2001,   1e9f,     -1e9f, 4e10f, -4e10f, 1e11f,
                               -1e11f, 1e20f, FLT_MAX, -FLT_MAX, kInf,  -kInf, kNaN};
    for (float x : positions)
    {
        for (float y : positions)
        {
            for (int32_t radius : {2, 4, 10, 15})
            {
                SCOPED_TRACE(testing::Message() << x << ", " << y << " radius " << radius);
                const int64_t side = 2 * radius + 1;
                for (const StreamingWindow& w :
                     {TileWindow(x, y, 26, 26, radius, true), TileWindow(x, y, 26, 26, radius, false),
                      GridWindow(x, y, radius)})
                {
                    if (IsEmptyWindow(w))
                    {
                        continue;
                    }
                    EXPECT_LT(w.lastColumn, INT32_MAX);
                    EXPECT_LT(w.lastRow, INT32_MAX);
                    EXPECT_LE(int64_t(w.lastColumn) - w.firstColumn + 1, side);
                    EXPECT_LE(int64_t(w.lastRow) - w.firstRow + 1, side);
                }
            }
        }
    }
}
