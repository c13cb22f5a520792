/*
 * Owns the child window of the 3D view and runs its frames. Start checks how the finished picture
 * can be copied, then launches a thread that repeats RunFrame until StopFrameThread sets the stop
 * flag; RunFrame can also be called directly by a thread that has the device to itself. A frame
 * updates the scene, records it into an offscreen target, copies that to the back buffer, submits,
 * draws the overlay, presents and waits for the GPU. That closing wait is what lets each frame
 * reuse the one command allocator and let go of uploads and deferred objects.
 */
#include "field/CDispWindow.h"

#include "field/FrameCopy.h"
#include "field/FrameRate.h"
#include "field/ShutdownWaits.h"
#include "field/WindowHelpers.h"
#include "modeldata/Array.h"
#include "render/CCamera.h"
#include "render/CCommonDevice.h"
#include "render/CDescriptorPool.h"
#include "render/PassTimestamps.h"

#include <d2d1_1.h>
#include <d3d11.h>
#include <process.h>

namespace
{
// The frame-rate counters belong to the frame thread alone.
FrameRateCounter g_frameRateCounter;

constexpr UINT kSceneConstantsParameter = 0;
constexpr UINT kQuadTextureTable = 5;

// The millisecond within the current minute of the system clock.
uint32_t MillisecondOfMinute()
{
    // Runs from 0 to 59999 and wraps each minute: 12 s and 345 ms give 12345. A later reading can
    // therefore be smaller than an earlier one.
    SYSTEMTIME now;
    GetSystemTime(&now);
    return uint32_t(now.wSecond) * 1000u + now.wMilliseconds;
}

// Times the steps of a frame into FrameStepTimes when there is one to fill.
class StepClock
{
public:
    explicit StepClock(FrameStepTimes* times) : m_times(times)
    {
        if (m_times)
        {
            QueryPerformanceFrequency(&m_frequency);
            QueryPerformanceCounter(&m_last);
        }
    }
    // Stores the time since the previous Lap, or since construction for the first, into the field
    // that the member pointer selects, so the laps have to follow the order of the work. 25000
    // ticks at 10 MHz give 2.5 ms.
    void Lap(double FrameStepTimes::*step)
    {
        if (!m_times)
        {
            return;
        }
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        m_times->*step = double(now.QuadPart - m_last.QuadPart) * 1000.0 / double(m_frequency.QuadPart);
        m_last = now;
    }

private:
    FrameStepTimes* m_times;
    LARGE_INTEGER m_frequency = {};
    LARGE_INTEGER m_last = {};
};

void Transition(ID3D12GraphicsCommandList* list, ID3D12Resource* resource, UINT subresource,
                D3D12_RESOURCE_STATES before, D3D12_RESOURCE_STATES after)
{
    D3D12_RESOURCE_BARRIER barrier =
        CD3DX12_RESOURCE_BARRIER::Transition(resource, before, after, subresource);
    list->ResourceBarrier(1, &barrier);
}
} // namespace

bool CDispWindow::Create(HWND parent, int32_t x, int32_t y, int32_t width, int32_t height)
{
    RegisterWindowClass(L"CLASS_DISPWINDOW", DispWndProc);

    m_displayWidth = width;
    m_displayHeight = height;
    m_displayWindow = CreateWindowExW(0, L"CLASS_DISPWINDOW", L"DispWindow", WS_CHILD, x, y, width, height,
                                      parent, nullptr, nullptr, nullptr);
    // Messages sent during CreateWindowExW arrive before this pointer is stored, and DispWndProc
    // hands them to the default procedure. From here on they reach HandleMessage.
    SetWindowLongPtrW(m_displayWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    Init();
    ShowWindow(m_displayWindow, SW_SHOW);
    return true;
}

bool CDispWindow::Start()
{
    // Some drivers bind no descriptor tables (Wine's Direct3D 12 over a Vulkan driver without descriptor
    // indexing): the quad then samples nothing and the window would stay black. Found out once, here,
    // while this thread still owns the device.
    if (m_device && m_device->m_descriptorPool && m_device->m_pipelineStates[1])
    {
        m_quadCopySamples = ProbeQuadCopy();
    }
    // Cleared before the thread exists; a flag left set by an earlier stop would end the new loop
    // before its first frame.
    m_stop.store(0, std::memory_order_release);
    m_frameThread =
        reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &CDispWindow::FrameThreadProc, this, 0, nullptr));
    return true;
}

bool CDispWindow::StopFrameThread(DWORD timeoutMs)
{
    m_stop.store(1, std::memory_order_release);
    // The flag is read between frames only, so the thread still completes the frame it is in and
    // the timeout has to cover that. The wait below takes an absolute tick count as its deadline.
    if (!m_frameThread)
    {
        return true;
    }
    // The frame thread and the timer threads may be waiting on a window of ours.
    return WaitServingSentMessages(m_frameThread, GetTickCount64() + timeoutMs);
}

LRESULT CALLBACK DispWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CDispWindow* scene = reinterpret_cast<CDispWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (scene)
    {
        return scene->HandleMessage(hwnd, message, wParam, lParam);
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CDispWindow::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    const uint32_t keys = uint32_t(wParam);
    switch (message)
    {
    case WM_KEYDOWN:
        OnKeyDown(uint32_t(wParam), LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_KEYUP:
        OnKeyUp(uint32_t(wParam), LOWORD(lParam), HIWORD(lParam));
        return 0;
    case WM_MOUSEMOVE:
        // Passing over the 3D view gives it the keyboard, so the arrow keys reach the scene.
        SetFocus(m_displayWindow);
        OnMouseMove(keys, MessagePoint(lParam));
        break;
    case WM_LBUTTONDOWN:
        OnLButtonDown(keys, MessagePoint(lParam));
        break;
    case WM_LBUTTONUP:
        OnLButtonUp(keys, MessagePoint(lParam));
        break;
    case WM_MBUTTONDOWN:
        OnMButtonDown(keys, MessagePoint(lParam));
        break;
    case WM_MBUTTONUP:
        OnMButtonUp(keys, MessagePoint(lParam));
        break;
    case WM_RBUTTONDOWN:
        OnRButtonDown(keys, MessagePoint(lParam));
        break;
    case WM_RBUTTONUP:
        OnRButtonUp(keys, MessagePoint(lParam));
        break;
    case WM_MOUSEWHEEL:
        // The wheel distance is signed: 0xFF88 has to be read as -120, not 65416. Unlike the other
        // mouse messages, this one carries its position in screen coordinates.
        OnMouseWheel(LOWORD(wParam), int16_t(HIWORD(wParam)), MessagePoint(lParam));
        break;
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

unsigned __stdcall CDispWindow::FrameThreadProc(void* parameter)
{
    CDispWindow* self = static_cast<CDispWindow*>(parameter);
    if (!self->m_device || !self->m_camera)
    {
        // Start-up could not make them; there is nothing to draw with.
        return 1;
    }
    CArray* executionArray = new CArray(sizeof(ID3D12CommandList*));
    while (!self->m_stop.load(std::memory_order_acquire))
    {
        self->RunFrame(executionArray);
    }
    delete executionArray;
    return 1;
}

void CDispWindow::RunFrame(CArray* executionArray, FrameStepTimes* times)
{
    CCommonDevice1* device = m_device;
    StepClock clock(times);
    double rate = 0.0;
    if (MeasureFrameRate(g_frameRateCounter, MillisecondOfMinute(), rate))
    {
        m_frameRate.store(rate, std::memory_order_relaxed);
    }
    UpdateConstants();
    Update();
    m_camera->Update(device);
    clock.Lap(&FrameStepTimes::update);

    // Resetting the allocator is allowed only when the GPU has finished the lists recorded from
    // it, which the WaitForGpu of the previous frame or of the probe ensures.
    device->m_commandAllocator->Reset();
    device->m_commandList->Reset(device->m_commandAllocator, nullptr);
    RecordFrame();
    executionArray->Reset();
    device->m_commandList->Close();
    ID3D12CommandList* mainList = device->m_commandList;
    executionArray->Add(&mainList);
    CollectUploadCommandLists(executionArray);
    clock.Lap(&FrameStepTimes::record);
    device->m_commandQueue->ExecuteCommandLists(UINT(executionArray->count),
                                                executionArray->At<ID3D12CommandList*>(0));
    clock.Lap(&FrameStepTimes::submit);

    // The overlay goes on top of the scene, so it is drawn after the submit, and the Flush sends
    // its commands off before Present. Without a Direct2D context the frame goes out with no
    // overlay.
    if (device->m_d2dDeviceContext)
    {
        device->m_d2dDeviceContext->SetTarget(device->m_d2dTargets[device->m_backBufferIndex]);
        DrawOverlay();
        device->m_d3d11Context->Flush();
    }
    device->Present();
    clock.Lap(&FrameStepTimes::present);
    device->WaitForGpu();
    clock.Lap(&FrameStepTimes::wait);

    // This step and the releases below depend on the GPU wait above: the upload lists have run by
    // then, and the submitted frame no longer uses the objects in m_deferredReleases. Releasing
    // them earlier could free memory the GPU is reading.
    FinishUploads();
    CArray& released = device->m_deferredReleases;
    if (released.count > 0)
    {
        for (int32_t i = 0; i < released.count; ++i)
        {
            (*released.At<IUnknown*>(i))->Release();
        }
        released.Reset();
    }
    clock.Lap(&FrameStepTimes::finish);
}

void CDispWindow::RecordFramePrologue()
{
    CCommonDevice1* d = m_device;
    ID3D12GraphicsCommandList* list = d->m_commandList;
    // A reset command list keeps none of these bindings, so they are set for each recording. The
    // heap is bound before a descriptor table points into it, and an unset scissor rectangle would
    // be empty and clip all drawing.
    ID3D12DescriptorHeap* heaps[] = {d->m_descriptorPool->m_heap};
    list->SetDescriptorHeaps(1, heaps);
    list->SetGraphicsRootSignature(d->m_rootSignature);
    list->SetGraphicsRootConstantBufferView(kSceneConstantsParameter,
                                            d->m_sceneConstantBuffer->GetGPUVirtualAddress());
    D3D12_VIEWPORT viewport = {0.0f, 0.0f, float(d->m_renderWidth), float(d->m_renderHeight), 0.0f, 1.0f};
    D3D12_RECT scissor = {0, 0, d->m_renderWidth, d->m_renderHeight};
    list->RSSetViewports(1, &viewport);
    list->RSSetScissorRects(1, &scissor);
}

uint32_t CDispWindow::RecordFrame()
{
    CPassTimestamps* stamps = m_device->m_passTimestamps;
    // The timestamps are optional and bracket the recording: BeginFrame comes before the first
    // mark, Resolve after the last one.
    if (stamps)
    {
        stamps->BeginFrame();
    }
    MarkPass(m_device, FramePass::FrameStart);
    RecordFramePrologue();
    D3D12_CPU_DESCRIPTOR_HANDLE dsv = CpuStart(m_device->m_dsvHeap);
    Render(m_device->m_offscreenRtvHandle, dsv);
    if (m_quadCopySamples)
    {
        RecordQuadCopy(dsv);
    }
    else
    {
        RecordPlainCopy();
    }
    MarkPass(m_device, FramePass::FrameCopy);
    if (stamps)
    {
        stamps->Resolve(m_device->m_commandList);
    }
    return 1;
}

// Draws the offscreen picture as a textured quad. Expects the offscreen target in the render
// target state and the back buffer in the present state, and returns both to those states, so the
// probe and the frames can call it in turn.
void CDispWindow::RecordQuadCopy(D3D12_CPU_DESCRIPTOR_HANDLE dsv)
{
    CCommonDevice1* d = m_device;
    ID3D12GraphicsCommandList* list = d->m_commandList;
    CDescriptorPool* pool = d->m_descriptorPool;
    Transition(list, d->m_offscreenTarget, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES,
               D3D12_RESOURCE_STATE_RENDER_TARGET, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    list->SetPipelineState(d->m_pipelineStates[1]);
    list->SetGraphicsRootDescriptorTable(kQuadTextureTable, pool->GpuHandle(d->m_offscreenSrvIndex));

    D3D12_CPU_DESCRIPTOR_HANDLE backBufferRtv = CpuStart(d->m_backBufferRtvHeap);
    backBufferRtv.ptr += d->m_backBufferIndex * d->m_backBufferRtvIncrement;
    ID3D12Resource* backBuffer = d->m_backBuffers[d->m_backBufferIndex];
    Transition(list, backBuffer, 0, D3D12_RESOURCE_STATE_PRESENT, D3D12_RESOURCE_STATE_RENDER_TARGET);
    list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    list->IASetVertexBuffers(0, 1, d->m_quadVertexBufferView);
    list->OMSetRenderTargets(1, &backBufferRtv, FALSE, &dsv);
    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    list->ClearRenderTargetView(backBufferRtv, black, 0, nullptr);
    // The scene's depth is lost here; the quad shares the depth buffer, and clearing it to 1.0
    // keeps leftover scene depth from hiding the quad.
    list->ClearDepthStencilView(dsv, D3D12_CLEAR_FLAG_DEPTH, 1.0f, 0, 0, nullptr);
    list->DrawInstanced(4, 1, 0, 0);
    Transition(list, backBuffer, 0, D3D12_RESOURCE_STATE_RENDER_TARGET, D3D12_RESOURCE_STATE_PRESENT);
    Transition(list, d->m_offscreenTarget, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES,
               D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, D3D12_RESOURCE_STATE_RENDER_TARGET);
}

// Needs no descriptor table, shader or draw, which is why it works where the quad samples nothing.
// It leaves both resources in the same states as RecordQuadCopy, so the next frame finds them
// alike either way.
void CDispWindow::RecordPlainCopy()
{
    // The same image as the quad's unfiltered texel copy: both targets are render-sized R8G8B8A8.
    CCommonDevice1* d = m_device;
    ID3D12GraphicsCommandList* list = d->m_commandList;
    ID3D12Resource* backBuffer = d->m_backBuffers[d->m_backBufferIndex];
    Transition(list, d->m_offscreenTarget, 0, D3D12_RESOURCE_STATE_RENDER_TARGET,
               D3D12_RESOURCE_STATE_COPY_SOURCE);
    Transition(list, backBuffer, 0, D3D12_RESOURCE_STATE_PRESENT, D3D12_RESOURCE_STATE_COPY_DEST);
    const CD3DX12_TEXTURE_COPY_LOCATION destination(backBuffer, 0);
    const CD3DX12_TEXTURE_COPY_LOCATION source(d->m_offscreenTarget, 0);
    list->CopyTextureRegion(&destination, 0, 0, 0, &source, nullptr);
    Transition(list, backBuffer, 0, D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_PRESENT);
    Transition(list, d->m_offscreenTarget, 0, D3D12_RESOURCE_STATE_COPY_SOURCE,
               D3D12_RESOURCE_STATE_RENDER_TARGET);
}

// Fills the offscreen target with its clear colour, copies it with the quad and reads the middle
// texel of the back buffer. RecordQuadCopy clears the back buffer to black first, so a quad that
// samples nothing shows as a wrong colour, provided the clear colour is not black itself. It uses
// the frame's allocator and list, so it must finish before the frame thread starts.
bool CDispWindow::ProbeQuadCopy()
{
    CCommonDevice1* d = m_device;
    ID3D12GraphicsCommandList* list = d->m_commandList;
    d->m_commandAllocator->Reset();
    list->Reset(d->m_commandAllocator, nullptr);
    RecordFramePrologue();
    const float* clear = d->m_offscreenClearValue.Color;
    list->ClearRenderTargetView(d->m_offscreenRtvHandle, clear, 0, nullptr);
    RecordQuadCopy(CpuStart(d->m_dsvHeap));
    list->Close();
    ID3D12CommandList* lists[] = {list};
    d->m_commandQueue->ExecuteCommandLists(1, lists);
    d->WaitForGpu();

    uint8_t texel[4] = {};
    if (!ReadBackTexel(d, d->m_backBuffers[d->m_backBufferIndex], D3D12_RESOURCE_STATE_PRESENT,
                       uint32_t(d->m_renderWidth / 2), uint32_t(d->m_renderHeight / 2), texel))
    {
        return true; // nothing learnt: keep the quad
    }
    for (int i = 0; i < 3; ++i)
    {
        // Rounded to the nearest 8-bit value with one step of tolerance: 0.5 becomes 128, and 127
        // to 129 pass. Alpha is not compared.
        const int expected = int(clear[i] * 255.0f + 0.5f);
        if (texel[i] < expected - 1 || texel[i] > expected + 1)
        {
            return false;
        }
    }
    return true;
}
