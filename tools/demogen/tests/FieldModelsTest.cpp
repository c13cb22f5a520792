// The demo field's models: tiles that meet without gaps around a start that lies inside a triangle,
// ground well above 0, one splat vector on every tile, the objects off the roads with every kind in the
// first picture, grid lines of 17 non-empty fields, and the whole set written deterministically.

#include "FieldModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace demogen;

namespace
{
std::string ReadAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '|'))
    {
        fields.push_back(field);
    }
    return fields;
}
} // namespace

TEST(FieldModelsTest, TilesMeetAndTheStartLiesInTheTileTheStreamingLoads)
{
    for (int k = 1; k < kTileCount; ++k)
    {
        float ax0, ay0, ax1, ay1, bx0, by0, bx1, by1;
        TileBounds(k, k, ax0, ay0, ax1, ay1);
        TileBounds(k + 1, k + 1, bx0, by0, bx1, by1);
        EXPECT_FLOAT_EQ(ax1, bx0); // columns grow with x
        EXPECT_FLOAT_EQ(ay0, by1); // rows grow as y falls
    }
    // Load centre at the start: column 13, row 14.
    float x0, y0, x1, y1;
    TileBounds(14, 13, x0, y0, x1, y1);
    EXPECT_LT(x0, 0.0f);
    EXPECT_GT(x1, 0.0f);
    EXPECT_LT(y0, 0.0f);
    EXPECT_GT(y1, 0.0f);
    TileBounds(1, 1, x0, y0, x1, y1);
    EXPECT_NEAR(x0, -2000.0f, 20.0f);
    EXPECT_NEAR(y1, 2000.0f, 20.0f);
}

TEST(FieldModelsTest, TileGroundIsWellAboveZeroWithNoVertexOnTheStartLines)
{
    for (int row : {1, 13, 14, 26})
    {
        for (int column : {1, 13, 14, 26})
        {
            const TriangleMesh mesh = TileMesh(row, column);
            ASSERT_EQ(mesh.positions.size(), size_t(kTileCells * kTileCells * 6));
            ASSERT_EQ(mesh.normals.size(), mesh.positions.size());
            for (const Vec3& p : mesh.positions)
            {
                EXPECT_GT(p.z, 2.0f);
                EXPECT_NE(p.x, 0.0f);
                EXPECT_NE(p.y, 0.0f);
            }
            for (const Vec3& n : mesh.normals)
            {
                EXPECT_GT(n.z, 0.5f); // ground, never a wall
            }
        }
    }
}

TEST(FieldModelsTest, GridLinesHaveSeventeenNonEmptyFields)
{
    const std::string line = GridLine("tree1", "tree_m", 1, 4, 0, "./model/objects/tree/tree.mdl",
                                      {1.5f, -2, 3}, {1, 1, 1}, {0, 0, 90});
    ASSERT_EQ(line.back(), '\n');
    const std::vector<std::string> fields = Fields(line.substr(0, line.size() - 1));
    ASSERT_EQ(fields.size(), 17u);
    for (const std::string& field : fields)
    {
        EXPECT_FALSE(field.empty());
    }
    EXPECT_EQ(fields[0], "tree1");
    EXPECT_EQ(fields[6], "./model/objects/tree/tree.mdl");
    EXPECT_EQ(fields[8], "1.5");
    EXPECT_EQ(fields[9], "-2");
    EXPECT_EQ(fields[16], "90");
}

TEST(FieldModelsTest, WritesEveryFileTheSceneNamesTheSameEachTime)
{
    char folder[] = "/tmp/demogen_fieldXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string root = folder;
    ASSERT_TRUE(WriteFieldModels(root));
    for (const char* path :
         {"/model/main_field/field/1-1.mdl", "/model/main_field/field/26-26.col",
          "/model/main_field/field/14-13.mdl", "/model/main_field/field_low/field_low.mdl",
          "/model/character/skelton/skelton.mdl", "/model/character/skelton/skelton.col",
          "/model/character/skelton/walk.ani", "/model/character/skelton/stand.ani",
          "/model/objects/tree/tree.mdl", "/model/objects/tree/tree.col", "/gridfile/lod0/p0p0.gmf",
          "/model/objects/tree/leaves.png", "/model/objects/wall/brick.png",
          "/model/character/skelton/skin.png", "/model/main_field/field_low/ground.jpg"})
    {
        EXPECT_FALSE(ReadAll(root + path).empty()) << path;
    }
    const std::string tile = ReadAll(root + "/model/main_field/field/14-13.mdl");
    EXPECT_NE(tile.find("COLLIDER_FILE_PATH\n14-13.col\n"), std::string::npos);
    EXPECT_NE(tile.find("MODEL_ID\nField14-13\n"), std::string::npos);
    // Every model names its texture by an image that lies next to it.
    const std::string tree = ReadAll(root + "/model/objects/tree/tree.mdl");
    EXPECT_NE(tree.find("TEXTURE_NAME TreeTexture\n"), std::string::npos);
    EXPECT_NE(tree.find("TEXTURE_ID TreeTexture\nTEXTURE_NAME leaves.png\n"), std::string::npos);
    const std::string walk = ReadAll(root + "/model/character/skelton/walk.ani");
    EXPECT_EQ(walk.find("TARGET_MODEL_ID\nSkelton\n"), 0u);
    EXPECT_NE(ReadAll(root + "/model/character/skelton/skelton.mdl").find("MODEL_ID\nSkelton\n"),
              std::string::npos);

    std::istringstream grid(ReadAll(root + "/gridfile/lod0/p0p0.gmf"));
    std::string line;
    int lines = 0;
    while (std::getline(grid, line))
    {
        ++lines;
        EXPECT_EQ(Fields(line).size(), 17u) << line;
    }
    EXPECT_GT(lines, 0);

    ASSERT_TRUE(WriteFieldModels(root));
    EXPECT_EQ(ReadAll(root + "/model/main_field/field/14-13.mdl"), tile);
    std::filesystem::remove_all(root);
}

namespace
{
struct PlacedObject
{
    std::string kind; // the folder of its model under model/objects
    float x, y;
};

// Every object of every grid file written under root.
std::vector<PlacedObject> ObjectsOfGridFiles(const std::string& root)
{
    std::vector<PlacedObject> objects;
    for (const auto& entry : std::filesystem::directory_iterator(root + "/gridfile/lod0"))
    {
        std::istringstream lines(ReadAll(entry.path().string()));
        std::string line;
        while (std::getline(lines, line))
        {
            const std::vector<std::string> f = Fields(line);
            if (f.size() != 17)
            {
                ADD_FAILURE() << line;
                continue;
            }
            const std::string folder = "./model/objects/";
            const std::string kind =
                f[6].substr(folder.size(), f[6].find('/', folder.size()) - folder.size());
            objects.push_back({kind, std::stof(f[8]), std::stof(f[9])});
        }
    }
    return objects;
}

// The whole field, written once for the tests that read it and removed when the program ends.
const std::string& WrittenField()
{
    struct Folder
    {
        Folder()
        {
            char folder[] = "/tmp/demogen_objectsXXXXXX";
            if (mkdtemp(folder) && WriteFieldModels(folder))
            {
                path = folder;
            }
        }
        ~Folder()
        {
            if (!path.empty())
            {
                std::filesystem::remove_all(path);
            }
        }
        std::string path;
    };
    static const Folder written;
    return written.path;
}
} // namespace

TEST(FieldModelsTest, EveryTileCarriesTheSameSplatVector)
{
    // The tile program's blend follows the world position only; a vector that changed from tile to tile
    // would break the ground along the tile borders.
    const std::string& root = WrittenField();
    ASSERT_FALSE(root.empty());
    std::set<std::string> vectors;
    for (int row = 1; row <= kTileCount; row += 5)
    {
        for (int column = 1; column <= kTileCount; column += 3)
        {
            const std::string tile = ReadAll(root + "/model/main_field/field/" + std::to_string(row) + "-" +
                                             std::to_string(column) + ".mdl");
            std::string splat;
            std::istringstream lines(tile);
            std::string line;
            while (std::getline(lines, line))
            {
                splat += line.rfind("SPLAT_MAP", 0) == 0 || line == "IS_SPLAT_MAP_LAYOUT" ? line + "\n" : "";
            }
            vectors.insert(splat);
        }
    }
    ASSERT_EQ(vectors.size(), 1u);
    EXPECT_EQ(*vectors.begin(), "SPLAT_MAP_COUNT 9\nSPLAT_MAP_TEXTURE_LAYOUT "
                                "1\nIS_SPLAT_MAP_LAYOUT\nSPLAT_MAP_DECAL_TEXTURE_NUM 8\n");
}

TEST(FieldModelsTest, TheStartIsOnTheRoadAndTheRoadsWindAcrossTheField)
{
    EXPECT_LT(RoadDistance(0, 0), 1.0f);
    // Both families repeat across the field and meander a little.
    EXPECT_LT(RoadDistance(0, kRoadSpacingY + RoadAlongXCentre(0)), 1e-3f);
    EXPECT_LT(RoadDistance(RoadAlongYCentre(-900) - kRoadSpacingX, -900), 1e-3f);
    float lowest = 1e9f, highest = -1e9f;
    for (float x = -2000; x < 2000; x += 5)
    {
        lowest = std::min(lowest, RoadAlongXCentre(x));
        highest = std::max(highest, RoadAlongXCentre(x));
    }
    EXPECT_GT(highest - lowest, 15.0f);
    EXPECT_LT(highest - lowest, 30.0f);
    // Halfway between two roads of a family, and away from the other family, is far from every road.
    EXPECT_GT(RoadDistance(-100, kRoadSpacingY / 2), 250.0f);
}

TEST(FieldModelsTest, ObjectsStandOffTheRoadsAndEveryKindIsInTheFirstPicture)
{
    const std::string& root = WrittenField();
    ASSERT_FALSE(root.empty());
    const std::vector<PlacedObject> objects = ObjectsOfGridFiles(root);
    ASSERT_GT(objects.size(), 50u);
    std::map<std::string, int> inView;
    for (const PlacedObject& o : objects)
    {
        EXPECT_GT(RoadDistance(o.x, o.y), kRoadHalfWidth + 1.0f) << o.kind << " at " << o.x << ", " << o.y;
        EXPECT_GT(std::hypot(o.x, o.y), 12.0f) << o.kind << " at " << o.x << ", " << o.y;
        // The camera starts 35 behind the character, which faces +x: the first picture shows the ground
        // from about x = -15 to 110, widening from 15 to either side at the near edge by 0.77 per unit.
        if (o.x > -10 && o.x < 100 && std::fabs(o.y) < 12 + 0.77f * (o.x + 16))
        {
            ++inView[o.kind];
        }
    }
    for (const char* kind : {"rock", "wall", "platform", "tree", "grass", "lamp"})
    {
        EXPECT_GE(inView[kind], 1) << kind;
    }
}

TEST(FieldModelsTest, TheCharacterStandsAPersonsHeightAndItsCapsuleFitsTheStepRule)
{
    // At the game's start-up scale of 0.5: a person about half as tall as a lamp, whose capsule ends just
    // below the 2-unit step that the movement climbs.
    const float scale = 0.5f;
    EXPECT_GT(kCharacterHeight * scale, 6.0f);
    EXPECT_LT(kCharacterHeight * scale, 10.0f);
    EXPECT_LT(kCapsuleFoot * scale, 2.0f);
    EXPECT_GT(kCapsuleFoot * scale, 1.5f);
    EXPECT_LT(kCapsuleHead, kCharacterHeight);
    const std::string& root = WrittenField();
    ASSERT_FALSE(root.empty());
    const std::string figure = ReadAll(root + "/model/character/skelton/skelton.mdl");
    const size_t positions = figure.find("FLOAT_ARRAY\n", figure.find("SkeltonPosition"));
    ASSERT_NE(positions, std::string::npos);
    std::istringstream numbers(
        figure.substr(positions + 12, figure.find('\n', positions + 12) - positions - 12));
    float lowest = 1e9f, highest = -1e9f, widest = 0, v[3];
    while (numbers >> v[0] >> v[1] >> v[2])
    {
        lowest = std::min(lowest, v[2]);
        highest = std::max(highest, v[2]);
        widest = std::max(widest, std::fabs(v[0]));
    }
    EXPECT_EQ(lowest, 0.0f);
    EXPECT_EQ(highest, kCharacterHeight);
    EXPECT_NEAR(kCapsuleRadius, widest, 0.5f);
}
