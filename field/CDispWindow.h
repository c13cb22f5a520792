// Base class of a scene drawn by Direct3D 12 into a child window, the display window: it creates the
// window, runs the frame thread (measure, update, record, submit, present, wait), and hands the
// window's key and mouse messages to virtual handlers that the scene overrides.
#pragma once

#include "render/D3D12Headers.h"

#include <atomic>
#include <cstdint>

class CCommonDevice1;
class CCamera;
class CArray;

// CPU time of each step of one pass of the frame loop, in milliseconds (for benchmarks).
struct FrameStepTimes
{
    double update = 0;  // frame rate, UpdateConstants, Update, camera
    double record = 0;  // allocator and list reset, RecordFrame, close, CollectUploadCommandLists
    double submit = 0;  // ExecuteCommandLists
    double present = 0; // overlay and Present
    double wait = 0;    // WaitForGpu
    double finish = 0;  // FinishUploads and the deferred releases
};

class CDispWindow
{
public:
    CDispWindow() = default;
    virtual ~CDispWindow() = default;
    CDispWindow(const CDispWindow&) = delete;
    CDispWindow& operator=(const CDispWindow&) = delete;

    // Scene-supplied steps; the base versions do nothing.
    virtual bool Init() { return true; }
    virtual bool Update() { return true; }
    virtual bool DrawOverlay() { return true; }
    virtual bool Create(HWND parent, int32_t x, int32_t y, int32_t width, int32_t height);
    virtual bool Start();
    // The render target handle is the offscreen target's, the depth-stencil handle the depth buffer's.
    virtual bool Render(D3D12_CPU_DESCRIPTOR_HANDLE /*renderTarget*/,
                        D3D12_CPU_DESCRIPTOR_HANDLE /*depthStencil*/)
    {
        return true;
    }
    // Appends the loader command lists whose copies run with this frame.
    virtual bool CollectUploadCommandLists(CArray* /*executionArray*/) { return true; }
    virtual bool FinishUploads() { return true; }
    virtual bool UpdateConstants() { return true; }
    virtual void OnKeyDown(uint32_t /*virtualKey*/, uint16_t /*repeatCount*/, uint16_t /*keyData*/) {}
    virtual void OnKeyUp(uint32_t /*virtualKey*/, uint16_t /*repeatCount*/, uint16_t /*keyData*/) {}
    virtual void OnLButtonDown(uint32_t /*keyState*/, POINT /*point*/) {}
    virtual void OnLButtonUp(uint32_t /*keyState*/, POINT /*point*/) {}
    virtual void OnMButtonDown(uint32_t /*keyState*/, POINT /*point*/) {}
    virtual void OnMButtonUp(uint32_t /*keyState*/, POINT /*point*/) {}
    virtual void OnRButtonDown(uint32_t /*keyState*/, POINT /*point*/) {}
    virtual void OnRButtonUp(uint32_t /*keyState*/, POINT /*point*/) {}
    virtual void OnMouseMove(uint32_t /*keyState*/, POINT /*point*/) {}
    virtual void OnMouseWheel(uint16_t /*keyState*/, int16_t /*wheelDelta*/, POINT /*point*/) {}

    LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static unsigned __stdcall FrameThreadProc(void* scene);
    // One pass of the frame loop: measure, update, record, submit, present, wait, finish uploads and
    // release. executionArray is the loop's reused array; times, when given, receives each step's time.
    void RunFrame(CArray* executionArray, FrameStepTimes* times = nullptr);
    uint32_t RecordFrame();
    // Records the copy of the offscreen target into the current back buffer: the full-screen quad, or,
    // where the quad cannot sample, a plain texture copy giving the same image.
    void RecordQuadCopy(D3D12_CPU_DESCRIPTOR_HANDLE dsv);
    void RecordPlainCopy();
    // Draws the quad copy of a cleared offscreen target once and reads the result back: false when the
    // back buffer did not receive the offscreen target's clear colour.
    bool ProbeQuadCopy();

    // Sets the stop flag and waits (bounded) until the frame thread has left its loop, serving
    // messages sent to this thread meanwhile so that nothing the frame thread waits on can block.
    // True when the thread has ended (or never ran).
    bool StopFrameThread(DWORD timeoutMs);

    CCommonDevice1* m_device = nullptr;
    CCamera* m_camera = nullptr;
    HWND m_displayWindow = nullptr;
    int32_t m_frameStep = 0;
    HANDLE m_frameThread = nullptr;
    int32_t m_displayWidth = 0;
    int32_t m_displayHeight = 0;
    // Shared with the frame thread: the stop flag (set by the UI thread) and the frame rate (read by
    // the title-bar paint).
    std::atomic<uint8_t> m_stop{0};
    std::atomic<double> m_frameRate{0.0};
    // Whether the frame copy draws the quad (set by Start from ProbeQuadCopy).
    bool m_quadCopySamples = true;

private:
    // Descriptor heap, root signature, scene constants, viewport and scissor of the main command list.
    void RecordFramePrologue();
};

LRESULT CALLBACK DispWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
