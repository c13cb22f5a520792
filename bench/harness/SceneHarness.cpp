/*
 * Drives the real main window and scene from a benchmark, one frame at a time on the calling
 * thread. Create has to succeed first, as the frame and streaming methods use the scene and device
 * without checking them. Frames, streaming turns and message pumping are then separate steps, and
 * Settle combines them until a snapshot of the streaming lists shows nothing left to load, unload
 * or fill. RunFrame notes which back buffer it drew into, and ReadLastFrame relies on that note to
 * fetch the picture.
 */
#include "bench/harness/SceneHarness.h"

#include "app/CMainWindow.h"
#include "field/CGridFile.h"
#include "field/CMainField.h"
#include "field/CModel.h"
#include "field/CModelManager.h"
#include "field/FrameCopy.h"
#include "field/SceneWalks.h"
#include "field/StreamingMath.h"
#include "modeldata/Array.h"
#include "render/CCommonDevice.h"
#include "render/CMesh.h"

#include <shlwapi.h>

#include <map>
#include <mutex>
#include <string>
#include <unordered_set>

namespace
{
const wchar_t* const kCharacterName = L"SKELTON";
// A refill happens on every 100th call of FillInstanceBuffers.
constexpr int32_t kRefillCallsAtMost = 100;

void Transition(ID3D12GraphicsCommandList* list, ID3D12Resource* resource, D3D12_RESOURCE_STATES before,
                D3D12_RESOURCE_STATES after)
{
    const D3D12_RESOURCE_BARRIER barrier = CD3DX12_RESOURCE_BARRIER::Transition(resource, before, after, 0);
    list->ResourceBarrier(1, &barrier);
}

// Ticks become milliseconds through the counter's frequency: 25,000 ticks at 10,000,000 per second
// are 2.5 ms.
double Milliseconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return double(to.QuadPart - from.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

// Names of the tiles in the load window or, with keep, in the unload window. The two differ in
// both centre and radius, so a tile can lie outside the load window and still not be due for
// unloading.
std::unordered_set<std::wstring> TileWindow(CMainField* scene, bool keep)
{
    const Float4 player = scene->m_playerPosition;
    int32_t column = 0;
    int32_t row = 0;
    if (keep)
    {
        TileUnloadCentre(player.x, player.y, scene->m_tileColumns, scene->m_tileRows, column, row);
    }
    else
    {
        TileLoadCentre(player.x, player.y, scene->m_tileColumns, scene->m_tileRows, column, row);
    }
    const StreamingWindow window =
        WindowAround(column, row, keep ? scene->m_tileUnloadRadius : scene->m_tileLoadRadius);
    std::unordered_set<std::wstring> names;
    for (int32_t i = window.firstColumn; i <= window.lastColumn; ++i)
    {
        for (int32_t j = window.firstRow; j <= window.lastRow; ++j)
        {
            // Tiles are numbered from 1, and a window near the edge of the field reaches past
            // them. Those positions are dropped, or tilesWanted would count tiles that cannot load
            // and Settled would never become true.
            if (i >= 1 && i <= scene->m_tileColumns && j >= 1 && j <= scene->m_tileRows)
            {
                wchar_t name[kTextLength];
                TileName(j, i, name);
                names.insert(name);
            }
        }
    }
    return names;
}

// Paths of the grid cells of the load or keep window; with existingOnly, only cells that have a file.
std::unordered_set<std::wstring> GridWindow(CMainField* scene, bool keep, bool existingOnly)
{
    const Float4 player = scene->m_playerPosition;
    const StreamingWindow window = WindowAround(GridCell(player.x), GridCell(player.y),
                                                keep ? scene->m_gridUnloadRadius : scene->m_gridLoadRadius);
    std::unordered_set<std::wstring> paths;
    for (int32_t x = window.firstColumn; x <= window.lastColumn; ++x)
    {
        for (int32_t y = window.firstRow; y <= window.lastRow; ++y)
        {
            wchar_t path[kTextLength];
            GridFilePath(x, y, path);
            // The load window has to skip cells without a file, since they could never complete.
            // The keep window is only used for membership tests, so it needs no disk access.
            if (!existingOnly || PathFileExistsW(path))
            {
                paths.insert(path);
            }
        }
    }
    return paths;
}
} // namespace

// True only when everything wanted is present and nothing outside the keep windows remains. Both
// halves are needed: after a jump, the new tiles can be ready while the old ones are still loaded.
bool StreamingState::Settled() const
{
    return tilesReady == tilesWanted && tilesOutsideKeep == 0 && gridFilesComplete == gridFilesWanted &&
           gridFilesOutsideKeep == 0 && modelsWaiting == 0 && instancesReady == instances &&
           recordsFilled == recordsWanted;
}

bool CSceneHarness::Create(const std::wstring& gameFolder, std::wstring& error)
{
    // This changes the directory of the whole process, so relative paths resolve against the game
    // folder from here on. It comes before the window is built.
    if (!SetCurrentDirectoryW(gameFolder.c_str()))
    {
        error = L"cannot enter the game folder " + gameFolder;
        return false;
    }
    m_window = new CMainWindow();
    // The global is set before Build runs, so code reached from Build can already find the window
    // through it.
    g_mainWindow = m_window;
    m_window->Build();
    CMainField* scene = m_window->m_scene;
    if (!scene || !scene->m_device || !scene->m_camera || !scene->m_modelLists)
    {
        error = L"the scene's device could not be made";
        return false;
    }
    if (scene->m_device->m_failure[0])
    {
        error = scene->m_device->m_failure;
        return false;
    }
    // A missing character fails here, because PlaceCharacter would otherwise return without moving
    // anything.
    if (!scene->m_modelLists->FindModel(kCharacterName))
    {
        error = L"the character could not be loaded";
        return false;
    }
    // What the scene's Start does before the frame thread begins, without starting it.
    if (scene->m_device->m_descriptorPool && scene->m_device->m_pipelineStates[1])
    {
        scene->m_quadCopySamples = scene->ProbeQuadCopy();
    }
    ShowWindow(m_window->m_mainWindow, SW_SHOW);
    UpdateWindow(m_window->m_mainWindow);
    PumpMessages();
    // RunFrame hands this same array to the scene for every frame; its elements are command list
    // pointers.
    m_executionArray = new CArray(sizeof(ID3D12CommandList*));
    return true;
}

CMainField* CSceneHarness::Scene() const
{
    return m_window ? m_window->m_scene : nullptr;
}

CCommonDevice1* CSceneHarness::Device() const
{
    CMainField* scene = Scene();
    return scene ? scene->m_device : nullptr;
}

void CSceneHarness::RunFrame(FrameStepTimes* times)
{
    // Taken before the frame runs, because presenting moves the device on to another back buffer.
    m_lastBackBuffer = Device()->m_backBufferIndex;
    Scene()->RunFrame(m_executionArray, times);
    ++m_frames;
    PumpMessages();
}

// The baseline for frame timing: one clear and one present, with no scene work. It leaves m_frames
// and m_lastBackBuffer alone, so these frames are not counted. Its four times are consecutive
// intervals between the counter readings t0 to t4.
void CSceneHarness::RunEmptyFrame(FrameStepTimes* times)
{
    CCommonDevice1* d = Device();
    LARGE_INTEGER t0, t1, t2, t3, t4;
    QueryPerformanceCounter(&t0);
    ID3D12GraphicsCommandList* list = d->m_commandList;
    // An allocator may be reset only when the GPU has finished the commands recorded from it. The
    // wait at the end of this method ensures that between consecutive empty frames.
    d->m_commandAllocator->Reset();
    list->Reset(d->m_commandAllocator, nullptr);
    ID3D12Resource* backBuffer = d->m_backBuffers[d->m_backBufferIndex];
    D3D12_CPU_DESCRIPTOR_HANDLE rtv = CpuStart(d->m_backBufferRtvHeap);
    // The heap holds one render target view per back buffer, so the handle moves on by index times
    // the descriptor size.
    rtv.ptr += d->m_backBufferIndex * d->m_backBufferRtvIncrement;
    Transition(list, backBuffer, D3D12_RESOURCE_STATE_PRESENT, D3D12_RESOURCE_STATE_RENDER_TARGET);
    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    list->ClearRenderTargetView(rtv, black, 0, nullptr);
    // A back buffer must be in the present state again before it is presented.
    Transition(list, backBuffer, D3D12_RESOURCE_STATE_RENDER_TARGET, D3D12_RESOURCE_STATE_PRESENT);
    list->Close();
    QueryPerformanceCounter(&t1);
    ID3D12CommandList* lists[] = {list};
    d->m_commandQueue->ExecuteCommandLists(1, lists);
    QueryPerformanceCounter(&t2);
    d->Present();
    QueryPerformanceCounter(&t3);
    // A program that only clears and presents waits for each frame to be in the window.
    d->WaitForGpu();
    d->WaitForPresentation();
    QueryPerformanceCounter(&t4);
    if (times)
    {
        *times = FrameStepTimes{};
        times->record = Milliseconds(t0, t1);
        times->submit = Milliseconds(t1, t2);
        times->present = Milliseconds(t2, t3);
        times->wait = Milliseconds(t3, t4);
    }
    PumpMessages();
}

// Calls the timer callback directly with the scene as its user data, so a turn happens exactly
// when the caller asks and not when a timer fires.
void CSceneHarness::StreamingTurn()
{
    StreamingTimerProc(0, 0, reinterpret_cast<DWORD_PTR>(Scene()), 0, 0);
}

void CSceneHarness::PumpMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Moves the character and clears its motion, so that no earlier walk, turn or fall carries over
// into the next frame. Current and target heading are set alike, which leaves no turn to finish.
// Does nothing if the character or its mesh is absent.
void CSceneHarness::PlaceCharacter(float x, float y, float heading)
{
    CMainField* scene = Scene();
    CModel* character = scene->m_modelLists->FindModel(kCharacterName);
    if (!character || !character->m_mesh)
    {
        return;
    }
    CMesh* mesh = character->m_mesh;
    // Below any ground: the next frame's fall step puts the character on the ground under it.
    mesh->m_position[0] = x;
    mesh->m_position[1] = y;
    mesh->m_position[2] = 0.0f;
    mesh->m_rotation[0] = 0.0f;
    mesh->m_rotation[1] = 0.0f;
    mesh->m_rotation[2] = heading + 90.0f; // as the walk leaves it
    character->m_heading = heading;
    character->m_targetHeading = heading;
    character->m_speed = 0.0f;
    character->m_walking = 0;
    character->m_fallTarget = kNoHeight;
    scene->m_playerMotion.fallSpeed = 0.0f;
    // The last unblocked position moves too; otherwise it would still name a place from before the
    // jump.
    scene->m_lastUnblockedPosition = {x, y, 0.0f, mesh->m_position[3]};
    mesh->Update();
}

// Counts what the windows around the player want and what the lists hold. The windows are built
// before the lock is taken, which keeps the file checks out of the locked section. All list counts
// are then made under one hold of the lock, so they describe the same moment.
StreamingState CSceneHarness::Streaming() const
{
    CMainField* scene = Scene();
    CModelManager* lists = scene->m_modelLists;
    const std::unordered_set<std::wstring> loadTiles = TileWindow(scene, false);
    const std::unordered_set<std::wstring> keepTiles = TileWindow(scene, true);
    const std::unordered_set<std::wstring> loadGrid = GridWindow(scene, false, true);
    const std::unordered_set<std::wstring> keepGrid = GridWindow(scene, true, false);

    StreamingState state;
    state.tilesWanted = int32_t(loadTiles.size());
    state.gridFilesWanted = int32_t(loadGrid.size());
    std::map<const CModel*, int32_t> readyInstances;
    std::lock_guard<std::mutex> hold(lists->m_lock);
    ForEachEntry<CModel>(lists->m_fieldTiles,
                         [&](CModel* tile)
                         {
                             const bool ready = tile->IsReady();
                             state.tilesReady += ready && loadTiles.count(tile->m_name) ? 1 : 0;
                             state.tilesOutsideKeep += ready && !keepTiles.count(tile->m_name) ? 1 : 0;
                             // A tile that is not ready counts as waiting wherever it lies, even
                             // outside both windows.
                             state.modelsWaiting += ready ? 0 : 1;
                         });
    ForEachEntry<CGridFile>(lists->m_gridFiles,
                            [&](CGridFile* file)
                            {
                                const bool complete = file->m_complete != 0;
                                state.gridFilesComplete += complete && loadGrid.count(file->m_path) ? 1 : 0;
                                state.gridFilesOutsideKeep +=
                                    complete && !keepGrid.count(file->m_path) ? 1 : 0;
                            });
    ForEachGridObject(lists->m_gridFiles, false,
                      [&](CModel* model)
                      {
                          // Models with m_instanced set are left to the next walk, where they
                          // count as instances and not as waiting models.
                          if (model->m_instanced == 0)
                          {
                              state.modelsWaiting += model->IsReady() ? 0 : 1;
                          }
                      });
    ForEachGridObject(lists->m_gridFiles, true,
                      [&](CModel* model)
                      {
                          if (model->m_instanced != 1)
                          {
                              return;
                          }
                          ++state.instances;
                          CModel* master = model->Master();
                          if (model->IsReady() && master)
                          {
                              ++state.instancesReady;
                              // Ready instances are tallied per master, because the records wanted
                              // below depend on each master's own capacity.
                              ++readyInstances[master];
                          }
                      });
    ForEachEntry<CModel>(lists->m_masters,
                         [&](CModel* master)
                         {
                             if (!master->IsReady())
                             {
                                 // A master that is not ready adds to the waiting models and
                                 // contributes no records, wanted or filled.
                                 ++state.modelsWaiting;
                                 return;
                             }
                             const auto found = readyInstances.find(master);
                             const int32_t ready = found == readyInstances.end() ? 0 : found->second;
                             // The smaller of ready instances and capacity: 120 ready with room
                             // for 100 want 100 records. Without this limit an overfull master
                             // could never match its filled count.
                             state.recordsWanted +=
                                 ready < master->m_instanceCapacity ? ready : master->m_instanceCapacity;
                             state.recordsFilled += master->m_mainInstanceCount;
                         });
    return state;
}

// Runs frames until the streaming state is settled, and returns false if maxFrames pass first.
// With framesPerTurn at 3, turns follow frames 0, 3, 6 and so on; at 1 or less, every frame gets
// one.
bool CSceneHarness::Settle(int32_t maxFrames, int32_t framesPerTurn)
{
    CMainField* scene = Scene();
    for (int32_t frame = 0; frame < maxFrames; ++frame)
    {
        RunFrame();
        if (framesPerTurn <= 1 || frame % framesPerTurn == 0)
        {
            StreamingTurn();
        }
        StreamingState state = Streaming();
        // The unload passes and the refill that the frame update would run on a later 101st or 100th
        // frame, run now: the same code, between frames.
        if (state.tilesOutsideKeep > 0 && TryTakeBusyFlag(scene->m_tileBusy))
        {
            scene->UnloadFieldTiles();
            ReleaseBusyFlag(scene->m_tileBusy);
        }
        if (state.gridFilesOutsideKeep > 0 && TryTakeBusyFlag(scene->m_gridBusy))
        {
            scene->UnloadGridFiles();
            ReleaseBusyFlag(scene->m_gridBusy);
        }
        // Counted afresh, since the unloads may have changed the lists.
        state = Streaming();
        const bool loaded = state.tilesReady == state.tilesWanted &&
                            state.gridFilesComplete == state.gridFilesWanted && state.modelsWaiting == 0 &&
                            state.instancesReady == state.instances;
        // Refilling waits until loading is complete, because every further ready instance could
        // raise the number of records wanted.
        if (loaded && state.recordsFilled != state.recordsWanted)
        {
            // Calls until one reports a refill. As a refill comes on every 100th call, 100 calls
            // reach one from any starting count, and the limit keeps the loop finite.
            for (int32_t i = 0; i < kRefillCallsAtMost && !scene->FillInstanceBuffers(); ++i)
            {
            }
            state = Streaming();
        }
        if (state.Settled())
        {
            return true;
        }
    }
    return false;
}

// Copies the picture of the last RunFrame into rgba, sized to the render size. The buffer is
// zeroed first, and the result is whatever the read-back reports. The source is named as being in
// the present state, where a finished frame leaves it.
bool CSceneHarness::ReadLastFrame(std::vector<uint8_t>& rgba, uint32_t& width, uint32_t& height)
{
    CCommonDevice1* d = Device();
    width = uint32_t(d->m_renderWidth);
    height = uint32_t(d->m_renderHeight);
    rgba.assign(size_t(width) * height * 4, 0);
    return ReadBackTexels(d, d->m_backBuffers[m_lastBackBuffer % kBackBufferCount],
                          D3D12_RESOURCE_STATE_PRESENT, 0, 0, width, height, rgba.data());
}

// Does nothing when there is no scene, so it may also be called after a Create that failed early.
void CSceneHarness::Stop()
{
    if (CMainField* scene = Scene())
    {
        scene->Stop(10000);
    }
}
