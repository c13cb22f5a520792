/*
 * Gives the GPU tests a window pair, one shared device, and ways to draw a frame and read the
 * result. SharedDevice() initialises the device on the child window of SharedWindows() at first
 * use, and EnsurePipelines() adds what drawing needs. PresentQuadCopy() then records, runs and
 * presents one frame, after which the picture can be checked in the texture with ReadBackTexture()
 * or on the display with CaptureScreen(). Resource states and the device's command list carry over
 * between calls, so each step puts back the states it changed and waits for the GPU before it
 * returns.
 */
#include "GpuTestSupport.h"

#include "render/CDescriptorPool.h"
#include "render/TexImage.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
const wchar_t* const kTestWindowClass = L"VELOSARI_GPU_TEST";

void RegisterTestClass()
{
    // A class name can be registered only once per module, while window pairs may be made
    // repeatedly.
    static bool registered = false;
    if (registered)
    {
        return;
    }
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    wc.lpszClassName = kTestWindowClass;
    RegisterClassExW(&wc);
    registered = true;
}
} // namespace

// The child fills the popup from its top left corner. Messages are pumped once so that those
// posted during creation are handled before a test draws.
CTestWindows::CTestWindows(int x, int y, int width, int height)
{
    RegisterTestClass();
    popup = CreateWindowExW(0, kTestWindowClass, L"GpuTestPopup", WS_POPUP | WS_VISIBLE, x, y, width, height,
                            nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    child = CreateWindowExW(0, kTestWindowClass, L"GpuTestDisplay", WS_CHILD | WS_VISIBLE, 0, 0, width,
                            height, popup, nullptr, GetModuleHandleW(nullptr), nullptr);
    PumpMessages();
}

CTestWindows::~CTestWindows()
{
    if (popup)
    {
        // Destroying the popup destroys its child window too.
        DestroyWindow(popup);
    }
}

// Handles what is queued and returns when the queue is empty; it does not wait for new messages.
void PumpMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Copies mip 0 of the first slice into `out` as tightly packed rows. The texture must be in
// `state` when the copy runs and is returned to it afterwards. The copy takes four bytes per
// texel, so the format must have that size.
bool ReadBackTexture(CCommonDevice& device, ID3D12Resource* texture, D3D12_RESOURCE_STATES state,
                     TexturePixels& out)
{
    ID3D12Device* d3d = device.m_device;
    const D3D12_RESOURCE_DESC desc = DescOf(texture);
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint = {};
    UINT rows = 0;
    UINT64 rowSize = 0;
    UINT64 total = 0;
    // Rows in the buffer are padded to a pitch that is a multiple of 256: a texture 100 texels
    // wide has 400 bytes per row but a pitch of 512.
    d3d->GetCopyableFootprints(&desc, 0, 1, 0, &footprint, &rows, &rowSize, &total);
    const CD3DX12_HEAP_PROPERTIES heap(D3D12_HEAP_TYPE_READBACK);
    const D3D12_RESOURCE_DESC bufferDesc = CD3DX12_RESOURCE_DESC::Buffer(total);
    ID3D12Resource* buffer = nullptr;
    ID3D12CommandAllocator* allocator = nullptr;
    ID3D12GraphicsCommandList* list = nullptr;
    if (FAILED(d3d->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &bufferDesc,
                                            D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
                                            IID_PPV_ARGS(&buffer))) ||
        FAILED(d3d->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_PPV_ARGS(&allocator))) ||
        FAILED(d3d->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator, nullptr,
                                      IID_PPV_ARGS(&list))))
    {
        return false;
    }
    // Only subresource 0 changes state, here and on the way back, so other mips and slices stay as
    // they were.
    const CD3DX12_RESOURCE_BARRIER toCopy =
        CD3DX12_RESOURCE_BARRIER::Transition(texture, state, D3D12_RESOURCE_STATE_COPY_SOURCE, 0);
    const CD3DX12_RESOURCE_BARRIER back =
        CD3DX12_RESOURCE_BARRIER::Transition(texture, D3D12_RESOURCE_STATE_COPY_SOURCE, state, 0);
    list->ResourceBarrier(1, &toCopy);
    const CD3DX12_TEXTURE_COPY_LOCATION destination(buffer, footprint);
    const CD3DX12_TEXTURE_COPY_LOCATION source(texture, 0);
    list->CopyTextureRegion(&destination, 0, 0, 0, &source, nullptr);
    list->ResourceBarrier(1, &back);
    list->Close();
    ID3D12CommandList* lists[] = {list};
    device.m_commandQueue->ExecuteCommandLists(1, lists);
    // The buffer may be mapped, and the list and allocator released, only after the GPU has
    // finished the copy.
    device.WaitForGpu();

    out.width = UINT(desc.Width);
    out.height = desc.Height;
    out.rgba.assign(size_t(out.width) * out.height * 4, 0);
    uint8_t* mapped = nullptr;
    bool ok = SUCCEEDED(buffer->Map(0, nullptr, reinterpret_cast<void**>(&mapped)));
    if (ok)
    {
        for (UINT r = 0; r < rows; ++r)
        {
            // Copied row by row to drop the padding: at 100 texels, row 1 is read at byte 512 and
            // written at byte 400.
            std::memcpy(&out.rgba[size_t(r) * out.width * 4],
                        mapped + footprint.Offset + r * footprint.Footprint.RowPitch, size_t(out.width) * 4);
        }
        buffer->Unmap(0, nullptr);
    }
    list->Release();
    allocator->Release();
    buffer->Release();
    return ok;
}

// `area` is in screen pixels with right and bottom exclusive. `pixels` receives its rows from top
// to bottom as 0x00RRGGBB. Returns false if no shot appears, it cannot be decoded, or the area
// reaches outside it.
bool CaptureScreen(const RECT& area, std::vector<uint32_t>& pixels)
{
    // A screenshot of the X display itself, taken by ImageMagick's import (Wine starts Unix programs by
    // their path), so that what counts is what the display shows rather than what GDI remembers. Wine gives
    // no waitable handle for a Unix process: the shot is renamed into place once complete, and waited for.
    const std::wstring shot = L"/tmp/velosari-gpu-screen-" + std::to_wstring(GetCurrentProcessId()) + L".png";
    // A shot left under the same name would end the wait below at once and be taken for the new
    // one.
    DeleteFileW(shot.c_str());
    std::wstring command = L"/bin/sh -c \"/usr/bin/import -window root " + shot + L".part.png && mv " + shot +
                           L".part.png " + shot + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write into its command line, so it gets the string's own buffer and not a
    // constant.
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
    {
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    bool taken = false;
    // 600 tries with 50 ms between them give the shot about 30 seconds.
    for (int attempt = 0; attempt < 600 && !taken; ++attempt)
    {
        taken = GetFileAttributesW(shot.c_str()) != INVALID_FILE_ATTRIBUTES;
        if (!taken)
        {
            Sleep(50);
        }
    }
    if (!taken)
    {
        return false;
    }
    DirectX::TexMetadata metadata;
    DirectX::ScratchImage image;
    // Forces red, green, blue byte order, which the packing below relies on.
    const HRESULT decoded =
        DirectX::LoadFromWICFile(shot.c_str(), DirectX::WIC_FLAGS_FORCE_RGB, &metadata, image);
    DeleteFileW(shot.c_str());
    // Negative edges are refused before the sizes are compared as unsigned numbers.
    if (FAILED(decoded) || area.left < 0 || area.top < 0 || size_t(area.right) > metadata.width ||
        size_t(area.bottom) > metadata.height)
    {
        return false;
    }
    const DirectX::Image* screen = image.GetImage(0, 0, 0);
    pixels.clear();
    for (LONG y = area.top; y < area.bottom; ++y)
    {
        for (LONG x = area.left; x < area.right; ++x)
        {
            const uint8_t* p = screen->pixels + size_t(y) * screen->rowPitch + size_t(x) * 4;
            // Bytes 0x11, 0x22, 0x33 become 0x00112233; the fourth byte is dropped.
            pixels.push_back(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
        }
    }
    return true;
}

// Made at first use and never destroyed, so the window stays valid for the shared device until the
// process ends.
CTestWindows& SharedWindows()
{
    static CTestWindows* windows = new CTestWindows(100, 80, 640, 360);
    return *windows;
}

// Initialises the device once and returns it even when that failed, so callers must check the
// members they need.
CCommonDevice1& SharedDevice()
{
    static CCommonDevice1* device = []
    {
        CCommonDevice1* d = new CCommonDevice1();
        d->m_stopOnFailure = false;
        if (d->Initialize(SharedWindows().child))
        {
            // Initialize leaves its command list open. It is closed, run and waited for here,
            // because PresentQuadCopy resets the allocator and list, which requires a closed list
            // and an idle GPU.
            d->m_commandList->Close();
            ID3D12CommandList* lists[] = {d->m_commandList};
            d->m_commandQueue->ExecuteCommandLists(1, lists);
            d->WaitForGpu();
        }
        return d;
    }();
    return *device;
}

bool EnsurePipelines(CCommonDevice1& device)
{
    // The first pipeline state stands for the whole set. Otherwise the steps run in order and stop
    // at the first failure, as pipeline states are built from the root signature and the shaders.
    if (device.m_pipelineStates[0])
    {
        return true;
    }
    return device.m_device && device.CreateRootSignature() && device.LoadShaders() &&
           device.CreatePipelineStates();
}

// Copies the texture behind pool slot `view` to the current back buffer and returns what Present()
// reported. Needs the pipelines from EnsurePipelines(), the offscreen target in render target
// state and the back buffer in present state; both are back in those states at the end.
bool PresentQuadCopy(CCommonDevice1& device, uint64_t view, bool clearOffscreen)
{
    // Allowed only while the GPU runs nothing recorded from this allocator, which the wait at the
    // end ensures for the next call.
    device.m_commandAllocator->Reset();
    ID3D12GraphicsCommandList* list = device.m_commandList;
    list->Reset(device.m_commandAllocator, nullptr);
    ID3D12DescriptorHeap* heaps[] = {device.m_descriptorPool->m_heap};
    // The heap has to be set before the descriptor table that points into it.
    list->SetDescriptorHeaps(1, heaps);
    list->SetGraphicsRootSignature(device.m_rootSignature);
    list->SetGraphicsRootConstantBufferView(0, device.m_sceneConstantBuffer->GetGPUVirtualAddress());
    const D3D12_VIEWPORT viewport = {0, 0, float(device.m_renderWidth), float(device.m_renderHeight), 0, 1};
    const D3D12_RECT scissor = {0, 0, device.m_renderWidth, device.m_renderHeight};
    list->RSSetViewports(1, &viewport);
    list->RSSetScissorRects(1, &scissor);
    if (clearOffscreen)
    {
        // Must come before the barrier below, since a target can be cleared only in render target
        // state.
        list->ClearRenderTargetView(device.m_offscreenRtvHandle, device.m_offscreenClearValue.Color, 0,
                                    nullptr);
    }
    const CD3DX12_RESOURCE_BARRIER toShader =
        CD3DX12_RESOURCE_BARRIER::Transition(device.m_offscreenTarget, D3D12_RESOURCE_STATE_RENDER_TARGET,
                                             D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    list->ResourceBarrier(1, &toShader);
    list->SetPipelineState(device.m_pipelineStates[1]);
    list->SetGraphicsRootDescriptorTable(5, device.m_descriptorPool->GpuHandle(view));
    ID3D12Resource* backBuffer = device.m_backBuffers[device.m_backBufferIndex];
    D3D12_CPU_DESCRIPTOR_HANDLE rtv = CpuStart(device.m_backBufferRtvHeap);
    // Steps from the heap's first handle to the current buffer's: index 1 lies one increment
    // further.
    rtv.ptr += SIZE_T(device.m_backBufferIndex) * device.m_backBufferRtvIncrement;
    const D3D12_CPU_DESCRIPTOR_HANDLE dsv = CpuStart(device.m_dsvHeap);
    const CD3DX12_RESOURCE_BARRIER toTarget = CD3DX12_RESOURCE_BARRIER::Transition(
        backBuffer, D3D12_RESOURCE_STATE_PRESENT, D3D12_RESOURCE_STATE_RENDER_TARGET, 0);
    list->ResourceBarrier(1, &toTarget);
    list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    list->IASetVertexBuffers(0, 1, device.m_quadVertexBufferView);
    list->OMSetRenderTargets(1, &rtv, FALSE, &dsv);
    const float red[4] = {1, 0, 0, 1};
    // A pixel the quad does not write stays red, so a missing or partial copy shows in the
    // picture.
    list->ClearRenderTargetView(rtv, red, 0, nullptr);
    list->ClearDepthStencilView(dsv, D3D12_CLEAR_FLAG_DEPTH, 1.0f, 0, 0, nullptr);
    list->DrawInstanced(4, 1, 0, 0);
    const CD3DX12_RESOURCE_BARRIER toPresent = CD3DX12_RESOURCE_BARRIER::Transition(
        backBuffer, D3D12_RESOURCE_STATE_RENDER_TARGET, D3D12_RESOURCE_STATE_PRESENT, 0);
    const CD3DX12_RESOURCE_BARRIER toTargetAgain = CD3DX12_RESOURCE_BARRIER::Transition(
        device.m_offscreenTarget, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE,
        D3D12_RESOURCE_STATE_RENDER_TARGET);
    list->ResourceBarrier(1, &toPresent);
    // Without this the next call's barrier would name a state the offscreen target is not in.
    list->ResourceBarrier(1, &toTargetAgain);
    list->Close();
    ID3D12CommandList* lists[] = {list};
    device.m_commandQueue->ExecuteCommandLists(1, lists);
    const bool presented = device.Present();
    device.WaitForGpu();
    return presented;
}

// Counts on the index having moved on to the next buffer after a present. With two buffers the
// other one is then the one presented: index 0 gives buffer 1, and index 1 gives buffer 0.
ID3D12Resource* PresentedBackBuffer(CCommonDevice& device)
{
    return device.m_backBuffers[(device.m_backBufferIndex + 1) % kBackBufferCount];
}

std::wstring FixturePath(const char* name)
{
    const std::string path = std::string(VELOSARI_TEST_DIR) + "/fixtures/" + name;
    // Widens char by char without a code page, which is right only for ASCII paths.
    return std::wstring(path.begin(), path.end());
}
