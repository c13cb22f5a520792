// The field scene: the one scene of the game. It owns the rendering device and the camera (through its
// display-window base), the six model lists, the streaming settings and busy flags and the player's
// arrow-key flags, and supplies the scene steps of the frame loop.
#pragma once

#include "field/CDispWindow.h"
#include "field/SharedFloat4.h"
#include "field/PlayerMovement.h"
#include "render/GpuFormats.h"

#include <atomic>
#include <cstdint>

class CArray;
class CModel;
class CModelManager;
struct BoundingBox;
struct PixelRect;

// The 1000 ms streaming timer's callback; user data is the scene. Does nothing once the scene stops.
void CALLBACK StreamingTimerProc(UINT timerId, UINT message, DWORD_PTR user, DWORD_PTR, DWORD_PTR);

// Counts one call: true on every period-th call, when the counter starts over at 0.
bool CountToPeriod(int32_t& counter, int32_t period);
// The unloading of far tiles and grid files runs on every 101st frame: true on that frame, and the
// counter starts over.
bool AdvanceUnloadCounter(int32_t& counter);
// The instance records are rebuilt on every 100th frame: true on that frame, and the counter starts over.
bool AdvanceRefillCounter(int32_t& counter);
// View culling of a model-space box placed by the row-major world matrix, seen from eye towards target:
// visible when the box is large against its distance (diagonal more than half the distance from the eye
// to its centre), or when a corner lies within about 45 degrees of the view direction.
bool IsBoxInView(const float* world, const BoundingBox& box, const float* centre, Float3 eye, Float3 target);
// How an instance master of the given type is drawn in the main or the shadow pass. False when the pass
// has no instanced pipeline for the type (shadows of the plain instanced masters): nothing is drawn.
struct MasterPipeline
{
    int32_t pipeline;
    D3D_PRIMITIVE_TOPOLOGY topology;
};
bool MasterPipelineFor(int32_t type, bool shadowPass, MasterPipeline* out);
// The two texture-scroll values, each kept in [0, 1] (a value of exactly 1 stays 1).
void AdvanceScroll(float& first, float& second);
// A busy flag is taken with one atomic test-and-set; whoever finds it taken skips that work this turn.
bool TryTakeBusyFlag(std::atomic<uint8_t>& flag);
void ReleaseBusyFlag(std::atomic<uint8_t>& flag);

class CMainField : public CDispWindow
{
public:
    // Every field zero, then the frame step and the streaming settings.
    CMainField();

    bool Init() override;
    bool Update() override;
    bool Create(HWND parent, int32_t x, int32_t y, int32_t width, int32_t height) override;
    bool Start() override;
    bool Render(D3D12_CPU_DESCRIPTOR_HANDLE renderTarget, D3D12_CPU_DESCRIPTOR_HANDLE depthStencil) override;
    bool UpdateConstants() override;

    bool CollectUploadCommandLists(CArray* executionArray) override;
    bool FinishUploads() override;

    // Render passes of one frame (frame thread, while the frame is recorded).
    bool DrawShadowMap();
    bool DrawObjects();
    bool DrawShadowObjects();
    bool FillInstanceBuffers();
    // Whether a model's mesh lies in the camera's view (IsBoxInView with the camera's eye and target).
    bool IsVisible(CModel* model);
    // The part of the image where the far terrain can still show once the visible field tiles are drawn
    // over it (GroundCover.h); the far terrain is drawn there only.
    PixelRect FarTerrainPixels();

    // Resets each ready character's contact state and collides it with every grid file's group 0.
    bool CheckCollisions();

    // Streaming turn (timer thread, under the tile and grid busy flags): creates and loads the missing
    // tiles of the load window, reads the grid files around the player and loads or attaches their
    // objects. The unload passes (frame thread, every 101st frame, under the same flags) remove the ready
    // tiles and complete grid files outside the keep windows.
    bool LoadFieldTiles();
    bool UnloadFieldTiles();
    bool LoadGridFiles();
    bool LoadGridObjects();
    bool UnloadGridFiles();

    // Player: arrow keys set flags (UI thread); once per frame the movement turns, walks, collides and
    // falls, the idle step (when no arrow key was effective) plays STAND and slows down, and the camera
    // follows. The character is the model called SKELTON; without one they do nothing.
    void OnKeyDown(uint32_t virtualKey, uint16_t repeatCount, uint16_t keyData) override;
    void OnKeyUp(uint32_t virtualKey, uint16_t repeatCount, uint16_t keyData) override;
    bool MovePlayer(CModel* character);
    bool IdlePlayer(CModel* character);
    bool FollowCamera();

    // The scene's part of the shutdown, bounded by timeoutMs in all: no streaming turn starts a loader any
    // more, the streaming timer is killed (once a turn still running has ended), the frame thread leaves
    // its loop, and every loader thread (the masters' too) ends. True when all of that happened in time;
    // false when something still runs. Another call goes on waiting where the last one gave up.
    bool Stop(DWORD timeoutMs);
    bool IsStopping() const { return m_stop.load(std::memory_order_acquire) != 0; }

    Float4 m_lastUnblockedPosition = {};
    CModelManager* m_modelLists = nullptr;
    std::atomic<uint8_t> m_tileBusy{0};
    std::atomic<uint8_t> m_gridBusy{0};
    uint32_t m_streamingTimer = 0;
    // The thread killing the streaming timer while the shutdown waits for it.
    HANDLE m_streamingTimerKill = nullptr;
    CSharedFloat4 m_playerPosition;
    int32_t m_tileColumns = 0;
    int32_t m_tileRows = 0;
    int32_t m_tileLoadRadius = 0;
    int32_t m_tileUnloadRadius = 0;
    int32_t m_gridLoadRadius = 0;
    int32_t m_gridUnloadRadius = 0;
    std::atomic<uint8_t> m_arrowKeys[4] = {}; // LEFT, UP, RIGHT, DOWN held
    PlayerMotion m_playerMotion;
};
