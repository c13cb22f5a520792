// The real game scene driven in-process, for benchmarks and long runs: the game's own main window,
// display window, device, scene and start-up models, built as the program builds them, with the frames
// run one at a time on the calling thread (the thread that owns the windows) and the streaming turns run
// synchronously between them. Nothing is started behind the caller's back: no frame thread and no timer,
// unless the caller starts the scene as the program does (Scene()->Start()) instead of running frames.
#pragma once

#include "field/CDispWindow.h"

#include <cstdint>
#include <string>
#include <vector>

class CArray;
class CCommonDevice1;
class CMainField;
class CMainWindow;

// Where the streaming stands around the player: the tiles and grid files of the load windows, what the
// unload passes would still remove, the masters and the instance records.
struct StreamingState
{
    int32_t tilesWanted = 0;       // valid tiles of the load window
    int32_t tilesReady = 0;        // of those, listed and ready
    int32_t tilesOutsideKeep = 0;  // listed tiles that the next unload pass removes
    int32_t gridFilesWanted = 0;   // existing grid files of the load window
    int32_t gridFilesComplete = 0; // of those, listed and complete
    int32_t gridFilesOutsideKeep = 0;
    int32_t modelsWaiting = 0; // listed tiles, plain grid objects and masters not yet ready
    int32_t instances = 0;     // instances in complete grid files
    int32_t instancesReady = 0;
    int32_t recordsWanted = 0; // main instance records the ready instances call for (capped per master)
    int32_t recordsFilled = 0; // main instance records of the last refill

    // Everything of the load windows loaded and uploaded, nothing left for an unload pass, every
    // instance attached and recorded.
    bool Settled() const;
};

class CSceneHarness
{
public:
    CSceneHarness() = default;
    CSceneHarness(const CSceneHarness&) = delete;
    CSceneHarness& operator=(const CSceneHarness&) = delete;

    // Makes the game folder the working directory and builds the game's windows, scene and start-up
    // models there (CMainWindow::Build), shows the main window and serves its first messages. False, with
    // the reason in `error`, when the device or the start-up models could not be made.
    bool Create(const std::wstring& gameFolder, std::wstring& error);

    CMainWindow* Window() const { return m_window; }
    CMainField* Scene() const;
    CCommonDevice1* Device() const;

    // One pass of the game's frame loop on this thread (CDispWindow::RunFrame), then this thread's
    // window messages.
    void RunFrame(FrameStepTimes* times = nullptr);
    // The empty frame on the same device and window: the current back buffer cleared and presented
    // through the device's presentation, then the GPU wait and the wait until the frame is in the window.
    // times gets record, submit, present and wait (both waits).
    void RunEmptyFrame(FrameStepTimes* times = nullptr);
    // One turn of the streaming timer's callback, on this thread (it waits for the loaders of the tiles
    // and plain objects it starts; masters load in the background).
    void StreamingTurn();
    // Serves the window messages waiting for this thread.
    void PumpMessages();

    // Puts the character at (x, y) on the ground, facing `heading` degrees, standing: as if it had walked
    // there and stopped (the camera follow places the camera on the next frame).
    void PlaceCharacter(float x, float y, float heading);
    StreamingState Streaming() const;
    // Runs frames, a streaming turn every `framesPerTurn` frames, and the unload passes and the instance
    // refill as soon as they have work, until the streaming has settled. False when it has not within
    // maxFrames frames.
    bool Settle(int32_t maxFrames, int32_t framesPerTurn);

    // Frames run by RunFrame so far.
    uint64_t FrameCount() const { return m_frames; }
    // The picture of the frame RunFrame presented last (render size, RGBA rows from the top).
    bool ReadLastFrame(std::vector<uint8_t>& rgba, uint32_t& width, uint32_t& height);
    // The scene's shutdown (no more streaming turns; a started frame thread is stopped).
    void Stop();

private:
    CMainWindow* m_window = nullptr;
    CArray* m_executionArray = nullptr;
    uint64_t m_frames = 0;
    uint64_t m_lastBackBuffer = 0;
};
