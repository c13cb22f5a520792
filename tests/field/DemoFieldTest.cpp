// The generated demo field read by the scene's own loaders: the two start-up models on a real device,
// the ground under the start, the grid files around it, and the character's skeleton moving its legs.

#include "../modeldata/TestFiles.h"
#include "FieldDevice.h"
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
    const float hip = 3.0f;
    EXPECT_NEAR(moved[3], 1.0f, 1e-4f);
    EXPECT_NEAR(std::hypot(moved[1], moved[2] - hip), hip, 1e-3f); // the foot keeps its distance from the hip
    EXPECT_GT(std::fabs(moved[1]), 1.0f);                          // and swings along the walking axis
    EXPECT_NEAR(moved[0], -0.5f, 1e-4f);
    const float top[4] = {0, 0, 6.8f, 1};
    Vector4Transform(moved, top, mesh.Bone(head)->finalMatrix);
    EXPECT_NEAR(moved[2], 6.8f, 0.5f);
    mesh.Release();
    data->Clear();
    delete data;
}
