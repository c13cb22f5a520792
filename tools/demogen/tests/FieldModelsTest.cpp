// The demo field's models: tiles that meet without gaps around a start that lies inside a triangle,
// ground well above 0, grid lines of 17 non-empty fields, and the whole set written deterministically.

#include "FieldModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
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
    for (const char* path : {"/model/main_field/field/1-1.mdl", "/model/main_field/field/26-26.col",
                             "/model/main_field/field/14-13.mdl", "/model/main_field/field_low/field_low.mdl",
                             "/model/character/skelton/skelton.mdl", "/model/character/skelton/skelton.col",
                             "/model/character/skelton/walk.ani", "/model/character/skelton/stand.ani",
                             "/model/objects/tree/tree.mdl", "/model/objects/tree/tree.col",
                             "/gridfile/lod0/p0p0.gmf", "/model/objects/tree/leaves.png",
                             "/model/objects/wall/brick.png", "/model/character/skelton/skin.png"})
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
