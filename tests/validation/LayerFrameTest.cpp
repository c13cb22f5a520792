// Frames of the real scene with the demo field, run under the Vulkan validation layer (the test's CTest
// entry loads it and points its messages at a log file): every pipeline the scene draws with, the
// tessellated foliage and its shadows included, must pass without a single message.

#include "LayerScene.h"
#include "field/CMainField.h"
#include "field/CModel.h"
#include "field/CModelManager.h"
#include "field/ModelWalk.h"
#include "modeldata/LinkedList.h"
#include "render/CCommonDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace
{
// Counts the frames after the first whose instance records give both foliage masters instances in the
// shadow pass (trees, type 4, and grass, type 5, drawn by the tessellated shadow pipelines). Runs on the
// frame thread, which alone writes those counts.
class CFoliageFrames : public CMainField
{
public:
    bool UpdateConstants() override
    {
        CMainField::UpdateConstants();
        frames.fetch_add(1);
        if (foliageFrames.load() > 0 || FoliageHasShadowInstances())
        {
            foliageFrames.fetch_add(1);
        }
        return true;
    }
    std::atomic<int> frames{0};
    std::atomic<int> foliageFrames{0};

private:
    bool FoliageHasShadowInstances()
    {
        bool trees = false, grass = false;
        std::lock_guard<std::mutex> hold(m_modelLists->m_lock);
        ForEachEntry<CModel>(m_modelLists->m_masters,
                             [&](CModel* master)
                             {
                                 if (master->IsReady() && master->m_shadowInstanceCount > 0)
                                 {
                                     trees |= master->m_type.load() == 4;
                                     grass |= master->m_type.load() == 5;
                                 }
                             });
        return trees && grass;
    }
};

void AddStartUpModel(CMainField& scene, bool character, const wchar_t* name, CLinkedList* list)
{
    CModel* model = new CModel();
    if (!(character ? model->LoadCharacter(scene.m_device) : model->LoadFieldLow(scene.m_device)))
    {
        delete model;
        ADD_FAILURE() << "start-up model " << std::string(name, name + wcslen(name)) << " did not load";
        return;
    }
    wcscpy(model->m_name, name);
    LockedAdd(scene.m_modelLists->m_lock, list, model);
}
} // namespace

TEST(ValidationLayer, RealFramesOfTheSceneReportNothing)
{
    // The layer writes its log from the start of the device's Vulkan instance on: none is there before.
    DeleteFileW(LayerLogPath().c_str());
    ASSERT_FALSE(LayerLogExists());

    CFoliageFrames* scene = CreateSceneInGameFolder<CFoliageFrames>();
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(scene->m_device, nullptr);
    ASSERT_NE(scene->m_modelLists, nullptr);
    // Without the layer the test would prove nothing: it made its log when the device started.
    ASSERT_TRUE(LayerLogExists())
        << "the validation layer was not loaded (is vulkan-validationlayers installed?)";

    AddStartUpModel(*scene, true, L"SKELTON", scene->m_modelLists->m_characters);
    AddStartUpModel(*scene, false, L"FIELD_LOW", scene->m_modelLists->m_farTerrain);
    scene->Start();
    // Bounded: the first instance refill comes on the 100th frame; a few frames with the foliage follow.
    for (int i = 0; i < 60000 && scene->foliageFrames.load() < 3; ++i)
    {
        Sleep(10);
    }
    ASSERT_TRUE(scene->Stop(10000));
    EXPECT_GE(scene->foliageFrames.load(), 3) << "after " << scene->frames.load() << " frames";

    const std::string messages = ReadLayerLog();
    EXPECT_TRUE(messages.empty()) << "the validation layer reported, over " << scene->frames.load()
                                  << " frames:\n"
                                  << messages;
}
