// The streaming arithmetic: tile window centres with their two scales, the off-centre windows, tile and
// grid-file names, and grid cells with truncation toward zero.

#include "field/StreamingMath.h"

#include <gtest/gtest.h>

#include <string>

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
