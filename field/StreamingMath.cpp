/*
 * Turns a player position into clipped ranges of tiles or grid cells, and tile or cell indices
 * into names and paths. A position becomes a centre, the centre a window, and the window is cut to
 * the valid range. Float results are truncated with saturation and the integer steps that could
 * overflow run in 64 bits, so extreme coordinates stay defined. The functions share no state.
 */
#include "field/StreamingMath.h"

#include "modeldata/LineReader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace
{
constexpr float kFieldHalfWidth = 2000.0f;
constexpr float kGridCellWidth = 50.0f;

void ToWide(const char* text, wchar_t (&out)[kTextLength])
{
    MultibyteToWide(text, text + strlen(text), out, kTextLength);
}

int32_t Saturate(int64_t v)
{
    return int32_t(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}

// rows - trunc(v) + 1 without overflow when trunc(v) is at the end of the range.
int32_t RowFromTop(int32_t rows, float v)
{
    // Rows count down as y grows: with 10 rows, a truncated value of 7 gives row 10 - 7 + 1 = 4.
    return Saturate(int64_t(rows) - TruncToInt32(v) + 1);
}

StreamingWindow Clip(StreamingWindow w, int32_t firstColumn, int32_t lastColumn, int32_t firstRow,
                     int32_t lastRow)
{
    w.firstColumn = std::max(w.firstColumn, firstColumn);
    w.lastColumn = std::min(w.lastColumn, lastColumn);
    w.firstRow = std::max(w.firstRow, firstRow);
    w.lastRow = std::min(w.lastRow, lastRow);
    // Every empty result becomes the same window: columns 9..13 cut to 1..5 leave 9..5, which is
    // returned as kNoWindow.
    return IsEmptyWindow(w) ? kNoWindow : w;
}
} // namespace

int32_t TruncToInt32(float value)
{
    // Written as a negated comparison so that NaN, which fails every ordered comparison, lands
    // here and never reaches the cast, which is undefined for it.
    if (!(value > -2147483648.0f))
    {
        return INT32_MIN;
    }
    if (!(value < 2147483648.0f))
    {
        return INT32_MAX;
    }
    return int32_t(value);
}

void TileLoadCentre(float x, float y, int32_t columns, int32_t rows, int32_t& column, int32_t& row)
{
    // With 10 columns and x = 1900 this gives 5.5 * 0.95 + 5 = 10.225, column 10, where the unload
    // formula gives 5 * 0.95 + 5 = 9.75, column 9.
    column = TruncToInt32(float(columns + 1) * 0.5f * (x / kFieldHalfWidth) + float(columns) * 0.5f);
    row = RowFromTop(rows, float(rows + 1) * 0.5f * (y / kFieldHalfWidth) + float(rows) * 0.5f);
}

void TileUnloadCentre(float x, float y, int32_t columns, int32_t rows, int32_t& column, int32_t& row)
{
    column = TruncToInt32((x / kFieldHalfWidth) * (float(columns) * 0.5f) + float(columns) * 0.5f);
    row = RowFromTop(rows, (y / kFieldHalfWidth) * (float(rows) * 0.5f) + float(rows) * 0.5f);
}

StreamingWindow WindowAround(int32_t column, int32_t row, int32_t radius)
{
    // In 64 bits: a centre at the end of the range does not wrap.
    return {Saturate(int64_t(column) - radius + 1), Saturate(int64_t(column) + radius + 1),
            Saturate(int64_t(row) - radius - 1), Saturate(int64_t(row) + radius - 1)};
}

bool IsEmptyWindow(const StreamingWindow& window)
{
    return window.firstColumn > window.lastColumn || window.firstRow > window.lastRow;
}

StreamingWindow TileWindow(float x, float y, int32_t columns, int32_t rows, int32_t radius, bool load)
{
    if (!std::isfinite(x) || !std::isfinite(y))
    {
        return kNoWindow;
    }
    int32_t column = 0;
    int32_t row = 0;
    if (load)
    {
        TileLoadCentre(x, y, columns, rows, column, row);
    }
    else
    {
        TileUnloadCentre(x, y, columns, rows, column, row);
    }
    return Clip(WindowAround(column, row, radius), 1, columns, 1, rows);
}

StreamingWindow GridWindow(float x, float y, int32_t radius)
{
    if (!std::isfinite(x) || !std::isfinite(y))
    {
        return kNoWindow;
    }
    return Clip(WindowAround(GridCell(x), GridCell(y), radius), -kGridCellLimit, kGridCellLimit,
                -kGridCellLimit, kGridCellLimit);
}

void TileName(int32_t row, int32_t column, wchar_t (&name)[kTextLength])
{
    char text[64];
    snprintf(text, sizeof text, "Field%d-%d", row, column);
    ToWide(text, name);
}

void TilePath(int32_t row, int32_t column, wchar_t (&path)[kTextLength])
{
    char text[96];
    snprintf(text, sizeof text, "./model/main_field/field/%d-%d.mdl", row, column);
    ToWide(text, path);
}

int32_t GridCell(float v)
{
    const int32_t t = TruncToInt32(v / kGridCellWidth);
    // A coordinate of 60 gives 1, -10 gives 0, and -60 truncates to -1 and gives -2. INT32_MIN is
    // left alone, since one less would overflow.
    return t >= 0 ? t : t - (t > INT32_MIN ? 1 : 0);
}

void GridFilePath(int32_t cellX, int32_t cellY, wchar_t (&path)[kTextLength])
{
    char text[96];
    // Cells -2 and 1 give ./gridfile/lod0/m2p1.gmf. Widening to 64 bits first gives even INT32_MIN
    // an absolute value that fits.
    snprintf(text, sizeof text, "./gridfile/lod0/%s%lld%s%lld.", cellX >= 0 ? "p" : "m",
             std::llabs(int64_t(cellX)), cellY >= 0 ? "p" : "m", std::llabs(int64_t(cellY)));
    ToWide(text, path);
    wcscat(path, L"gmf");
}
