#include "field/StreamingMath.h"

#include "modeldata/LineReader.h"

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
} // namespace

int32_t TruncToInt32(float value)
{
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
    column = TruncToInt32(float(columns + 1) * 0.5f * (x / kFieldHalfWidth) + float(columns) * 0.5f);
    row = rows - TruncToInt32(float(rows + 1) * 0.5f * (y / kFieldHalfWidth) + float(rows) * 0.5f) + 1;
}

void TileUnloadCentre(float x, float y, int32_t columns, int32_t rows, int32_t& column, int32_t& row)
{
    column = TruncToInt32((x / kFieldHalfWidth) * (float(columns) * 0.5f) + float(columns) * 0.5f);
    row = rows - TruncToInt32((y / kFieldHalfWidth) * (float(rows) * 0.5f) + float(rows) * 0.5f) + 1;
}

StreamingWindow WindowAround(int32_t column, int32_t row, int32_t radius)
{
    // In 64 bits: a centre at the end of the range does not wrap.
    auto clamp = [](int64_t v) { return int32_t(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v); };
    return {clamp(int64_t(column) - radius + 1), clamp(int64_t(column) + radius + 1),
            clamp(int64_t(row) - radius - 1), clamp(int64_t(row) + radius - 1)};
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
    return t >= 0 ? t : t - (t > INT32_MIN ? 1 : 0);
}

void GridFilePath(int32_t cellX, int32_t cellY, wchar_t (&path)[kTextLength])
{
    char text[96];
    snprintf(text, sizeof text, "./gridfile/lod0/%s%lld%s%lld.", cellX >= 0 ? "p" : "m",
             std::llabs(int64_t(cellX)), cellY >= 0 ? "p" : "m", std::llabs(int64_t(cellY)));
    ToWide(text, path);
    wcscat(path, L"gmf");
}
