// The ground height under a point over the terrain tiles, and the character's capsule against the
// collision group of the grid files: floors, walls and the models that are skipped.

#include "CollisionFixtures.h"

#include "../modeldata/TestFiles.h"
#include "field/CGridFile.h"
#include "field/CMainField.h"
#include "field/CModelManager.h"
#include "field/CollisionQueries.h"
#include "modeldata/LinkedList.h"
#include "render/CMesh.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Scene lists with no device; the models in them are destroyed with the test.
class CollisionQueryTest : public JapaneseLocaleTest
{
protected:
    void TearDown() override
    {
        for (CModel* model : owned)
        {
            delete model;
        }
        objects->Destroy();
        JapaneseLocaleTest::TearDown();
    }
    CModel* Add(CLinkedList* list, CModel* model)
    {
        owned.push_back(model);
        list->Add(model);
        return model;
    }
    CModel* AddTile(const std::vector<float>& triangles, const std::vector<float>& normals)
    {
        return Add(lists.m_fieldTiles, MakeReadyModel(L"Field1-1", MeshColliderText(triangles, normals)));
    }
    // A mover with a capsule of radius 0.5 from 0.5 to 1.5 above its feet.
    CModel* Mover(float x, float y, float z)
    {
        CModel* mover = MakeReadyModel(L"SKELTON", CapsuleColliderText(0.5f, 0.5f, 1.5f), x, y, z);
        owned.push_back(mover);
        ResetContactState(mover);
        return mover;
    }
    float Ground(float x, float y, bool expectFound)
    {
        float result[4] = {7, 8, 9, 10};
        EXPECT_EQ(lists.GetGroundHeight(x, y, result), expectFound);
        return result[2];
    }

    CModelManager lists{nullptr};
    CLinkedList* objects = new CLinkedList(); // the collision group of a grid file
    std::vector<CModel*> owned;
};

// Triangle (0, 0, h0), (10, 0, h1), (0, 10, h2) with an upward normal.
std::vector<float> Corner(float h0, float h1, float h2)
{
    return {0, 0, h0, 10, 0, h1, 0, 10, h2};
}

// A horizontal square from (x0, y0) to (x1, y1) at height h, two triangles.
std::vector<float> Square(float x0, float y0, float x1, float y1, float h)
{
    return {x0, y0, h, x1, y0, h, x1, y1, h, x0, y0, h, x1, y1, h, x0, y1, h};
}
const std::vector<float> kTwoUp = {0, 0, 1, 0, 0, 1};
} // namespace

TEST_F(CollisionQueryTest, GroundUnderASlopedTriangleIsItsCentroidHeight)
{
    AddTile(Corner(0, 3, 6), {0, 0, 1});
    EXPECT_FLOAT_EQ(Ground(1, 1, true), 3.0f);
    EXPECT_FLOAT_EQ(Ground(2, 6, true), 3.0f);
}

TEST_F(CollisionQueryTest, GroundMissesEdgesZeroHeightsAndFarPoints)
{
    AddTile(Square(0, 0, 10, 10, 2), kTwoUp);
    AddTile(Square(20, 0, 30, 10, 0), kTwoUp);
    // The shared diagonal of the two triangles.
    EXPECT_FLOAT_EQ(Ground(5, 5, false), kNoHeight);
    // A height of exactly 0 is found but not taken.
    EXPECT_FLOAT_EQ(Ground(25, 2, true), kNoHeight);
    // Outside every tile's box.
    EXPECT_FLOAT_EQ(Ground(50, 50, false), kNoHeight);
    EXPECT_FLOAT_EQ(Ground(8, 2, true), 2.0f);
}

TEST_F(CollisionQueryTest, GroundResultKeepsTheCallersValuesWhenNothingIsTaken)
{
    float result[4] = {7, 8, 9, 10};
    EXPECT_FALSE(lists.GetGroundHeight(1, 1, result));
    EXPECT_EQ(result[0], 7.0f);
    EXPECT_EQ(result[1], 8.0f);
    EXPECT_EQ(result[2], kNoHeight);
    EXPECT_EQ(result[3], 10.0f);

    AddTile(Corner(4, 4, 4), {0, 0, 1});
    EXPECT_TRUE(lists.GetGroundHeight(1, 2, result));
    EXPECT_EQ(result[0], 1.0f);
    EXPECT_EQ(result[1], 2.0f);
    EXPECT_EQ(result[2], 4.0f);
    EXPECT_EQ(result[3], 0.0f);
}

TEST_F(CollisionQueryTest, HighestGroundWinsAndTilesThatAreNotReadyDoNotCount)
{
    AddTile(Corner(1, 1, 1), {0, 0, 1});
    AddTile(Corner(5, 5, 5), {0, 0, 1});
    CModel* loading = AddTile(Corner(9, 9, 9), {0, 0, 1});
    loading->m_ready = 0;
    EXPECT_FLOAT_EQ(Ground(1, 1, true), 5.0f);
    // A tile whose first corner lies above the top of the ground segment is never hit.
    AddTile({0, 0, 1500, 10, 0, 0, 0, 10, 0}, {0, 0, 1});
    EXPECT_FLOAT_EQ(Ground(1, 1, true), 5.0f);
}

TEST_F(CollisionQueryTest, CapsuleEndsFindTheHighestFloorBelowOneHundred)
{
    Add(objects, MakeReadyModel(L"Platform", MeshColliderText(Square(-5, -5, 5, 5, 1), kTwoUp)));
    Add(objects, MakeReadyModel(L"Roof", MeshColliderText(Square(-5, -5, 5, 5, 120), kTwoUp)));
    // The roof lies far outside the mover's bounding sphere and is not tested at all.
    CModel* mover = Mover(1, 2, 0);
    ASSERT_TRUE(lists.CollideModel(mover, objects));
    EXPECT_EQ(mover->m_floor, 1);
    EXPECT_FLOAT_EQ(mover->m_floorHeight, 1.0f);
    EXPECT_FLOAT_EQ(mover->m_floorPoint[0], 1.0f);
    EXPECT_FLOAT_EQ(mover->m_floorPoint[1], 2.0f);
    EXPECT_FLOAT_EQ(mover->m_floorPoint[2], 1.0f);
    EXPECT_EQ(mover->m_wall, 0);
    EXPECT_FLOAT_EQ(mover->m_wallDistance, kNoWall);
}

TEST_F(CollisionQueryTest, ASurfaceAtOneHundredAndTwentyIsNeverAFloor)
{
    Add(objects, MakeReadyModel(L"Roof", MeshColliderText(Square(-5, -5, 5, 5, 120), kTwoUp)));
    CModel* mover = Mover(1, 2, 119);
    ASSERT_TRUE(lists.CollideModel(mover, objects));
    EXPECT_EQ(mover->m_floor, 0);
    EXPECT_FLOAT_EQ(mover->m_floorHeight, kNoHeight);
}

TEST_F(CollisionQueryTest, WallsAreSteepTrianglesNearestToTheCapsule)
{
    // Two vertical walls facing the mover at x = 2 and x = 2.3, normals pointing back at it.
    const std::vector<float> nearWall = {2, -5, -5, 2, 5, -5, 2, 0, 5};
    const std::vector<float> farWall = {2.3f, -5, -5, 2.3f, 5, -5, 2.3f, 0, 5};
    Add(objects, MakeReadyModel(L"FarWall", MeshColliderText(farWall, {-1, 0, 0})));
    Add(objects, MakeReadyModel(L"NearWall", MeshColliderText(nearWall, {-1, 0, 0})));
    CModel* mover = Mover(1.8f, 0, 0);
    ASSERT_TRUE(lists.CollideModel(mover, objects));
    EXPECT_EQ(mover->m_wall, 1);
    EXPECT_NEAR(mover->m_wallDistance, 0.2f, 1e-5f);
    EXPECT_FLOAT_EQ(mover->m_wallNormal[0], -1.0f);
    EXPECT_FLOAT_EQ(mover->m_wallNormal[1], 0.0f);
    EXPECT_FLOAT_EQ(mover->m_wallNormal[2], 0.0f);
    EXPECT_EQ(mover->m_floor, 0);
}

// A wall in the plane x = 2 facing the mover (-x), a rectangle from (y0, z0) to (y1, z1) made of two
// triangles; their shared diagonal passes beside the points the tests sweep through.
std::string WallPiece(float y0, float y1, float z0, float z1)
{
    return MeshColliderText({2, y0, z0, 2, y1, z0, 2, y1, z1, 2, y0, z0, 2, y1, z1, 2, y0, z1},
                            {-1, 0, 0, -1, 0, 0});
}

TEST_F(CollisionQueryTest, ThreeSweepsFindWallsAlongTheCapsuleAndTheWayOfEachEnd)
{
    // The capsule's ends stand 0.5 and 1.5 above its feet at x = 1.8, 0.2 from the wall plane (within its
    // radius 0.5). A sweep finds a wall where its segment, taken to the plane, falls on the wall: along
    // the capsule from end to end, and from each end back to where that end was before the move (a move
    // along the wall, from y = -0.8 to 0). Each piece of wall lies where only one of the three sweeps
    // falls, and within the capsule's box.
    const struct
    {
        const char* name;
        float y0, y1, z0, z1;
        float fromY; // where the mover stood before the move (then at y = 0)
        bool wall;
    } cases[] = {
        {"across the middle of the capsule", -5, 4, 0.9f, 1.1f, 0, true},
        {"at the lower end", -5, 4, 0.4f, 0.6f, 0, true},
        {"at the upper end", -5, 4, 1.4f, 1.6f, 0, true},
        {"above the upper end", -5, 4, 1.8f, 2.0f, 0, false},
        {"on the lower end's way", -0.5f, -0.25f, 0.4f, 0.6f, -0.8f, true},
        {"on the upper end's way", -0.5f, -0.25f, 1.4f, 1.6f, -0.8f, true},
        {"on the way, but the mover stood still", -0.5f, -0.25f, 0.4f, 0.6f, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CLinkedList* group = new CLinkedList();
        Add(group, MakeReadyModel(L"Wall", WallPiece(c.y0, c.y1, c.z0, c.z1)));
        CModel* mover = Mover(1.8f, c.fromY, 0);
        mover->m_colliderSet->SavePrevious();
        mover->m_mesh->m_skinned = 1; // the collider follows the move, as the character's does
        mover->m_mesh->m_position[1] = 0;
        mover->m_mesh->Update();
        mover->m_colliderSet->Update();
        ASSERT_TRUE(lists.CollideModel(mover, group));
        EXPECT_EQ(mover->m_wall, c.wall ? 1 : 0);
        if (c.wall)
        {
            EXPECT_NEAR(mover->m_wallDistance, 0.2f, 1e-5f);
            EXPECT_FLOAT_EQ(mover->m_wallNormal[0], -1.0f);
        }
        group->Destroy();
    }
}

TEST_F(CollisionQueryTest, MeshScaleFactorSizesTheCapsuleRadius)
{
    // The fourth component of the mover's mesh scale multiplies the capsule's radius 0.5 in the wall
    // sweeps (the first three place its points and stay 1 here; the character's is 0.5).
    const struct
    {
        float scaleW, distance;
        bool wall;
    } cases[] = {
        {1, 0.4f, true}, {0.5f, 0.4f, false}, {0.5f, 0.26f, false}, {0.5f, 0.24f, true}, {0, 0.1f, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "scale " << c.scaleW << ", wall " << c.distance << " away");
        CLinkedList* group = new CLinkedList();
        Add(group, MakeReadyModel(L"Wall", WallPiece(-5, 4, -5, 5)));
        CModel* mover = Mover(2 - c.distance, 0, 0);
        mover->m_colliderSet->SavePrevious();
        mover->m_mesh->m_scale[3] = c.scaleW;
        ASSERT_TRUE(lists.CollideModel(mover, group));
        EXPECT_EQ(mover->m_wall, c.wall ? 1 : 0);
        if (c.wall)
        {
            EXPECT_NEAR(mover->m_wallDistance, c.distance, 1e-5f);
        }
        group->Destroy();
    }
}

TEST_F(CollisionQueryTest, WallCandidatesByMeanNormal)
{
    const struct
    {
        const char* name;
        float nx;
        float nz;
        bool wall;
    } cases[] = {{"just below the limit", 0.5269f, 0.8499f, true}, {"flatter", 0.5103f, 0.86f, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CLinkedList* group = new CLinkedList();
        CModel* slope =
            Add(group, MakeReadyModel(L"Slope", MeshColliderText(Corner(1, 1, 1), {c.nx, 0, c.nz})));
        (void)slope;
        CModel* mover = Mover(1, 1, 0);
        ASSERT_TRUE(lists.CollideModel(mover, group));
        EXPECT_EQ(mover->m_wall, c.wall ? 1 : 0);
        EXPECT_EQ(mover->m_floor, 1);
        group->Destroy();
    }
}

TEST_F(CollisionQueryTest, SkippedModelsAndMissingMovers)
{
    CModel* namesake =
        Add(objects, MakeReadyModel(L"SKELTON", MeshColliderText(Square(-5, -5, 5, 5, 1), kTwoUp)));
    CModel* loading =
        Add(objects, MakeReadyModel(L"Loading", MeshColliderText(Square(-5, -5, 5, 5, 1), kTwoUp)));
    loading->m_ready = 0;
    CModel* ghost = Add(objects, MakeReadyModel(L"Ghost", MeshColliderText(Square(-5, -5, 5, 5, 1), kTwoUp)));
    ghost->m_hasCollider = 0;
    CModel* distant =
        Add(objects, MakeReadyModel(L"Far", MeshColliderText(Square(-5, -5, 5, 5, 1), kTwoUp), 100, 0, 0));
    (void)namesake;
    (void)distant;
    CModel* mover = Mover(1, 2, 0);
    ASSERT_TRUE(lists.CollideModel(mover, objects));
    EXPECT_EQ(mover->m_floor, 0);

    EXPECT_FALSE(lists.CollideModel(nullptr, objects));
    CModel bare;
    bare.m_floorHeight = 5;
    EXPECT_FALSE(lists.CollideModel(&bare, objects));
    EXPECT_EQ(bare.m_floorHeight, 5.0f);
}

TEST_F(CollisionQueryTest, CheckCollisionsResetsAndTestsGroupZeroOfEveryGridFile)
{
    CMainField scene;
    scene.m_modelLists = &lists;
    CModel* mover = Mover(1, 2, 0);
    lists.m_characters->Add(mover);
    mover->m_floor = 1;
    mover->m_wall = 1;
    mover->m_floorHeight = 3;

    // No grid file: the contact state is back at its reset values.
    EXPECT_TRUE(scene.CheckCollisions());
    EXPECT_EQ(mover->m_floor, 0);
    EXPECT_EQ(mover->m_wall, 0);
    EXPECT_FLOAT_EQ(mover->m_floorHeight, kNoHeight);
    EXPECT_FLOAT_EQ(mover->m_wallDistance, kNoWall);

    CGridFile empty(nullptr);
    CGridFile file(nullptr);
    CModel* inGroupOne = new CModel();
    file.AddToGroup(MakeReadyModel(L"Platform", MeshColliderText(Square(-5, -5, 5, 5, 1), kTwoUp)), 0);
    file.AddToGroup(inGroupOne, 1);
    lists.m_gridFiles->Add(&empty);
    lists.m_gridFiles->Add(&file);
    EXPECT_TRUE(scene.CheckCollisions());
    EXPECT_EQ(mover->m_floor, 1);
    EXPECT_FLOAT_EQ(mover->m_floorHeight, 1.0f);

    lists.m_gridFiles->RemoveAt(2);
    lists.m_gridFiles->RemoveAt(1);
    lists.m_characters->RemoveAt(1);
    file.Release(&lists);
    empty.Release(&lists);
    scene.m_modelLists = nullptr;
}
