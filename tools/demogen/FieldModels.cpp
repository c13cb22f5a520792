#include "FieldModels.h"

#include "ModelTextures.h"
#include "Noise.h"
#include "TerrainImages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <vector>

namespace demogen
{
namespace
{
constexpr float kPi = 3.14159265f;
constexpr float kCell = kTileWidth / kTileCells;
// The lattice shift that puts the start at (0.3, 0.6) of a cell, off the cells' diagonals.
constexpr float kShiftX = 0.7f * kCell;
constexpr float kShiftY = 0.4f * kCell;

Vec3 GroundNormal(float x, float y)
{
    const float e = 1.0f;
    const float dx = (FieldHeight(x + e, y) - FieldHeight(x - e, y)) / (2 * e);
    const float dy = (FieldHeight(x, y + e) - FieldHeight(x, y - e)) / (2 * e);
    const float length = std::sqrt(dx * dx + dy * dy + 1);
    return {-dx / length, -dy / length, 1 / length};
}

Vec3 GroundPoint(float x, float y)
{
    return {x, y, FieldHeight(x, y)};
}

// A grid of cells x cells quads over [x0, x1] x [y0, y1] following the ground, two triangles per quad.
TriangleMesh GroundPatch(float x0, float y0, float x1, float y1, int cells, float lift)
{
    TriangleMesh mesh;
    for (int a = 0; a < cells; ++a)
    {
        for (int b = 0; b < cells; ++b)
        {
            const float xa = x0 + (x1 - x0) * a / cells;
            const float xb = x0 + (x1 - x0) * (a + 1) / cells;
            const float ya = y0 + (y1 - y0) * b / cells;
            const float yb = y0 + (y1 - y0) * (b + 1) / cells;
            Vec3 p00 = GroundPoint(xa, ya), p10 = GroundPoint(xb, ya), p11 = GroundPoint(xb, yb),
                 p01 = GroundPoint(xa, yb);
            for (Vec3* p : {&p00, &p10, &p11, &p01})
            {
                p->z += lift;
            }
            mesh.AddTriangle(p00, p10, p11, GroundNormal(xa, ya), GroundNormal(xb, ya), GroundNormal(xb, yb));
            mesh.AddTriangle(p00, p11, p01, GroundNormal(xa, ya), GroundNormal(xb, yb), GroundNormal(xa, yb));
        }
    }
    return mesh;
}

// A column-vector matrix in storage order (translation in floats 3, 7, 11), as the files hold them.
std::vector<float> PivotRotationX(float degrees, Vec3 pivot)
{
    const float a = degrees * kPi / 180.0f;
    const float c = std::cos(a);
    const float s = std::sin(a);
    // p' = R (p - pivot) + pivot, R rotating about x.
    const float ty = pivot.y - (c * pivot.y - s * pivot.z);
    const float tz = pivot.z - (s * pivot.y + c * pivot.z);
    return {1, 0, 0, 0, 0, c, -s, ty, 0, s, c, tz, 0, 0, 0, 1};
}

const std::vector<float> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The character: facing -y, z up, 16 units tall, so that at the game's start-up scale of 0.5 it stands 8
// high, a person beside the lamps (16), garden walls (7) and rocks (2 to 6) around it. Bone indices follow
// the BONE_ARRAY order.
enum Bone
{
    kHips,
    kLegLeft,
    kLegRight,
    kSpine,
    kArmLeft,
    kArmRight,
    kHead,
    kBoneCount
};
const char* const kBoneNames[kBoneCount] = {"Hips", "LegL", "LegR", "Spine", "ArmL", "ArmR", "Head"};
const Vec3 kHipPivot = {0, 0, 7.2f};
const Vec3 kShoulderPivot = {0, 0, 12.3f};

// A box that takes its colour from one row of the character's texture (ModelMaterial::Skin). The uv stays
// inside the row but still changes over every face: this platform's anisotropic sampler returns nothing
// for a uv that does not change over a primitive.
void PaintedBox(TriangleMesh& mesh, Vec3 lo, Vec3 hi, int bone, CharacterPaint paint)
{
    const size_t first = mesh.positions.size();
    mesh.AddBox(lo, hi, bone);
    const Vec3 centre = {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
    for (size_t k = first; k < mesh.positions.size(); ++k)
    {
        const Vec3& p = mesh.positions[k];
        mesh.uvs[2 * k] = 0.5f + 0.01f * (p.x - centre.x + p.y - centre.y);
        mesh.uvs[2 * k + 1] = (float(int(paint)) + 0.5f) / kCharacterPaintRows + 0.004f * (p.z - centre.z);
    }
}

// Mirrors a box of the left side (negative x) to the right.
void PaintedPair(TriangleMesh& mesh, Vec3 lo, Vec3 hi, int leftBone, int rightBone, CharacterPaint paint)
{
    PaintedBox(mesh, lo, hi, leftBone, paint);
    PaintedBox(mesh, {-hi.x, lo.y, lo.z}, {-lo.x, hi.y, hi.z}, rightBone, paint);
}

TriangleMesh CharacterMesh()
{
    using P = CharacterPaint;
    TriangleMesh mesh;
    // Legs in trousers, shoes reaching forward.
    PaintedPair(mesh, {-1.5f, -0.6f, 0.8f}, {-0.2f, 0.6f, 7.4f}, kLegLeft, kLegRight, P::Trousers);
    PaintedPair(mesh, {-1.55f, -1.5f, 0.0f}, {-0.15f, 0.7f, 0.8f}, kLegLeft, kLegRight, P::Shoes);
    // Belt, shirt and neck.
    PaintedBox(mesh, {-1.65f, -0.8f, 6.9f}, {1.65f, 0.8f, 7.7f}, kHips, P::Belt);
    PaintedBox(mesh, {-1.75f, -0.85f, 7.7f}, {1.75f, 0.85f, 12.6f}, kSpine, P::Shirt);
    PaintedBox(mesh, {-0.45f, -0.45f, 12.6f}, {0.45f, 0.45f, 13.2f}, kHead, P::Skin);
    // Head with hair over the top and the back, eyes and a nose on the front (-y).
    PaintedBox(mesh, {-1.0f, -1.05f, 13.2f}, {1.0f, 0.95f, 15.5f}, kHead, P::Skin);
    PaintedBox(mesh, {-1.08f, -1.12f, 15.4f}, {1.08f, 1.08f, 16.0f}, kHead, P::Hair);
    PaintedBox(mesh, {-1.08f, -0.3f, 14.2f}, {1.08f, 1.08f, 15.4f}, kHead, P::Hair);
    PaintedPair(mesh, {-0.65f, -1.12f, 14.2f}, {-0.25f, -1.04f, 14.6f}, kHead, kHead, P::Eyes);
    PaintedBox(mesh, {-0.15f, -1.35f, 13.7f}, {0.15f, -1.0f, 14.2f}, kHead, P::Skin);
    // Arms: short sleeves, bare forearms and hands.
    PaintedPair(mesh, {-2.6f, -0.45f, 10.0f}, {-1.8f, 0.45f, 12.5f}, kArmLeft, kArmRight, P::Shirt);
    PaintedPair(mesh, {-2.55f, -0.4f, 8.1f}, {-1.85f, 0.4f, 10.0f}, kArmLeft, kArmRight, P::Skin);
    PaintedPair(mesh, {-2.65f, -0.5f, 7.2f}, {-1.75f, 0.5f, 8.1f}, kArmLeft, kArmRight, P::Skin);
    return mesh;
}

std::string BoneRecords()
{
    std::ostringstream out;
    out << "BONE_ARRAY\n";
    for (int b = 0; b < kBoneCount; ++b)
    {
        out << (b ? " " : "") << kBoneNames[b];
    }
    out << "\n";
    const std::map<int, std::vector<int>> children = {{kHips, {kLegLeft, kLegRight, kSpine}},
                                                      {kSpine, {kArmLeft, kArmRight, kHead}}};
    // Pre-order: a record's keys, its child count, then its children's records.
    std::vector<int> pending = {kHips};
    while (!pending.empty())
    {
        const int bone = pending.back();
        pending.pop_back();
        const auto found = children.find(bone);
        const std::vector<int> kids = found == children.end() ? std::vector<int>{} : found->second;
        out << "BONE\nBONE_NAME " << kBoneNames[bone] << "\nBONE_ID " << kBoneNames[bone] << "\nBONE_TYPE 2\n"
            << "INV_BIND_MATRIX\n"
            << Numbers(kIdentity) << "\nJOINT_MATRIX\n"
            << Numbers(kIdentity) << "\n"
            << "CHILD_COUNT " << kids.size() << "\n";
        for (auto k = kids.rbegin(); k != kids.rend(); ++k)
        {
            pending.push_back(*k);
        }
    }
    return out.str();
}

// One looping channel per bone: the given angles at evenly spaced key times up to length, the last key
// equal to the first.
std::string Channel(int bone, const std::vector<float>& angles, float length, Vec3 pivot)
{
    std::ostringstream out;
    out << "ANIMATION_BEGIN\nTARGET " << kBoneNames[bone] << "\nKEY_TIME\n";
    std::vector<float> times;
    for (size_t k = 0; k < angles.size(); ++k)
    {
        times.push_back(length * k / (angles.size() - 1));
    }
    out << Numbers(times) << "\nPOSE_MATRIX\n";
    for (float angle : angles)
    {
        out << Numbers(PivotRotationX(angle, pivot)) << "\n";
    }
    out << "POSE_MATRIX_END\nANIMATION_END\n";
    return out.str();
}

std::string AnimationText(const std::string& id, bool walking)
{
    std::ostringstream out;
    out << "TARGET_MODEL_ID\nSkelton\nANIMATION_ID\n" << id << "\n";
    const float swing = walking ? 28.0f : 0.0f;
    const float arm = walking ? 22.0f : 3.0f;
    // Walk: 12 time units, a second at speed 10; stand: 6 units, about two seconds at speed 3.
    const float length = walking ? 12.0f : 6.0f;
    out << Channel(kHips, {0, 0, 0, 0, 0}, length, kHipPivot);
    out << Channel(kLegLeft, {0, swing, 0, -swing, 0}, length, kHipPivot);
    out << Channel(kLegRight, {0, -swing, 0, swing, 0}, length, kHipPivot);
    out << Channel(kSpine, {0, walking ? 3.0f : 1.5f, 0, walking ? 3.0f : 1.5f, 0}, length, kHipPivot);
    out << Channel(kArmLeft, {0, -arm, 0, arm, 0}, length, kShoulderPivot);
    out << Channel(kArmRight, {0, arm, 0, -arm, 0}, length, kShoulderPivot);
    out << Channel(kHead, {0, 0, 0, 0, 0}, length, kShoulderPivot);
    return out.str();
}

struct ObjectModel
{
    const char* folder;
    const char* id;
    float colour[4];
    bool collider;
    ModelMaterial material;
    const char* texture; // next to the model file
};

TriangleMesh ObjectMesh(const std::string& id)
{
    TriangleMesh mesh;
    if (id == "Rock")
    {
        mesh.AddBox({-3, -2.5f, -1}, {3, 2.5f, 2.5f});
        mesh.AddBox({-1.8f, -1.5f, 2.5f}, {2, 1.6f, 3.8f});
    }
    else if (id == "Wall")
    {
        mesh.AddBox({-12, -0.8f, -2}, {12, 0.8f, 7});
    }
    else if (id == "Platform")
    {
        // A flat top with sides gentle enough to be floors, not walls, so the character walks up.
        const Vec3 top[4] = {{-6, -6, 1.5f}, {6, -6, 1.5f}, {6, 6, 1.5f}, {-6, 6, 1.5f}};
        const Vec3 foot[4] = {{-10, -10, -0.5f}, {10, -10, -0.5f}, {10, 10, -0.5f}, {-10, 10, -0.5f}};
        mesh.AddFlat(top[0], top[1], top[2]);
        mesh.AddFlat(top[0], top[2], top[3]);
        for (int k = 0; k < 4; ++k)
        {
            const int next = (k + 1) % 4;
            mesh.AddFlat(foot[k], foot[next], top[next]);
            mesh.AddFlat(foot[k], top[next], top[k]);
        }
    }
    else if (id == "Tree")
    {
        mesh.AddBox({-0.7f, -0.7f, -1}, {0.7f, 0.7f, 9});
        // A canopy of two crossed pyramids.
        const Vec3 top = {0, 0, 22};
        const Vec3 ring[4] = {{-6, -6, 8}, {6, -6, 8}, {6, 6, 8}, {-6, 6, 8}};
        for (int k = 0; k < 4; ++k)
        {
            mesh.AddFlat(ring[k], ring[(k + 1) % 4], top);
        }
    }
    else if (id == "Grass")
    {
        for (int k = 0; k < 5; ++k)
        {
            const float a = k * 2 * kPi / 5;
            const Vec3 base = {std::cos(a) * 0.6f, std::sin(a) * 0.6f, 0};
            mesh.AddFlat({base.x - 0.2f, base.y, 0}, {base.x + 0.2f, base.y, 0},
                         {base.x * 2.2f, base.y * 2.2f, 2.2f});
            mesh.AddFlat({base.x + 0.2f, base.y, 0}, {base.x - 0.2f, base.y, 0},
                         {base.x * 2.2f, base.y * 2.2f, 2.2f});
        }
    }
    else // Lamp
    {
        // Twice the character's height.
        mesh.AddBox({-0.35f, -0.35f, -1}, {0.35f, 0.35f, 15});
        mesh.AddBox({-1.1f, -1.1f, 15}, {1.1f, 1.1f, 16.4f});
    }
    return mesh;
}

const ObjectModel kObjects[] = {
    {"rock", "Rock", {0.9f, 0.9f, 0.9f, 1}, true, ModelMaterial::Stone, "stone.png"},
    {"wall", "Wall", {0.9f, 0.9f, 0.9f, 1}, true, ModelMaterial::Brick, "brick.png"},
    {"platform", "Platform", {0.8f, 0.8f, 0.8f, 1}, true, ModelMaterial::Stone, "stone.png"},
    {"tree", "Tree", {0.9f, 0.9f, 0.9f, 1}, true, ModelMaterial::Leaves, "leaves.png"},
    {"grass", "Grass", {0.9f, 0.9f, 0.9f, 1}, false, ModelMaterial::Blades, "blades.png"},
    {"lamp", "Lamp", {0.9f, 0.9f, 0.9f, 1}, false, ModelMaterial::Metal, "metal.png"},
};

std::string ObjectPath(const ObjectModel& object)
{
    return std::string("./model/objects/") + object.folder + "/" + object.folder + ".mdl";
}

int GridCellOf(float v)
{
    const int t = int(v / 50.0f);
    return t >= 0 ? t : t - 1;
}

std::string GridFileName(int x, int y)
{
    char name[64];
    std::snprintf(name, sizeof name, "%s%d%s%d.gmf", x >= 0 ? "p" : "m", std::abs(x), y >= 0 ? "p" : "m",
                  std::abs(y));
    return name;
}

// The objects around the start, each line filed under the cell of its position. The character starts on
// the road at the origin, facing +x, with the camera 35 behind it, so the first picture shows the ground
// from about x = -15 to x = 110 and, at a distance d ahead, about 15 + 0.77 d to either side: the lamps
// along the road's right side (-y), a garden wall and the platform on its left, rocks and trees on both
// sides and grass tufts all about. Nothing stands on a road or on the start.
std::map<std::string, std::string> GridFiles()
{
    std::map<std::string, std::string> files;
    std::vector<Vec3> taken; // x, y and the clearance of what stands there
    auto place = [&](const std::string& name, const std::string& master, int instanced, int type, int group,
                     const ObjectModel& model, float x, float y, float scale, float turn)
    {
        const Vec3 position = {x, y, FieldHeight(x, y)};
        files[GridFileName(GridCellOf(x), GridCellOf(y))] +=
            GridLine(name, master, instanced, type, group, ObjectPath(model), position, {scale, scale, scale},
                     {0, 0, turn});
    };
    // Whether a thing of the given clearance may stand at (x, y): off the roads, the start and the things
    // already placed.
    auto free = [&](float x, float y, float clearance)
    {
        if (RoadDistance(x, y) < kRoadHalfWidth + clearance || std::hypot(x, y) < 12 + clearance)
        {
            return false;
        }
        for (const Vec3& t : taken)
        {
            if (std::hypot(x - t.x, y - t.y) < clearance + t.z)
            {
                return false;
            }
        }
        return true;
    };
    auto claim = [&](float x, float y, float clearance) { taken.push_back({x, y, clearance}); };
    const ObjectModel& rock = kObjects[0];
    const ObjectModel& wall = kObjects[1];
    const ObjectModel& platform = kObjects[2];
    const ObjectModel& tree = kObjects[3];
    const ObjectModel& grass = kObjects[4];
    const ObjectModel& lamp = kObjects[5];
    for (int k = 0; k < 8; ++k)
    {
        char name[32];
        std::snprintf(name, sizeof name, "lamp%d", k);
        const float x = -62.0f + 35.0f * k; // one stands just ahead of the start, beside the character
        const float y = RoadAlongXCentre(x) - kRoadHalfWidth - 4.0f;
        place(name, "lamp_m", 1, 3, 1, lamp, x, y, 1, 0);
        claim(x, y, 2);
    }
    // The objects of the first picture, placed by hand relative to the road.
    struct Placed
    {
        const char* name;
        const ObjectModel& model;
        float x, side, scale, turn, clearance; // side: from the road's centre line, + to the left
    };
    const Placed near[] = {
        {"wall1", wall, 48, 26, 1, 0, 13},       {"platform1", platform, 88, 36, 1, 15, 14},
        {"rock_a", rock, 22, -26, 1.0f, 20, 5},  {"rock_b", rock, 72, -36, 1.4f, 65, 6},
        {"rock_c", rock, -4, 24, 0.8f, 140, 4},  {"tree_a", tree, 26, 28, 1.0f, 10, 8},
        {"tree_b", tree, 88, -60, 1.15f, 40, 8}, {"tree_c", tree, 44, -46, 0.9f, 75, 8},
    };
    for (const Placed& p : near)
    {
        const float y = RoadAlongXCentre(p.x) + p.side;
        const bool instanced = &p.model == &tree;
        place(p.name, instanced ? "tree_m" : p.model.folder, instanced, instanced ? 4 : 0, 0, p.model, p.x, y,
              p.scale, p.turn);
        claim(p.x, y, p.clearance);
    }
    const float farWalls[][3] = {{-45, -20, 90}, {120, -70, 30}};
    for (int k = 0; k < 2; ++k)
    {
        char name[32];
        std::snprintf(name, sizeof name, "wall%d", k + 2);
        if (free(farWalls[k][0], farWalls[k][1], 13))
        {
            place(name, "wall", 0, 0, 0, wall, farWalls[k][0], farWalls[k][1], 1, farWalls[k][2]);
            claim(farWalls[k][0], farWalls[k][1], 13);
        }
    }
    // Rocks and trees on rings about the start, where they fit.
    for (int k = 0; k < 24; ++k)
    {
        const float a = k * 0.71f;
        const float r = 60 + 140 * Hash01(uint32_t(k), 7, 1);
        char name[32];
        const float rx = std::cos(a) * r, ry = std::sin(a) * r;
        if (k % 3 == 0 && free(rx, ry, 6))
        {
            std::snprintf(name, sizeof name, "rock%d", k);
            place(name, "rock", 0, 0, 0, rock, rx, ry, 0.6f + Hash01(uint32_t(k), 7, 2), k * 37.0f);
            claim(rx, ry, 6);
        }
        const float tx = std::cos(a + 1) * r * 1.1f, ty = std::sin(a + 1) * r * 1.1f;
        if (free(tx, ty, 8))
        {
            std::snprintf(name, sizeof name, "tree%d", k);
            place(name, "tree_m", 1, 4, 0, tree, tx, ty, 0.8f + 0.5f * Hash01(uint32_t(k), 7, 3), k * 23.0f);
            claim(tx, ty, 8);
        }
    }
    for (int k = 0; k < 120; ++k)
    {
        const float x = -150 + 300 * Hash01(uint32_t(k), 11, 1);
        const float y = -150 + 300 * Hash01(uint32_t(k), 11, 2);
        if (!free(x, y, 2))
        {
            continue;
        }
        char name[32];
        std::snprintf(name, sizeof name, "grass%d", k);
        place(name, "grass_m", 1, 5, 1, grass, x, y, 1 + Hash01(uint32_t(k), 11, 3), k * 41.0f);
        claim(x, y, 2);
    }
    return files;
}
} // namespace

float FieldHeight(float x, float y)
{
    const float u = (x + 2000.0f) / 4000.0f;
    const float v = (y + 2000.0f) / 4000.0f;
    return 14.0f + 7.0f * TileableFbm(u, v, 8, 4, 1234);
}

float RoadAlongXCentre(float x)
{
    return 9.0f * std::sin(x / 97.0f - 0.2f) + 5.0f * std::sin(x / 41.0f + 0.3f);
}

float RoadAlongYCentre(float y)
{
    return 250.0f + 9.0f * std::sin(y / 89.0f + 2.1f) + 5.0f * std::sin(y / 37.0f + 0.2f);
}

float RoadDistance(float x, float y)
{
    float across = y - RoadAlongXCentre(x);
    across -= kRoadSpacingY * std::nearbyint(across / kRoadSpacingY);
    float along = x - RoadAlongYCentre(y);
    along -= kRoadSpacingX * std::nearbyint(along / kRoadSpacingX);
    return std::min(std::fabs(across), std::fabs(along));
}

void TileBounds(int row, int column, float& x0, float& y0, float& x1, float& y1)
{
    x0 = (column - 14) * kTileWidth + kShiftX;
    x1 = (column - 13) * kTileWidth + kShiftX;
    y0 = (13 - row) * kTileWidth + kShiftY;
    y1 = (14 - row) * kTileWidth + kShiftY;
}

TriangleMesh TileMesh(int row, int column)
{
    float x0, y0, x1, y1;
    TileBounds(row, column, x0, y0, x1, y1);
    return GroundPatch(x0, y0, x1, y1, kTileCells, 0.0f);
}

std::string GridLine(const std::string& name, const std::string& master, int instanced, int type, int group,
                     const std::string& path, Vec3 position, Vec3 scale, Vec3 rotation)
{
    std::ostringstream out;
    out << name << '|' << master << '|' << instanced << '|' << type << '|' << group << "|0|" << path << "|-|"
        << Numbers({position.x, position.y, position.z}) << '|' << Numbers({scale.x, scale.y, scale.z}) << '|'
        << Numbers({rotation.x, rotation.y, rotation.z}) << '\n';
    std::string line = out.str();
    // Fields are split at '|'; the numbers are written with spaces only inside the groups of three.
    for (char& c : line)
    {
        if (c == ' ')
        {
            c = '|';
        }
    }
    return line;
}

// Every tile carries the same splat vector, so the tile program's blend, which follows the world position
// alone, runs on across tile borders: the nine ground textures take part, the first eight in bands in file
// order (layout 1, counted on from the decal) and the decal texture, the road, along the roads.
const char kTileSplat[] = "SPLAT_MAP_COUNT 9\nSPLAT_MAP_TEXTURE_LAYOUT 1\n";
const char kTileDecal[] = "IS_SPLAT_MAP_LAYOUT\nSPLAT_MAP_DECAL_TEXTURE_NUM 8\n";

bool WriteFieldModels(const std::string& gameDir)
{
    bool ok = true;
    const float ground[4] = {1, 1, 1, 1};
    for (int row = 1; row <= kTileCount; ++row)
    {
        for (int column = 1; column <= kTileCount; ++column)
        {
            char base[32];
            std::snprintf(base, sizeof base, "%d-%d", row, column);
            const TriangleMesh mesh = TileMesh(row, column);
            const std::string folder = "model/main_field/field/";
            ok = WriteTextFile(gameDir, folder + base + ".mdl",
                               ModelFileText(std::string("Field") + base, std::string(base) + ".col", mesh,
                                             ground, kTileSplat, kTileDecal)) &&
                 ok;
            ok = WriteTextFile(gameDir, folder + base + ".col",
                               MeshColliderText(std::string("Field") + base, mesh)) &&
                 ok;
        }
    }
    // The far terrain a little below the tiles, drawn behind everything, in the grass of the ground
    // textures (it shows before the first tiles are ready and past the loaded ones).
    const TriangleMesh low = GroundPatch(-2000, -2000, 2000, 2000, 40, -1.0f);
    const float lowColour[4] = {0.8f, 0.85f, 0.8f, 1};
    ok = WriteTextFile(gameDir, "model/main_field/field_low/field_low.mdl",
                       ModelFileText("FieldLow", "", low, lowColour, "", "", "", "ground.jpg")) &&
         ok;
    ok = WriteJpg(gameDir + "/model/main_field/field_low/ground.jpg", MakeGroundTexture(Ground::Grass), 90) &&
         ok;

    const float skin[4] = {1, 1, 1, 1};
    ok = WriteTextFile(gameDir, "model/character/skelton/skelton.mdl",
                       ModelFileText("Skelton", "skelton.col", CharacterMesh(), skin, "", "", BoneRecords(),
                                     "skin.png")) &&
         ok;
    ok = WritePng(gameDir + "/model/character/skelton/skin.png", MakeModelTexture(ModelMaterial::Skin)) && ok;
    ok = WriteTextFile(gameDir, "model/character/skelton/skelton.col",
                       CapsuleColliderText("SkeltonCollider", {0, 0, kCapsuleFoot}, {0, 0, kCapsuleHead},
                                           kCapsuleRadius)) &&
         ok;
    ok = WriteTextFile(gameDir, "model/character/skelton/walk.ani", AnimationText("Walk", true)) && ok;
    ok = WriteTextFile(gameDir, "model/character/skelton/stand.ani", AnimationText("Stand", false)) && ok;

    for (const ObjectModel& object : kObjects)
    {
        const TriangleMesh mesh = ObjectMesh(object.id);
        const std::string folder = std::string("model/objects/") + object.folder + "/";
        const std::string collider = object.collider ? std::string(object.folder) + ".col" : "";
        ok = WriteTextFile(
                 gameDir, folder + object.folder + ".mdl",
                 ModelFileText(object.id, collider, mesh, object.colour, "", "", "", object.texture)) &&
             ok;
        ok = WritePng(gameDir + "/" + folder + object.texture, MakeModelTexture(object.material)) && ok;
        if (object.collider)
        {
            ok = WriteTextFile(gameDir, folder + collider, MeshColliderText(object.id, mesh)) && ok;
        }
    }
    for (const auto& file : GridFiles())
    {
        ok = WriteTextFile(gameDir, "gridfile/lod0/" + file.first, file.second) && ok;
    }
    return ok;
}
} // namespace demogen
