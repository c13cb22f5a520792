// The generated demo field read by the scene's own loaders: the two start-up models on a real device,
// the ground under the start, the grid files around it, and the character's skeleton moving its legs.

#include "../modeldata/TestFiles.h"
#include "FieldDevice.h"
#include "field/CMainField.h"
#include "field/CColliderSet.h"
#include "field/CGridFile.h"
#include "field/CModel.h"
#include "field/CModelManager.h"
#include "modeldata/Array.h"
#include "modeldata/LinkedList.h"
#include "modeldata/ModelData.h"
#include "render/CCommonDevice.h"
#include "render/CDescriptorPool.h"
#include "render/CLoaderSlots.h"
#include "render/CMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
// Runs in the game folder, as the program does, and goes back to the test folder afterwards.
class DemoFieldTest : public JapaneseLocaleTest
{
protected:
    void SetUp() override
    {
        JapaneseLocaleTest::SetUp();
        GetCurrentDirectoryW(MAX_PATH, m_testFolder);
        const std::wstring game = L"Z:" + std::wstring(VELOSARI_GAME_DIR_W);
        ASSERT_TRUE(SetCurrentDirectoryW(game.c_str()));
    }
    void TearDown() override
    {
        SetCurrentDirectoryW(m_testFolder);
        JapaneseLocaleTest::TearDown();
    }
    // A CPU-only mesh at the origin, ready, for placing collider sets.
    CMesh* ReadyMesh()
    {
        CMesh* mesh = new CMesh(nullptr, nullptr, -1);
        mesh->m_skinned = 0;
        mesh->m_uploadState = kUploadReady;
        mesh->Update();
        return mesh;
    }

    wchar_t m_testFolder[MAX_PATH] = {};
};

class DemoFieldDeviceTest : public DemoFieldTest
{
protected:
    void SetUp() override
    {
        DemoFieldTest::SetUp();
        ASSERT_TRUE(m_field.Create());
    }
    void TearDown() override { DemoFieldTest::TearDown(); }

    FieldDevice m_field;
    CLoaderSlotTable& m_slots = m_field.slots;
    CCommonDevice1& m_device = m_field.device;
};
} // namespace

TEST_F(DemoFieldDeviceTest, StartUpModelsLoadWithTheirColliders)
{
    CModel character;
    ASSERT_TRUE(character.LoadCharacter(&m_device));
    EXPECT_STREQ(character.m_name, L"Skelton");
    ASSERT_NE(character.m_mesh, nullptr);
    EXPECT_GT(character.m_mesh->BoneCount(), 1);
    ASSERT_NE(character.m_colliderSet, nullptr);
    ASSERT_EQ(character.m_colliderSet->GeometryCount(), 1);
    EXPECT_EQ(character.m_colliderSet->Geometry(0)->colliderType, kColliderCapsule);
    EXPECT_GT(character.m_colliderSet->Geometry(0)->radius, 0.0f);

    CModel farTerrain;
    ASSERT_TRUE(farTerrain.LoadFieldLow(&m_device));
    EXPECT_STREQ(farTerrain.m_name, L"FIELD_LOW");
    ASSERT_NE(farTerrain.m_mesh, nullptr);
    EXPECT_EQ(farTerrain.m_mesh->DrawGroupCount(), 1);
    EXPECT_EQ(farTerrain.m_colliderSet, nullptr);
}

TEST_F(DemoFieldTest, GroundUnderTheStartComesFromItsTile)
{
    CModelManager lists(nullptr);
    CModel* tile = new CModel();
    wcscpy(tile->m_name, L"Field14-13");
    tile->m_mesh = ReadyMesh();
    tile->m_colliderSet = new CColliderSet();
    ASSERT_TRUE(tile->m_colliderSet->Load(L"./model/main_field/field/14-13.col"));
    tile->m_colliderSet->BindToMesh(tile->m_mesh);
    ASSERT_TRUE(tile->m_colliderSet->Update());
    tile->m_ready = 1;
    lists.m_fieldTiles->Add(tile);
    float result[4] = {};
    ASSERT_TRUE(lists.GetGroundHeight(0, 0, result));
    EXPECT_GT(result[2], 5.0f);
    EXPECT_LT(result[2], 30.0f);
    lists.m_fieldTiles->RemoveAt(1);
    delete tile;
}

TEST_F(DemoFieldTest, TilesBlendTheNineGroundTextures)
{
    // Without a splat-map count the tile shader has nothing to blend and shows whatever texture is bound.
    for (const wchar_t* path : {L"./model/main_field/field/14-13.mdl", L"./model/main_field/field/1-26.mdl"})
    {
        CModelData tile;
        ASSERT_TRUE(tile.LoadMdl(path)) << path;
        EXPECT_EQ(tile.splatMapCount, 9) << path;
        EXPECT_GT(tile.splatMapTextureLayout, 0) << path;
        ASSERT_EQ(tile.geometries->count, 1) << path;
        const CGeometry* ground = tile.geometries->PointerAt<CGeometry>(0);
        ASSERT_NE(ground, nullptr) << path;
        EXPECT_EQ(ground->isSplatMapLayout, 1) << path;
        EXPECT_GE(ground->splatMapDecalTextureNum, 0) << path;
        EXPECT_LT(ground->splatMapDecalTextureNum, 9) << path;
        tile.Clear();
    }
}

TEST_F(DemoFieldTest, GridFilesAroundTheStartParseIntoLoadableObjects)
{
    CGridFile file(nullptr);
    ASSERT_TRUE(file.ReadLines(L"./gridfile/lod0/p0p0.gmf"));
    file.Parse();
    ASSERT_GE(file.GroupCount(), 1);
    int objects = 0;
    for (int32_t g = 0; g < file.GroupCount(); ++g)
    {
        for (int32_t k = 1; k <= file.Group(g)->GetCount(); ++k)
        {
            CModel* model = static_cast<CModel*>(file.Group(g)->GetAt(k)->data);
            ++objects;
            EXPECT_TRUE(model->m_instanced == 0 || model->m_instanced == 1);
            const DWORD attributes = GetFileAttributesW(model->m_path);
            EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES)
                << testing::PrintToString(std::wstring(model->m_path));
        }
    }
    EXPECT_GT(objects, 0);
    file.Release(nullptr);
}

TEST_F(DemoFieldTest, WalkSwingsTheLegsAboutTheHipsAndLeavesTheHeadAlone)
{
    CModelData* data = new CModelData();
    ASSERT_TRUE(data->LoadMdl(L"./model/character/skelton/skelton.mdl"));
    ASSERT_TRUE(data->LoadAnimation(L"./model/character/skelton/walk.ani", L"WALK"));
    ASSERT_TRUE(data->LoadAnimation(L"./model/character/skelton/stand.ani", L"STAND"));
    CMesh mesh(nullptr, nullptr, -1);
    ASSERT_TRUE(mesh.BuildSkeleton(data));
    ASSERT_TRUE(mesh.BuildAnimations(data));
    mesh.m_skinned = 1;
    ASSERT_EQ(mesh.AnimationCount(), 2);
    int32_t leg = -1;
    int32_t head = -1;
    for (int32_t b = 0; b < mesh.BoneCount(); ++b)
    {
        leg = std::wstring(mesh.Bone(b)->id) == L"LegL" ? b : leg;
        head = std::wstring(mesh.Bone(b)->id) == L"Head" ? b : head;
    }
    ASSERT_GE(leg, 1);
    ASSERT_GE(head, 1);
    // A quarter of the walk (time 3 at speed 10: clock 15): the legs at their widest swing.
    mesh.SetAnimation(0, 10.0f);
    mesh.m_animationClock = 15;
    for (int i = 0; i < 6; ++i)
    {
        mesh.Update(); // past the cross-fade
    }
    const float foot[4] = {-0.5f, 0, 0, 1};
    float moved[4];
    Vector4Transform(moved, foot, mesh.Bone(leg)->finalMatrix);
    const float hip = 7.2f; // the legs' pivot in the generated figure
    EXPECT_NEAR(moved[3], 1.0f, 1e-4f);
    EXPECT_NEAR(std::hypot(moved[1], moved[2] - hip), hip, 1e-3f); // the foot keeps its distance from the hip
    EXPECT_GT(std::fabs(moved[1]), 2.0f);                          // and swings along the walking axis
    EXPECT_NEAR(moved[0], -0.5f, 1e-4f);
    const float top[4] = {0, 0, 16.0f, 1};
    Vector4Transform(moved, top, mesh.Bone(head)->finalMatrix);
    EXPECT_NEAR(moved[2], 16.0f, 0.5f);
    mesh.Release();
    data->Clear();
    delete data;
}

namespace
{
// A ready model with a CPU-only mesh placed at (x, y, 0), scaled and turned about z, and its collider set
// read from a file of the game folder.
CModel* PlacedModel(const wchar_t* name, const wchar_t* collider, float x, float y, float scale, float turn,
                    bool skinned)
{
    CModel* model = new CModel();
    wcscpy(model->m_name, name);
    model->m_mesh = new CMesh(nullptr, nullptr, -1);
    model->m_mesh->m_skinned = skinned ? 1 : 0;
    model->m_mesh->m_uploadState = kUploadReady;
    model->m_mesh->m_position[0] = x;
    model->m_mesh->m_position[1] = y;
    for (float& s : model->m_mesh->m_scale)
    {
        s = scale;
    }
    model->m_mesh->m_rotation[2] = turn;
    model->m_mesh->Update();
    model->m_colliderSet = new CColliderSet();
    EXPECT_TRUE(model->m_colliderSet->Load(collider)) << testing::PrintToString(std::wstring(collider));
    model->m_colliderSet->BindToMesh(model->m_mesh);
    model->m_colliderSet->Update();
    model->m_ready = 1;
    model->m_loaded = 1;
    return model;
}
} // namespace

TEST_F(DemoFieldTest, TheCharacterIsStoppedByWallsAndRocksAndClimbsLowStepsAndThePlatform)
{
    // The character at the start-up scale walks along +x from the origin into one object of the demo
    // field; there is no ground tile, so only the object gives floors.
    struct Case
    {
        const char* what;
        const wchar_t* collider;
        float x, scale, turn;
        bool blocks;
        float top; // height of the object's top above its foot
    } cases[] = {
        {"a wall across the way", L"./model/objects/wall/wall.col", 20, 1, 90, true, 0},
        {"a rock", L"./model/objects/rock/rock.col", 20, 1, 0, true, 0},
        {"a rock whose lower tier stands two units high", L"./model/objects/rock/rock.col", 20, 0.8f, 0, true,
         0},
        {"the smallest rock the field places: two steps, 1.5 and then 0.78 high",
         L"./model/objects/rock/rock.col", 20, 0.6f, 0, false, 2.28f},
        {"a rock lower than the two units the movement climbs", L"./model/objects/rock/rock.col", 20, 0.45f,
         0, false, 1.71f},
        {"the platform", L"./model/objects/platform/platform.col", 25, 1, 0, false, 1.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CMainField scene;
        CModelManager* lists = new CModelManager(nullptr);
        scene.m_modelLists = lists;
        CModel* character =
            PlacedModel(L"SKELTON", L"./model/character/skelton/skelton.col", 0, 0, 0.5f, 0, true);
        CModel* object = PlacedModel(L"Object", c.collider, c.x, 0, c.scale, c.turn, false);
        CGridFile objects(nullptr);
        objects.AddToGroup(object, 0);
        lists->m_characters->Add(character);
        lists->m_gridFiles->Add(&objects);

        scene.OnKeyDown(0x26, 1, 0); // up
        float farthest = 0, highest = 0;
        for (int frame = 0; frame < 200; ++frame)
        {
            scene.MovePlayer(character);
            farthest = std::max(farthest, character->m_mesh->m_position[0]);
            highest = std::max(highest, character->m_mesh->m_position[2]);
        }
        if (c.blocks)
        {
            // Held off by about the capsule's radius, and never lifted.
            EXPECT_LT(farthest, c.x - 0.5f);
            EXPECT_GT(farthest, c.x - 6.0f);
            EXPECT_EQ(highest, 0.0f);
        }
        else
        {
            EXPECT_GT(farthest, c.x);
            EXPECT_NEAR(highest, c.top + 0.1f, 0.05f);
        }

        lists->m_characters->RemoveAt(1);
        lists->m_gridFiles->RemoveAt(1);
        objects.Release(nullptr);
        delete character;
        scene.m_modelLists = nullptr;
        delete lists;
    }
}
