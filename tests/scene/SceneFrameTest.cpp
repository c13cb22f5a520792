// Frames of the real scene with the demo field, recorded by the frame thread on a real device: the
// start-up models become ready and give their loader slots back, and the offscreen target, read back
// afterwards, holds more than the clear colour.

#include "CountingField.h"
#include "SceneTestWindow.h"
#include "field/CMainField.h"
#include "field/CModel.h"
#include "field/CModelManager.h"
#include "field/FrameCopy.h"
#include "field/SceneWalks.h"
#include "modeldata/LinkedList.h"
#include "render/CCamera.h"
#include "render/CCommonDevice.h"
#include "render/CLoaderSlots.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <initializer_list>
#include <set>
#include <string>

namespace
{
// Loads one start-up model as the program does and appends it, named, to its list.
CModel* LoadStartUpModel(CCountingField& scene, bool character, const wchar_t* name, CLinkedList* list)
{
    CModel* model = new CModel();
    const bool loaded =
        character ? model->LoadCharacter(scene.m_device) : model->LoadFieldLow(scene.m_device);
    if (!loaded)
    {
        delete model;
        return nullptr;
    }
    wcscpy(model->m_name, name);
    LockedAdd(scene.m_modelLists->m_lock, list, model);
    return model;
}

std::set<int32_t> SlotsOfWaitingModels(CModelManager* lists)
{
    std::set<int32_t> slots;
    auto note = [&](CModel* model)
    {
        if (!model->IsReady() && model->m_loaderSlot != kNoLoaderSlot)
        {
            slots.insert(model->m_loaderSlot);
        }
    };
    std::lock_guard<std::mutex> hold(lists->m_lock);
    for (CLinkedList* list :
         {lists->m_characters, lists->m_farTerrain, lists->m_fieldTiles, lists->m_masters})
    {
        ForEachEntry<CModel>(list, note);
    }
    ForEachGridObject(lists->m_gridFiles, false, note);
    return slots;
}

bool AnyTileReady(CModelManager* lists)
{
    std::lock_guard<std::mutex> hold(lists->m_lock);
    return FirstEntry<CModel>(lists->m_fieldTiles, [](CModel* tile) { return tile->IsReady(); }) != nullptr;
}
} // namespace

TEST(SceneFrame, DemoFieldDrawsMoreThanTheClearColour)
{
    wchar_t testFolder[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, testFolder);
    const std::wstring game = L"Z:" + std::wstring(VELOSARI_GAME_DIR_W);
    ASSERT_TRUE(SetCurrentDirectoryW(game.c_str()));
    HWND parent = CreateSceneTestParent(L"SCENE_FRAME_TEST", L"scene frame test");

    // The scene lives on to the end of the process, as in the program.
    CCountingField* scene = new CCountingField();
    scene->Create(parent, 0, 0, 800, 600);
    ASSERT_NE(scene->m_device, nullptr);
    ASSERT_NE(scene->m_modelLists, nullptr);
    CModelManager* lists = scene->m_modelLists;
    CModel* character = LoadStartUpModel(*scene, true, L"SKELTON", lists->m_characters);
    CModel* farTerrain = LoadStartUpModel(*scene, false, L"FIELD_LOW", lists->m_farTerrain);
    ASSERT_NE(character, nullptr);
    ASSERT_NE(farTerrain, nullptr);
    const int32_t characterSlot = character->m_loaderSlot;
    const int32_t farTerrainSlot = farTerrain->m_loaderSlot;

    scene->Start();
    // Bounded: enough frames for the start-up uploads, and the first streamed tiles drawn.
    for (int i = 0; i < 6000 && (scene->frames.load() < 20 || !AnyTileReady(lists)); ++i)
    {
        Sleep(10);
    }
    ASSERT_TRUE(scene->Stop(10000));
    SetCurrentDirectoryW(testFolder);

    EXPECT_TRUE(character->IsReady());
    EXPECT_TRUE(farTerrain->IsReady());
    EXPECT_TRUE(AnyTileReady(lists));
    // Every slot still taken belongs to a streamed model that is not ready yet; the start-up models'
    // slots came back (and may serve a streamed model by now).
    const std::set<int32_t> waiting = SlotsOfWaitingModels(lists);
    CLoaderSlotTable* slots = scene->m_device->m_loaderSlots;
    for (int32_t slot = 0; slot < kLoaderSlotCount; ++slot)
    {
        if (slots->IsTaken(slot))
        {
            EXPECT_EQ(waiting.count(slot), 1u) << "slot " << slot;
        }
    }
    EXPECT_EQ(waiting.count(characterSlot) == 0, !slots->IsTaken(characterSlot));
    EXPECT_EQ(waiting.count(farTerrainSlot) == 0, !slots->IsTaken(farTerrainSlot));

    // The shadow pass's two copies of the scene constants stay apart: the field tiles of the shadow pass
    // read the first (pass value 0), every later draw the second (pass value 1), both with the light's
    // values of the shadow pass.
    const auto* mapped = static_cast<const uint8_t*>(scene->m_device->m_mappedSceneConstants);
    ASSERT_NE(mapped, nullptr);
    const Float3 light = scene->m_camera->m_lightPosition;
    for (int region = 0; region < 2; ++region)
    {
        const auto* block = reinterpret_cast<const SceneConstants*>(mapped + region * 1024);
        EXPECT_EQ(block->frameParams.x, 1.0f) << region;
        EXPECT_EQ(block->frameParams.w, float(region)) << region;
        EXPECT_FLOAT_EQ(block->lightPosition[0].x, light.x * 200.0f) << region;
        EXPECT_FLOAT_EQ(block->lightPosition[0].z, light.z * 200.0f) << region;
        EXPECT_EQ(block->lightColor[0].w, 0.5f) << region;
    }

    // Samples over the whole target: the terrain covers the ground half of the view at least.
    CCommonDevice1* device = scene->m_device;
    const float* clear = device->m_offscreenClearValue.Color;
    int samples = 0;
    int drawn = 0;
    for (int row = 0; row < 6; ++row)
    {
        for (int column = 0; column < 8; ++column)
        {
            const uint32_t x = uint32_t((column * 2 + 1) * device->m_renderWidth / 16);
            const uint32_t y = uint32_t((row * 2 + 1) * device->m_renderHeight / 12);
            uint8_t texel[4] = {};
            ASSERT_TRUE(ReadBackTexel(device, device->m_offscreenTarget, D3D12_RESOURCE_STATE_RENDER_TARGET,
                                      x, y, texel));
            ++samples;
            for (int c = 0; c < 3; ++c)
            {
                if (std::abs(int(texel[c]) - int(clear[c] * 255.0f + 0.5f)) > 2)
                {
                    ++drawn;
                    break;
                }
            }
        }
    }
    EXPECT_GE(drawn, samples / 2) << drawn << " of " << samples << " samples differ from the clear colour";
}
