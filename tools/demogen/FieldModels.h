// The demo field's models: the 26 x 26 terrain tiles with their ground colliders, the low-detail far
// terrain, the skinned character with its walk and stand animations and capsule, the object models, and
// the grid files that place the objects around the start.
#pragma once

#include "ModelText.h"

#include <string>

namespace demogen
{
constexpr int kTileCount = 26;
constexpr int kTileCells = 8;
// Tile width: the streaming puts 13 tiles into 2000 units.
constexpr float kTileWidth = 2000.0f / 13.0f;

// The character's capsule in model units (the game shows the figure at half size): from just below the
// 2-unit step the movement climbs, so that the capsule's lower sweep meets whatever is that tall and passes
// over what the character may step onto, to the head; as wide as the shoulders.
constexpr float kCharacterHeight = 16.0f;
constexpr float kCapsuleFoot = 3.8f;
constexpr float kCapsuleHead = 13.0f;
constexpr float kCapsuleRadius = 2.4f;

// Ground height of the field at (x, y): smooth noise, always well above 0.
float FieldHeight(float x, float y);
// The roads the tile program draws with the decal texture (its comment gives the same formulas): one
// family winding along x, repeated every kRoadSpacingY in y, one along y, repeated every kRoadSpacingX in x.
constexpr float kRoadHalfWidth = 7.0f;
constexpr float kRoadSpacingX = 700.0f;
constexpr float kRoadSpacingY = 600.0f;
// y of the centre line of the road along x through the start, at x; x of the first road along y, at y.
float RoadAlongXCentre(float x);
float RoadAlongYCentre(float y);
// Distance from (x, y) to the nearest road's centre line, measured across that road.
float RoadDistance(float x, float y);
// The x and y extent of tile (row, column), counted from 1 as the scene names them. The lattice is
// shifted by a fraction of a cell so that the start (0, 0) lies inside a triangle, not on an edge.
void TileBounds(int row, int column, float& x0, float& y0, float& x1, float& y1);
// The ground triangles of one tile, in field coordinates.
TriangleMesh TileMesh(int row, int column);
// The text of one grid-file line for an object.
std::string GridLine(const std::string& name, const std::string& master, int instanced, int type, int group,
                     const std::string& path, Vec3 position, Vec3 scale, Vec3 rotation);

bool WriteFieldModels(const std::string& gameDir);
} // namespace demogen
