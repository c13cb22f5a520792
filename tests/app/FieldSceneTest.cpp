// The field scene on a real device under Wine: what its set-up leaves behind, the display window's
// messages reaching the scene's handlers, and the frame thread running, finishing the start-up
// releases and stopping when asked.
#include "field/CMainField.h"
#include "field/FrameCopy.h"
#include "field/CModelManager.h"
#include "modeldata/LinkedList.h"
#include "render/CCamera.h"
#include "render/CCommonDevice.h"
#include "render/CDescriptorPool.h"
#include "tests/scene/SceneTestWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace
{
// The scene with its steps counted and its input recorded.
class CRecordingField : public CMainField
{
public:
    bool UpdateConstants() override
    {
        CMainField::UpdateConstants();
        frames.fetch_add(1);
        return true;
    }
    void OnKeyDown(uint32_t key, uint16_t repeat, uint16_t data) override
    {
        events.push_back("down " + std::to_string(key) + " " + std::to_string(repeat) + " " +
                         std::to_string(data));
    }
    void OnKeyUp(uint32_t key, uint16_t repeat, uint16_t data) override
    {
        events.push_back("up " + std::to_string(key) + " " + std::to_string(repeat) + " " +
                         std::to_string(data));
    }
    void OnRButtonDown(uint32_t keys, POINT p) override
    {
        events.push_back("rdown " + std::to_string(keys) + " " + std::to_string(p.x) + " " +
                         std::to_string(p.y));
    }
    void OnMouseWheel(uint16_t keys, int16_t delta, POINT p) override
    {
        events.push_back("wheel " + std::to_string(keys) + " " + std::to_string(delta) + " " +
                         std::to_string(p.x) + " " + std::to_string(p.y));
    }

    std::atomic<int> frames{0};
    std::vector<std::string> events;
};

// Waits (bounded) until the frame thread has counted `count` frames.
bool WaitForFrames(CRecordingField& scene, int count)
{
    for (int i = 0; i < 3000 && scene.frames.load() < count; ++i)
    {
        Sleep(10);
    }
    return scene.frames.load() >= count;
}

class FieldScene : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The scene reads its shaders and terrain images relative to the game folder.
        std::wstring game = L"Z:" + std::wstring(VELOSARI_GAME_DIR_W);
        SetCurrentDirectoryW(game.c_str());
        s_parent = CreateSceneTestParent(L"FIELD_SCENE_TEST", L"field scene test");
        s_scene = new CRecordingField();
        s_scene->Create(s_parent, 4, 36, 792, 560);
        s_deferredAfterCreate = s_scene->m_device ? s_scene->m_device->m_deferredReleases.count : -1;
    }

    static HWND s_parent;
    static CRecordingField* s_scene;
    static int64_t s_deferredAfterCreate;
};
HWND FieldScene::s_parent = nullptr;
CRecordingField* FieldScene::s_scene = nullptr;
int64_t FieldScene::s_deferredAfterCreate = 0;
} // namespace

TEST_F(FieldScene, ConstructionSetsTheStreamingSettings)
{
    CMainField field;
    EXPECT_EQ(field.m_frameStep, 1);
    EXPECT_EQ(field.m_tileColumns, 26);
    EXPECT_EQ(field.m_tileRows, 26);
    EXPECT_EQ(field.m_tileLoadRadius, 2);
    EXPECT_EQ(field.m_tileUnloadRadius, 4);
    EXPECT_EQ(field.m_gridLoadRadius, 10);
    EXPECT_EQ(field.m_gridUnloadRadius, 15);
    EXPECT_EQ(field.m_device, nullptr);
    EXPECT_EQ(field.m_modelLists, nullptr);
    EXPECT_EQ(field.m_stop.load(), 0);
    EXPECT_EQ(field.m_frameRate.load(), 0.0);
}

TEST_F(FieldScene, CreateMakesTheDisplayWindowDeviceCameraAndLists)
{
    ASSERT_NE(s_scene->m_device, nullptr);
    ASSERT_NE(s_scene->m_camera, nullptr);

    HWND display = s_scene->m_displayWindow;
    ASSERT_NE(display, nullptr);
    wchar_t text[64] = {};
    GetClassNameW(display, text, 64);
    EXPECT_STREQ(text, L"CLASS_DISPWINDOW");
    GetWindowTextW(display, text, 64);
    EXPECT_STREQ(text, L"DispWindow");
    EXPECT_EQ(GetParent(display), s_parent);
    EXPECT_TRUE(IsWindowVisible(display));
    RECT r;
    GetWindowRect(display, &r);
    MapWindowPoints(nullptr, s_parent, reinterpret_cast<POINT*>(&r), 2); // in the parent's client area
    EXPECT_EQ(r.left, 4);
    EXPECT_EQ(r.top, 36);
    EXPECT_EQ(r.right - r.left, 792);
    EXPECT_EQ(r.bottom - r.top, 560);
    EXPECT_EQ(s_scene->m_displayWidth, 792);
    EXPECT_EQ(s_scene->m_displayHeight, 560);

    CModelManager* lists = s_scene->m_modelLists;
    ASSERT_NE(lists, nullptr);
    EXPECT_EQ(lists->m_device, s_scene->m_device);
    CLinkedList* all[] = {lists->m_characters, lists->m_spare,     lists->m_fieldTiles,
                          lists->m_farTerrain, lists->m_gridFiles, lists->m_masters};
    for (int i = 0; i < 6; ++i)
    {
        ASSERT_NE(all[i], nullptr) << i;
        EXPECT_EQ(all[i]->GetCount(), 0) << i;
        for (int j = 0; j < i; ++j)
        {
            EXPECT_NE(all[i], all[j]);
        }
    }

    EXPECT_EQ(s_scene->m_camera->m_lightPosition.x, 1.0f);
    EXPECT_EQ(s_scene->m_camera->m_lightPosition.y, -1.0f);
    EXPECT_EQ(s_scene->m_camera->m_lightPosition.z, -1.0f);
    EXPECT_EQ(s_scene->m_camera->m_lightIntensity, 0.8f);
    EXPECT_EQ(s_scene->m_camera->m_fieldOfView, 45.0f);
    EXPECT_EQ(s_scene->m_device->m_videoMemoryThreshold, 100.0f);
}

TEST_F(FieldScene, TerrainTexturesSitInTheirOwnPoolRanges)
{
    CCommonDevice1* d = s_scene->m_device;
    ASSERT_NE(d, nullptr);
    EXPECT_NE(d->m_noiseTexture, nullptr);
    for (int i = 0; i < kSplatTextureCount; ++i)
    {
        EXPECT_NE(d->m_splatTextures[i], nullptr) << i;
    }
    CDescriptorPool* pool = d->m_descriptorPool;
    // A range of one for the noise texture, one of nine for the ground textures.
    EXPECT_EQ(pool->UsedMark(d->m_noiseTextureIndex), int32_t(d->m_noiseTextureIndex) + 1);
    for (int i = 0; i < kSplatTextureCount; ++i)
    {
        EXPECT_EQ(pool->UsedMark(d->m_splatTextureIndex + i), int32_t(d->m_splatTextureIndex) + 1) << i;
    }
    EXPECT_NE(d->m_noiseTextureIndex, d->m_splatTextureIndex);
    // Their upload buffers wait for the end of the first frame.
    EXPECT_EQ(s_deferredAfterCreate, 10);
}

TEST_F(FieldScene, DisplayWindowMessagesReachTheHandlers)
{
    HWND display = s_scene->m_displayWindow;
    s_scene->events.clear();
    EXPECT_EQ(SendMessageW(display, WM_KEYDOWN, VK_LEFT, MAKELPARAM(3, 0x14B)), 0);
    EXPECT_EQ(SendMessageW(display, WM_KEYUP, VK_UP, MAKELPARAM(1, 0xC148)), 0);
    SendMessageW(display, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(uint16_t(-5), 20));
    SendMessageW(display, WM_MOUSEWHEEL, MAKEWPARAM(MK_SHIFT, uint16_t(-120)), MAKELPARAM(300, 400));
    std::vector<std::string> expected = {"down 37 3 331", "up 38 1 49480", "rdown 2 -5 20",
                                         "wheel 4 -120 300 400"};
    EXPECT_EQ(s_scene->events, expected);

    // Moving the pointer over the 3D view gives it the keyboard.
    SetFocus(s_parent);
    SendMessageW(display, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
    EXPECT_EQ(GetFocus(), display);
}

TEST_F(FieldScene, FrameThreadRunsReleasesAndStops)
{
    ASSERT_NE(s_scene->m_device, nullptr);
    // A stop flag set before the start is cleared by it.
    s_scene->m_stop = 1;
    s_scene->Start();
    ASSERT_TRUE(WaitForFrames(*s_scene, 3));
    // The first frame released the start-up upload buffers and left the list empty with room for 100.
    EXPECT_EQ(s_scene->m_device->m_deferredReleases.count, 0);
    EXPECT_EQ(s_scene->m_device->m_deferredReleases.capacity, 100u);
    // The scroll values move on with every frame.
    EXPECT_GT(s_scene->m_device->m_sceneConstants.scroll.x, 0.0f);

    EXPECT_TRUE(s_scene->Stop(30000));
    const int frames = s_scene->frames.load();
    EXPECT_EQ(WaitForSingleObject(s_scene->m_frameThread, 0), WAIT_OBJECT_0);
    Sleep(100);
    EXPECT_EQ(s_scene->frames.load(), frames);

    // The scene cleared the offscreen target to 0.8 grey, and the frame copy put that into both back
    // buffers (frames alternate between them), whichever way this platform copies.
    CCommonDevice1* d = s_scene->m_device;
    uint8_t texel[4] = {};
    ASSERT_TRUE(ReadBackTexel(d, d->m_offscreenTarget, D3D12_RESOURCE_STATE_RENDER_TARGET, 100, 900, texel));
    EXPECT_EQ(texel[0], 204);
    EXPECT_EQ(texel[1], 204);
    EXPECT_EQ(texel[2], 204);
    for (int i = 0; i < kBackBufferCount; ++i)
    {
        ASSERT_TRUE(ReadBackTexel(d, d->m_backBuffers[i], D3D12_RESOURCE_STATE_PRESENT, 1900, 10, texel));
        EXPECT_EQ(texel[0], 204) << "back buffer " << i;
        EXPECT_EQ(texel[1], 204) << "back buffer " << i;
        EXPECT_EQ(texel[2], 204) << "back buffer " << i;
    }
}
