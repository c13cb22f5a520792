/*
 * Sets up the field scene, advances it once per frame and shuts it down. Init makes the device,
 * the camera and the terrain textures, Create adds the model lists, and Start sets off the
 * streaming timer. Update runs on the frame thread and shares tiles and grid files with the
 * streaming turns, so both sides take a busy flag before touching them. Stop ends the timer, the
 * frame thread and the loader threads, in that order, against a single deadline.
 */
#include "field/CMainField.h"

#include "field/CColliderSet.h"
#include "field/CModel.h"
#include "field/CModelManager.h"
#include "field/LoaderThreads.h"
#include "field/ShutdownWaits.h"
#include "field/WindowHelpers.h"
#include "render/CCamera.h"
#include "render/CCommonDevice.h"
#include "render/CDescriptorPool.h"
#include "render/CMesh.h"

#include <mmsystem.h>

#include <cstring>

namespace
{
// Frame-thread state of the scene update: the unload counter and the two scroll values.
int32_t g_unloadCounter = 0;
float g_scroll[2] = {0.0f, 0.0f};

const wchar_t* const kNoiseTexturePath = L"./pict/MainField/perlin1.jpg";
const wchar_t* const kSplatTexturePaths[kSplatTextureCount] = {
    L"./pict/MainField/field001.jpg", L"./pict/MainField/field002.jpg", L"./pict/MainField/field003.jpg",
    L"./pict/MainField/field004.jpg", L"./pict/MainField/field005.jpg", L"./pict/MainField/field006.jpg",
    L"./pict/MainField/field007.jpg", L"./pict/MainField/field008.jpg", L"./pict/MainField/field009.jpg"};

const wchar_t* const kPlayerName = L"SKELTON";

} // namespace

bool CountToPeriod(int32_t& counter, int32_t period)
{
    counter += 1;
    // With period 101 and a counter of 0, the first 100 calls leave 1 to 100 and return false; the
    // 101st reaches 101, sets 0 and returns true.
    if (counter >= period)
    {
        counter = 0;
        return true;
    }
    return false;
}

bool AdvanceUnloadCounter(int32_t& counter)
{
    return CountToPeriod(counter, 101);
}

void AdvanceScroll(float& first, float& second)
{
    // Subtracting 1 instead of setting 0 keeps the overshoot, so the scroll speed stays even
    // across the wrap. The first value wraps after about 1000 frames, the second after about 2000.
    first += 0.001f;
    if (first > 1.0f)
    {
        first -= 1.0f;
    }
    second += 0.0005f;
    if (second > 1.0f)
    {
        second -= 1.0f;
    }
}

bool TryTakeBusyFlag(std::atomic<uint8_t>& flag)
{
    // exchange returns the old value, so 0 means the flag was free and is now ours. Acquire pairs
    // with the release store in ReleaseBusyFlag, making the previous holder's changes visible.
    return flag.exchange(1, std::memory_order_acquire) == 0;
}

void ReleaseBusyFlag(std::atomic<uint8_t>& flag)
{
    flag.store(0, std::memory_order_release);
}

CMainField::CMainField()
{
    m_frameStep = 1;
    m_tileColumns = 26;
    m_tileRows = 26;
    // Each unload radius is larger than its load radius (4 against 2, 15 against 10), so a player
    // moving to and fro across a border does not load and drop the same cells repeatedly.
    m_tileLoadRadius = 2;
    m_tileUnloadRadius = 4;
    m_gridLoadRadius = 10;
    m_gridUnloadRadius = 15;
}

bool CMainField::Create(HWND parent, int32_t x, int32_t y, int32_t width, int32_t height)
{
    CDispWindow::Create(parent, x, y, width, height);
    // The lists are given m_device, so they are made after the base class has done its part. The
    // camera is tested because Init leaves it null when the device fails.
    m_modelLists = new CModelManager(m_device);
    if (m_camera)
    {
        m_camera->m_lightPosition = {1.0f, -1.0f, -1.0f};
        m_camera->m_lightIntensity = 0.8f;
    }
    RepaintWindow(m_displayWindow);
    return true;
}

bool CMainField::Init()
{
    m_device = new CCommonDevice1();
    // A device that cannot be made has already said why; nothing below could work without it.
    if (!m_device->Initialize(m_displayWindow))
    {
        return false;
    }
    m_device->CreateRootSignature();
    m_device->LoadShaders();
    m_device->CreatePipelineStates();
    // Meshes go to video memory until it is full.
    m_device->m_videoMemoryThreshold = 100.0f;
    m_camera = new CCamera();

    // Terrain textures, recorded on the main command list that device creation left open.
    CDescriptorPool* pool = m_device->m_descriptorPool;
    D3D12_CPU_DESCRIPTOR_HANDLE handle;
    if (pool->AllocateRange(&m_device->m_noiseTextureIndex, &handle, 1))
    {
        m_device->LoadTexture(&m_device->m_noiseTexture, pool, m_device->m_noiseTextureIndex, 0,
                              kNoiseTexturePath);
    }
    // One range holds all the splat textures: each takes the slot at its offset i from the first
    // index. If the range cannot be had, they are skipped and Init goes on.
    if (pool->AllocateRange(&m_device->m_splatTextureIndex, &handle, kSplatTextureCount))
    {
        for (int i = 0; i < kSplatTextureCount; ++i)
        {
            m_device->LoadTexture(&m_device->m_splatTextures[i], pool, m_device->m_splatTextureIndex, i,
                                  kSplatTexturePaths[i]);
        }
    }
    // A list must be closed before it is executed. The wait lets the texture copies finish before
    // anything reuses the list's allocator, which may not be reset while the GPU still runs its
    // commands.
    m_device->m_commandList->Close();
    ID3D12CommandList* lists[] = {m_device->m_commandList};
    m_device->m_commandQueue->ExecuteCommandLists(1, lists);
    m_device->WaitForGpu();
    return true;
}

bool CMainField::Start()
{
    CDispWindow::Start();
    // Synchronous kill: once the shutdown has stopped the timer, no streaming turn is still running.
    m_streamingTimer = timeSetEvent(1000, 100, StreamingTimerProc, reinterpret_cast<DWORD_PTR>(this),
                                    TIME_PERIODIC | TIME_KILL_SYNCHRONOUS);
    return true;
}

bool CMainField::Stop(DWORD timeoutMs)
{
    // All waits share this deadline: of 5000 ms, a timer kill that takes 3000 leaves 2000 for the
    // frame thread and the loaders together.
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    // A streaming turn that starts from now on does nothing, and one still running starts no loader.
    m_stop.store(1, std::memory_order_release);
    if (m_streamingTimer)
    {
        m_streamingTimerKill = StartTimerKill(m_streamingTimer);
        // Clearing the id keeps a repeated Stop from killing the timer twice; it waits on the kept
        // handle instead, which is closed only once that wait succeeds.
        m_streamingTimer = 0;
    }
    bool ended = true;
    if (m_streamingTimerKill)
    {
        ended = WaitServingSentMessages(m_streamingTimerKill, deadline);
        if (ended)
        {
            CloseHandle(m_streamingTimerKill);
            m_streamingTimerKill = nullptr;
        }
    }
    // The call stands left of && so that it runs even when an earlier wait timed out; the same
    // holds for the loader wait below.
    ended = StopFrameThread(TimeLeft(deadline)) && ended;
    return WaitForLoaderThreads(TimeLeft(deadline)) && ended;
}

bool CMainField::Update()
{
    if (AdvanceUnloadCounter(g_unloadCounter))
    {
        // A streaming turn holding a flag keeps that unloading for the next 101st frame.
        if (TryTakeBusyFlag(m_tileBusy))
        {
            UnloadFieldTiles();
            ReleaseBusyFlag(m_tileBusy);
        }
        if (TryTakeBusyFlag(m_gridBusy))
        {
            UnloadGridFiles();
            ReleaseBusyFlag(m_gridBusy);
        }
    }

    // Every step copes with a missing character: nothing of it is used then.
    CModel* player = m_modelLists->FindModel(kPlayerName);
    MovePlayer(player);
    if (player && player->m_mesh)
    {
        const float* p = player->m_mesh->m_position;
        m_playerPosition = Float4{p[0], p[1], p[2], p[3]};
    }
    else
    {
        m_playerPosition = Float4{0.0f, 0.0f, 0.0f, 0.0f};
    }
    m_modelLists->AdvanceClocks(m_frameStep);
    m_modelLists->UpdateModels();
    player = m_modelLists->FindModel(kPlayerName);
    if (player && player->m_mesh)
    {
        // Mesh first, then colliders, the same order as when the model was built, since the
        // collider set may be bound to this mesh.
        player->m_mesh->Update();
        if (player->m_colliderSet)
        {
            player->m_colliderSet->Update();
        }
    }
    if (player && player->m_keyHeld.load() == 0)
    {
        IdlePlayer(player);
    }
    FollowCamera();
    return true;
}

bool CMainField::UpdateConstants()
{
    AdvanceScroll(g_scroll[0], g_scroll[1]);
    SceneConstants& constants = m_device->m_sceneConstants;
    constants.scroll = {g_scroll[0], g_scroll[1], 0.0f, 0.0f};
    // The frame loop waits for the GPU at the end of each pass, so no earlier frame is still
    // reading the mapped constants when they are overwritten.
    std::memcpy(m_device->m_mappedSceneConstants, &constants, sizeof constants);
    return true;
}
