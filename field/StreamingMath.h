// The arithmetic of the streaming: which terrain tiles and grid cells lie around the player, and the
// names and paths the scene gives them. All of it single-precision, with truncation toward zero.
#pragma once

#include "modeldata/ModelRecords.h"

#include <cstdint>

// Truncation toward zero into 32 bits; values beyond the range (or not a number) stop at its ends.
int32_t TruncToInt32(float value);

// Column and row of the centre of the load window (scaled by (count + 1) / 2 per 2000 units) and of the
// keep window of the unload pass (count / 2 per 2000 units).
void TileLoadCentre(float x, float y, int32_t columns, int32_t rows, int32_t& column, int32_t& row);
void TileUnloadCentre(float x, float y, int32_t columns, int32_t rows, int32_t& column, int32_t& row);

// A window of radius r around a centre spans columns centre - r + 1 .. centre + r + 1 and rows
// centre - r - 1 .. centre + r - 1 (the same shape serves the grid cells, x for columns, y for rows).
struct StreamingWindow
{
    int32_t firstColumn, lastColumn, firstRow, lastRow;
};
StreamingWindow WindowAround(int32_t column, int32_t row, int32_t radius);
// A window with nothing in it (every loop over it ends at once).
constexpr StreamingWindow kNoWindow = {1, 0, 1, 0};
bool IsEmptyWindow(const StreamingWindow& window);

// The windows the streaming walks: the tiles of the load window (load) or of the keep window around
// the player, clipped to the field's valid tiles; the grid cells of a window of radius r, clipped to
// cells -kGridCellLimit .. kGridCellLimit. A position that is not finite has no window; clipping keeps
// every loop over a window short, however far away the player is.
constexpr int32_t kGridCellLimit = 1 << 30;
StreamingWindow TileWindow(float x, float y, int32_t columns, int32_t rows, int32_t radius, bool load);
StreamingWindow GridWindow(float x, float y, int32_t radius);

// "Field" + row + "-" + column, and ./model/main_field/field/<row>-<column>.mdl.
void TileName(int32_t row, int32_t column, wchar_t (&name)[kTextLength]);
void TilePath(int32_t row, int32_t column, wchar_t (&path)[kTextLength]);

// The grid cell of a coordinate: trunc(v / 50), one less when that is negative (no position falls into
// cell -1, and cell 0 is twice as wide as the others).
int32_t GridCell(float v);
// ./gridfile/lod0/ + p or m with the absolute x cell, p or m with the absolute y cell, + .gmf.
void GridFilePath(int32_t cellX, int32_t cellY, wchar_t (&path)[kTextLength]);
