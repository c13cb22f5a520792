#include "FieldModels.h"

#include "ModelTextures.h"
#include "Noise.h"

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

// The character: facing -y, z up, 7 units tall. Bone indices follow the BONE_ARRAY order.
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
const Vec3 kHipPivot = {0, 0, 3.0f};
const Vec3 kShoulderPivot = {0, 0, 5.2f};

TriangleMesh CharacterMesh()
{
    TriangleMesh mesh;
    mesh.AddBox({-0.9f, -0.5f, 2.8f}, {0.9f, 0.5f, 3.4f}, kHips);
    mesh.AddBox({-0.8f, -0.45f, 3.4f}, {0.8f, 0.45f, 5.5f}, kSpine);
    mesh.AddBox({-0.5f, -0.5f, 5.6f}, {0.5f, 0.5f, 6.8f}, kHead);
    mesh.AddBox({-0.2f, -0.75f, 6.0f}, {0.2f, -0.45f, 6.3f}, kHead); // the nose shows the front (-y)
    mesh.AddBox({-0.8f, -0.3f, 0.0f}, {-0.15f, 0.3f, 2.9f}, kLegLeft);
    mesh.AddBox({0.15f, -0.3f, 0.0f}, {0.8f, 0.3f, 2.9f}, kLegRight);
    mesh.AddBox({-0.85f, -0.75f, 0.0f}, {-0.1f, 0.3f, 0.35f}, kLegLeft);
    mesh.AddBox({0.1f, -0.75f, 0.0f}, {0.85f, 0.3f, 0.35f}, kLegRight);
    mesh.AddBox({-1.3f, -0.25f, 3.3f}, {-0.85f, 0.25f, 5.4f}, kArmLeft);
    mesh.AddBox({0.85f, -0.25f, 3.3f}, {1.3f, 0.25f, 5.4f}, kArmRight);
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
        mesh.AddBox({-0.25f, -0.25f, -1}, {0.25f, 0.25f, 8});
        mesh.AddBox({-0.8f, -0.8f, 8}, {0.8f, 0.8f, 9.2f});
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

// The objects around the start, each line filed under the cell of its position.
std::map<std::string, std::string> GridFiles()
{
    std::map<std::string, std::string> files;
    auto place = [&](const std::string& name, const std::string& master, int instanced, int type, int group,
                     const ObjectModel& model, float x, float y, float scale, float turn)
    {
        const Vec3 position = {x, y, FieldHeight(x, y)};
        files[GridFileName(GridCellOf(x), GridCellOf(y))] +=
            GridLine(name, master, instanced, type, group, ObjectPath(model), position, {scale, scale, scale},
                     {0, 0, turn});
    };
    const ObjectModel& rock = kObjects[0];
    const ObjectModel& wall = kObjects[1];
    const ObjectModel& platform = kObjects[2];
    const ObjectModel& tree = kObjects[3];
    const ObjectModel& grass = kObjects[4];
    const ObjectModel& lamp = kObjects[5];
    place("wall1", "wall", 0, 0, 0, wall, 40, 30, 1, 0);
    place("wall2", "wall", 0, 0, 0, wall, -45, -20, 1, 90);
    place("wall3", "wall", 0, 0, 0, wall, 120, -60, 1, 30);
    place("platform1", "platform", 0, 0, 0, platform, -30, 45, 1, 0);
    int n = 0;
    for (int k = 0; k < 24; ++k)
    {
        const float a = k * 0.71f;
        const float r = 60 + 140 * Hash01(uint32_t(k), 7, 1);
        char name[32];
        std::snprintf(name, sizeof name, "rock%d", ++n);
        if (k % 3 == 0)
        {
            place(name, "rock", 0, 0, 0, rock, std::cos(a) * r, std::sin(a) * r,
                  0.6f + Hash01(uint32_t(k), 7, 2), k * 37.0f);
        }
        std::snprintf(name, sizeof name, "tree%d", k);
        place(name, "tree_m", 1, 4, 0, tree, std::cos(a + 1) * r * 1.1f, std::sin(a + 1) * r * 1.1f,
              0.8f + 0.5f * Hash01(uint32_t(k), 7, 3), k * 23.0f);
    }
    for (int k = 0; k < 80; ++k)
    {
        const float x = -150 + 300 * Hash01(uint32_t(k), 11, 1);
        const float y = -150 + 300 * Hash01(uint32_t(k), 11, 2);
        char name[32];
        std::snprintf(name, sizeof name, "grass%d", k);
        place(name, "grass_m", 1, 5, 1, grass, x, y, 1 + Hash01(uint32_t(k), 11, 3), k * 41.0f);
    }
    for (int k = 0; k < 8; ++k)
    {
        char name[32];
        std::snprintf(name, sizeof name, "lamp%d", k);
        place(name, "lamp_m", 1, 3, 1, lamp, -100 + 28.0f * k + 0.5f, -12.5f, 1, 0);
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

// Every tile blends the nine ground textures: its decal number picks the main one, and the noise mixes in
// the one four places further on.
const char kTileSplat[] = "SPLAT_MAP_COUNT 9\nSPLAT_MAP_TEXTURE_LAYOUT 4\n";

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
            char decal[64];
            std::snprintf(decal, sizeof decal, "IS_SPLAT_MAP_LAYOUT\nSPLAT_MAP_DECAL_TEXTURE_NUM %d\n",
                          (row + column) % 9);
            const std::string folder = "model/main_field/field/";
            ok = WriteTextFile(gameDir, folder + base + ".mdl",
                               ModelFileText(std::string("Field") + base, std::string(base) + ".col", mesh,
                                             ground, kTileSplat, decal)) &&
                 ok;
            ok = WriteTextFile(gameDir, folder + base + ".col",
                               MeshColliderText(std::string("Field") + base, mesh)) &&
                 ok;
        }
    }
    // The far terrain a little below the tiles, drawn behind everything.
    const TriangleMesh low = GroundPatch(-2000, -2000, 2000, 2000, 40, -1.0f);
    const float lowColour[4] = {0.8f, 0.85f, 0.8f, 1};
    ok = WriteTextFile(gameDir, "model/main_field/field_low/field_low.mdl",
                       ModelFileText("FieldLow", "", low, lowColour)) &&
         ok;

    const float skin[4] = {1, 1, 1, 1};
    ok = WriteTextFile(gameDir, "model/character/skelton/skelton.mdl",
                       ModelFileText("Skelton", "skelton.col", CharacterMesh(), skin, "", "", BoneRecords(),
                                     "skin.png")) &&
         ok;
    ok = WritePng(gameDir + "/model/character/skelton/skin.png", MakeModelTexture(ModelMaterial::Skin)) && ok;
    ok = WriteTextFile(gameDir, "model/character/skelton/skelton.col",
                       CapsuleColliderText("SkeltonCollider", {0, 0, 1.0f}, {0, 0, 6.0f}, 1.0f)) &&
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
