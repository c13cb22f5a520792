// Shared pieces of the GPU tests: the display window as the program has it (a child of a popup), one
// device initialised on it for the whole test program, GPU readback and a capture of the screen.
#pragma once

#include "render/CCommonDevice.h"

#include <cstdint>
#include <string>
#include <vector>

// A visible popup window with a child window filling its client area.
class CTestWindows
{
public:
    CTestWindows(int x, int y, int width, int height);
    ~CTestWindows();
    CTestWindows(const CTestWindows&) = delete;
    CTestWindows& operator=(const CTestWindows&) = delete;

    HWND popup = nullptr;
    HWND child = nullptr;
};

// Serves the messages waiting for this thread.
void PumpMessages();

// RGBA8 pixels of one subresource of a 2D texture in a 4-byte format, rows packed.
struct TexturePixels
{
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
    const uint8_t* At(uint32_t x, uint32_t y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};

// Copies subresource 0 of texture (in state `state`, kept) back through the device's queue.
bool ReadBackTexture(CCommonDevice& device, ID3D12Resource* texture, D3D12_RESOURCE_STATES state,
                     TexturePixels& out);

// What the virtual display shows inside the given rectangle (screen coordinates), as 0x00RRGGBB values,
// from a screenshot of the X display. Needs COM on the calling thread (the screenshot is decoded by WIC).
bool CaptureScreen(const RECT& area, std::vector<uint32_t>& pixels);

// The device of the test program: initialised once on a child window of a popup, never released (as the
// program's own device is not). Its main command list has been executed once and is closed.
CCommonDevice1& SharedDevice();
CTestWindows& SharedWindows();

// Makes the shared device's root signature, shaders and pipelines once. False when start-up would stop.
bool EnsurePipelines(CCommonDevice1& device);

// One frame as the frame loop records it around the scene: the offscreen target is cleared (when asked),
// pipeline 1 copies the view in pool slot `view` over the current back buffer (first cleared to red) with
// the full-screen quad, and the frame is executed, presented and waited for.
bool PresentQuadCopy(CCommonDevice1& device, uint64_t view, bool clearOffscreen);

// The back buffer the last Present showed.
ID3D12Resource* PresentedBackBuffer(CCommonDevice& device);

// Unix path of a file in this folder's fixtures.
std::wstring FixturePath(const char* name);
