#include "GpuTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
const wchar_t* const kTestWindowClass = L"VELOSARI_GPU_TEST";

void RegisterTestClass()
{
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

CTestWindows::CTestWindows(int x, int y, int width, int height)
{
    RegisterTestClass();
    popup = CreateWindowExW(0, kTestWindowClass, L"GpuTestPopup", WS_POPUP | WS_VISIBLE, x, y, width, height, nullptr,
                            nullptr, GetModuleHandleW(nullptr), nullptr);
    child = CreateWindowExW(0, kTestWindowClass, L"GpuTestDisplay", WS_CHILD | WS_VISIBLE, 0, 0, width, height, popup,
                            nullptr, GetModuleHandleW(nullptr), nullptr);
    PumpMessages();
}

CTestWindows::~CTestWindows()
{
    if (popup)
    {
        DestroyWindow(popup);
    }
}

void PumpMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

bool ReadBackTexture(CCommonDevice& device, ID3D12Resource* texture, D3D12_RESOURCE_STATES state, TexturePixels& out)
{
    ID3D12Device* d3d = device.m_device;
    const D3D12_RESOURCE_DESC desc = DescOf(texture);
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint = {};
    UINT rows = 0;
    UINT64 rowSize = 0;
    UINT64 total = 0;
    d3d->GetCopyableFootprints(&desc, 0, 1, 0, &footprint, &rows, &rowSize, &total);
    const CD3DX12_HEAP_PROPERTIES heap(D3D12_HEAP_TYPE_READBACK);
    const D3D12_RESOURCE_DESC bufferDesc = CD3DX12_RESOURCE_DESC::Buffer(total);
    ID3D12Resource* buffer = nullptr;
    ID3D12CommandAllocator* allocator = nullptr;
    ID3D12GraphicsCommandList* list = nullptr;
    if (FAILED(d3d->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &bufferDesc, D3D12_RESOURCE_STATE_COPY_DEST,
                                            nullptr, IID_PPV_ARGS(&buffer))) ||
        FAILED(d3d->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_PPV_ARGS(&allocator))) ||
        FAILED(d3d->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator, nullptr, IID_PPV_ARGS(&list))))
    {
        return false;
    }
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
            std::memcpy(&out.rgba[size_t(r) * out.width * 4], mapped + footprint.Offset + r * footprint.Footprint.RowPitch,
                        size_t(out.width) * 4);
        }
        buffer->Unmap(0, nullptr);
    }
    list->Release();
    allocator->Release();
    buffer->Release();
    return ok;
}

bool CaptureScreen(const RECT& area, std::vector<uint32_t>& pixels)
{
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    const bool ok = BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY) != 0;
    GdiFlush();
    if (ok)
    {
        const uint32_t* p = static_cast<const uint32_t*>(bits);
        pixels.assign(p, p + size_t(width) * height);
        for (uint32_t& v : pixels)
        {
            v &= 0x00FFFFFFu;
        }
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return ok;
}

CTestWindows& SharedWindows()
{
    static CTestWindows* windows = new CTestWindows(100, 80, 640, 360);
    return *windows;
}

CCommonDevice1& SharedDevice()
{
    static CCommonDevice1* device = [] {
        CCommonDevice1* d = new CCommonDevice1();
        d->m_stopOnFailure = false;
        if (d->Initialize(SharedWindows().child))
        {
            d->m_commandList->Close();
            ID3D12CommandList* lists[] = {d->m_commandList};
            d->m_commandQueue->ExecuteCommandLists(1, lists);
            d->WaitForGpu();
        }
        return d;
    }();
    return *device;
}

std::wstring FixturePath(const char* name)
{
    const std::string path = std::string(VELOSARI_TEST_DIR) + "/fixtures/" + name;
    return std::wstring(path.begin(), path.end());
}
