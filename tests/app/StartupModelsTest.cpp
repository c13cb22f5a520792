// The application object's start-up loads on the demo field, on a scene of its own: the character with
// its two animations and the far terrain, named and in their lists, waiting for the frame thread.
#include "AppTestSupport.h"
#include "app/CMainWindow.h"
#include "field/CMainField.h"
#include "field/CModel.h"
#include "field/CModelManager.h"
#include "modeldata/LinkedList.h"
#include "modeldata/ModelData.h"
#include "render/CMesh.h"

#include <gtest/gtest.h>

#include <clocale>

namespace
{
CModel* First(CLinkedList* list)
{
    CListNode* node = list->GetAt(1);
    return node ? static_cast<CModel*>(node->data) : nullptr;
}
} // namespace

TEST(StartupModels, CharacterWithWalkThenStandAndTheFarTerrainJoinTheirLists)
{
    // The program reads the demo field relative to the game folder, under the locale it sets.
    CGameFolder folder;
    ASSERT_TRUE(folder.Entered());
    setlocale(LC_ALL, "Japanese");
    HWND parent = CreateParentWindow(L"STARTUP_MODELS_TEST", 0, 0, 800, 600);
    CMainField* scene = new CMainField();
    scene->Create(parent, 4, 36, 792, 560);
    ASSERT_NE(scene->m_device, nullptr);
    CModelManager* lists = scene->m_modelLists;
    ASSERT_NE(lists, nullptr);

    CMainWindow application;
    application.m_scene = scene;
    application.LoadStartupModels();

    ASSERT_EQ(lists->m_characters->GetCount(), 1);
    CModel* character = First(lists->m_characters);
    ASSERT_NE(character, nullptr);
    // Renamed from the model file's id to the name the scene looks the player up by.
    EXPECT_STREQ(character->m_name, L"SKELTON");
    EXPECT_EQ(lists->FindModel(L"SKELTON"), character);
    EXPECT_TRUE(character->IsLoaded());
    EXPECT_FALSE(character->IsReady()) << "the frame thread finishes the upload";
    EXPECT_NE(character->m_colliderSet, nullptr);

    ASSERT_NE(character->m_modelData, nullptr);
    ASSERT_EQ(character->m_modelData->animations->count, 2);
    EXPECT_STREQ(character->m_modelData->animations->PointerAt<CAnimation>(0)->name, L"WALK");
    EXPECT_STREQ(character->m_modelData->animations->PointerAt<CAnimation>(1)->name, L"STAND");
    CMesh* mesh = character->m_mesh;
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->AnimationCount(), 2);
    EXPECT_STREQ(mesh->Animation(0)->name, L"WALK");
    EXPECT_STREQ(mesh->Animation(1)->name, L"STAND");
    for (int a = 0; a < 2; ++a)
    {
        // The mesh's own copies, with every channel of the files.
        EXPECT_NE(mesh->Animation(a), character->m_modelData->animations->PointerAt<CAnimation>(a));
        EXPECT_EQ(mesh->Animation(a)->channels->count,
                  character->m_modelData->animations->PointerAt<CAnimation>(a)->channels->count);
        EXPECT_GT(mesh->Animation(a)->channels->count, 0);
    }
    // No animation chosen yet: the first copy plays at its start speed.
    EXPECT_EQ(mesh->m_currentAnimation, 0);
    EXPECT_EQ(mesh->m_animationSpeed, 1.0f);
    EXPECT_EQ(mesh->m_animationClock, 0);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(mesh->m_scale[i], 0.5f) << i;
    }
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(mesh->m_position[i], 0.0f) << i;
    }

    ASSERT_EQ(lists->m_farTerrain->GetCount(), 1);
    CModel* farTerrain = First(lists->m_farTerrain);
    ASSERT_NE(farTerrain, nullptr);
    EXPECT_STREQ(farTerrain->m_name, L"FIELD_LOW");
    EXPECT_EQ(lists->FindModel(L"FIELD_LOW"), farTerrain);
    EXPECT_TRUE(farTerrain->IsLoaded());
    ASSERT_NE(farTerrain->m_mesh, nullptr);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(farTerrain->m_mesh->m_scale[i], 1.0f) << i;
    }

    for (CLinkedList* list : {lists->m_spare, lists->m_fieldTiles, lists->m_gridFiles, lists->m_masters})
    {
        EXPECT_EQ(list->GetCount(), 0);
    }
}
