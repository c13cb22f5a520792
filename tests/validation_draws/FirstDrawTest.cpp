// A frame whose first draw is a vertex buffer without a material of its own, run under the Vulkan
// validation layer: the draw keeps the material block that the frame bound before it, so the layer has
// nothing to report about unset descriptors.

#include "../validation/LayerScene.h"
#include "../scene/CountingField.h"
#include "field/CMainField.h"
#include "field/CModel.h"
#include "field/CModelManager.h"
#include "field/ModelWalk.h"
#include "render/CCommonDevice.h"
#include "render/CLoaderSlots.h"
#include "render/CMesh.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace
{
std::wstring Fixture(const char* name)
{
    const std::string path = std::string(VELOSARI_TEST_DIR) + "/fixtures/" + name;
    return L"Z:" + std::wstring(path.begin(), path.end());
}
} // namespace

TEST(FirstDraw, WithoutAMaterialOfItsOwnReadsTheFramesMaterialBlock)
{
    CCountingField* scene = CreateSceneInGameFolder<CCountingField>();
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(scene->m_device, nullptr);
    ASSERT_TRUE(LayerLogExists())
        << "the validation layer was not loaded (is vulkan-validationlayers installed?)";

    // The only model, as far terrain: the frame's first draw, in the main pass (the shadow pass draws
    // neither far terrain nor anything else here).
    CModel* model = new CModel();
    model->m_device = scene->m_device;
    wcscpy(model->m_path, Fixture("bare.mdl").c_str());
    const int32_t slot = scene->m_device->m_loaderSlots->Take();
    ASSERT_NE(slot, kNoLoaderSlot);
    ASSERT_TRUE(model->Load(slot));
    ASSERT_NE(model->m_mesh, nullptr);
    ASSERT_EQ(model->m_mesh->DrawGroupCount(), 1);
    ASSERT_EQ(model->m_mesh->DrawGroup(0)->Material(0), nullptr);
    LockedAdd(scene->m_modelLists->m_lock, scene->m_modelLists->m_farTerrain, model);

    // What device and pipeline creation reported is the other layer test's business.
    const size_t before = ReadLayerLog().size();
    scene->CDispWindow::Start(); // the frame thread alone: nothing is streamed in
    int readyAt = -1;
    for (int i = 0; i < 6000 && (readyAt < 0 || scene->frames.load() < readyAt + 3); ++i)
    {
        if (readyAt < 0 && model->IsReady())
        {
            readyAt = scene->frames.load();
        }
        Sleep(10);
    }
    ASSERT_TRUE(scene->Stop(10000));
    ASSERT_GE(readyAt, 0) << "the model never became ready";
    EXPECT_GE(scene->frames.load(), readyAt + 3);

    const std::string messages = ReadLayerLog().substr(before);
    EXPECT_TRUE(messages.empty()) << "the validation layer reported, over " << scene->frames.load()
                                  << " frames:\n"
                                  << messages;
}
