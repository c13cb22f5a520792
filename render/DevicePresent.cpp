// Presentation of CCommonDevice: the swap chain with its optional 2D overlay, or, where the platform makes no
// swap chain on the window, two back buffers whose finished frame is read by the CPU and drawn into the
// window with GDI on a presenter thread, while the next frame goes on.
#include "render/CCommonDevice.h"

#include "render/CpuPresenter.h"

#include <d3d11on12.h>
#include <d2d1_1.h>
#include <dwrite.h>

#include <cstring>

// Makes a flip-model swap chain at the render size and takes its two back buffers. If a step fails
// after the chain exists, the buffers and the chain are released again, so a false return leaves
// no half-made chain in the members.
bool CCommonDevice::CreateSwapChain(HWND window)
{
    DXGI_SWAP_CHAIN_DESC desc = {};
    desc.BufferDesc.Width = UINT(m_renderWidth);
    desc.BufferDesc.Height = UINT(m_renderHeight);
    desc.BufferDesc.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    desc.SampleDesc.Count = 1;
    desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    desc.BufferCount = kBackBufferCount;
    desc.OutputWindow = window;
    desc.Windowed = TRUE;
    // Flip-discard needs at least two buffers and a single sample each. A buffer's content is
    // undefined once it has been presented, so each frame has to redraw it completely.
    desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
    IDXGISwapChain* first = nullptr;
    if (!window || FAILED(m_factory->CreateSwapChain(m_commandQueue, &desc, &first)) || !first)
    {
        return false;
    }
    // GetCurrentBackBufferIndex is not part of the plain IDXGISwapChain, so the newer interface is
    // queried. The query adds its own reference, and the first one can be dropped.
    first->QueryInterface(IID_PPV_ARGS(&m_swapChain));
    first->Release();
    if (!m_swapChain)
    {
        return false;
    }
    for (int32_t i = 0; i < kBackBufferCount; ++i)
    {
        if (FAILED(m_swapChain->GetBuffer(UINT(i), IID_PPV_ARGS(&m_backBuffers[i]))))
        {
            m_backBuffers[i] = nullptr;
        }
    }
    if (!m_backBuffers[0] || !m_backBuffers[1])
    {
        ReleaseAndClear(m_backBuffers[0]);
        ReleaseAndClear(m_backBuffers[1]);
        ReleaseAndClear(m_swapChain);
        return false;
    }
    // The chain decides which buffer comes first, so the index is asked for and not assumed to be
    // 0.
    m_backBufferIndex = m_swapChain->GetCurrentBackBufferIndex();
    return true;
}

// Layers Direct2D over the D3D12 device: a D3D11On12 device on the same queue, a Direct2D device
// on top of it, and one bitmap target for each back buffer. It reads m_swapChain unchecked, so
// CreateSwapChain must have succeeded before. A non-null m_d2dDeviceContext marks a complete
// overlay, which is why later failures clear it.
void CCommonDevice::CreateOverlay(HWND window)
{
    // Every step may be missing on a platform; the overlay then stays null and the frame loop skips it.
    IUnknown* queues[] = {m_commandQueue};
    // Direct2D needs BGRA support from its D3D11 device. Sharing the command queue puts the
    // overlay's work in submission order with the frame's own.
    if (FAILED(D3D11On12CreateDevice(m_device, D3D11_CREATE_DEVICE_BGRA_SUPPORT, nullptr, 0, queues, 1, 0,
                                     &m_d3d11Device, &m_d3d11Context, nullptr)) ||
        !m_d3d11Device)
    {
        m_d3d11Device = nullptr;
        m_d3d11Context = nullptr;
        return;
    }
    m_d3d11Device->QueryInterface(IID_PPV_ARGS(&m_d3d11On12Device));
    D2D1_FACTORY_OPTIONS options = {};
    D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory1), &options,
                      reinterpret_cast<void**>(&m_d2dFactory));
    DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                        reinterpret_cast<IUnknown**>(&m_dwriteFactory));
    IDXGIDevice* dxgiDevice = nullptr;
    m_d3d11Device->QueryInterface(IID_PPV_ARGS(&dxgiDevice));
    // None of the results above were checked one by one; this test requires all three interfaces
    // before going on.
    if (m_d3d11On12Device && m_d2dFactory && dxgiDevice)
    {
        m_d2dFactory->CreateDevice(dxgiDevice, &m_d2dDevice);
    }
    ReleaseAndClear(dxgiDevice);
    if (m_d2dDevice)
    {
        m_d2dDevice->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, &m_d2dDeviceContext);
    }
    m_d2dRtvHeap = nullptr;
    D3D12_DESCRIPTOR_HEAP_DESC heapDesc = {};
    heapDesc.Type = D3D12_DESCRIPTOR_HEAP_TYPE_RTV;
    heapDesc.NumDescriptors = kBackBufferCount;
    if (FAILED(m_device->CreateDescriptorHeap(&heapDesc, IID_PPV_ARGS(&m_d2dRtvHeap))))
    {
        m_d2dRtvHeap = nullptr;
    }
    // The distance between descriptors depends on the hardware, so it has to be queried.
    m_d2dRtvIncrement = int32_t(m_device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_RTV));
    if (!m_d2dDeviceContext || !m_d2dRtvHeap)
    {
        ReleaseAndClear(m_d2dDeviceContext);
        return;
    }
    // Direct2D measures bitmaps in units of 1/96 inch: at 144 dpi a target 1920 pixels wide is
    // 1280 units wide.
    const float dpi = float(GetDpiForWindow(window));
    // The unknown format means that the surface's own is taken. The wrapped buffers are bound as
    // render targets only and cannot be sampled, hence the cannot-draw option.
    const D2D1_BITMAP_PROPERTIES1 properties = {{DXGI_FORMAT_UNKNOWN, D2D1_ALPHA_MODE_PREMULTIPLIED},
                                                dpi,
                                                dpi,
                                                D2D1_BITMAP_OPTIONS_TARGET | D2D1_BITMAP_OPTIONS_CANNOT_DRAW,
                                                nullptr};
    // Leaving this loop early relies on the targets not reached being null, since the check after
    // it looks at both.
    for (int32_t i = 0; i < kBackBufferCount; ++i)
    {
        if (FAILED(m_swapChain->GetBuffer(UINT(i), IID_PPV_ARGS(&m_d2dBuffers[i]))))
        {
            m_d2dBuffers[i] = nullptr;
            break;
        }
        D3D12_CPU_DESCRIPTOR_HANDLE handle = CpuStart(m_d2dRtvHeap);
        handle.ptr += SIZE_T(i) * m_d2dRtvIncrement;
        D3D12_RENDER_TARGET_VIEW_DESC rtv = {};
        rtv.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        rtv.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2D;
        m_device->CreateRenderTargetView(m_d2dBuffers[i], &rtv, handle);
        D3D11_RESOURCE_FLAGS flags = {D3D11_BIND_RENDER_TARGET, 0, 0, 0};
        // Acquiring the wrapped buffer expects it in the render-target state, and releasing it
        // moves it to the present state. With the overlay on, the frame's own command list must
        // therefore leave that last transition to the wrapper.
        if (FAILED(m_d3d11On12Device->CreateWrappedResource(
                m_d2dBuffers[i], &flags, D3D12_RESOURCE_STATE_RENDER_TARGET, D3D12_RESOURCE_STATE_PRESENT,
                IID_PPV_ARGS(&m_wrappedBuffers[i]))))
        {
            m_wrappedBuffers[i] = nullptr;
            break;
        }
        IDXGISurface* surface = nullptr;
        m_wrappedBuffers[i]->QueryInterface(IID_PPV_ARGS(&surface));
        if (!surface ||
            FAILED(m_d2dDeviceContext->CreateBitmapFromDxgiSurface(surface, &properties, &m_d2dTargets[i])))
        {
            m_d2dTargets[i] = nullptr;
        }
        ReleaseAndClear(surface);
    }
    if (!m_d2dTargets[0] || !m_d2dTargets[1])
    {
        // Half an overlay is none: the frame loop must not set a missing target.
        ReleaseAndClear(m_d2dDeviceContext);
    }
}

// Builds the path without a swap chain in the order buffers, fence, presenter, because the
// presenter is given the fence and reads the buffers through its callback. The lambda captures
// this, so the device object must outlive the presenter's thread.
bool CCommonDevice::CreateCpuPresentTargets()
{
    const D3D12_RESOURCE_DESC desc =
        CD3DX12_RESOURCE_DESC::Tex2D(DXGI_FORMAT_R8G8B8A8_UNORM, UINT64(m_renderWidth), UINT(m_renderHeight),
                                     1, 1, 1, 0, D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
    // Back buffers in memory the CPU reads directly once the frame's GPU work is done; where the platform
    // cannot make them, device-side back buffers whose frame the GPU copies into a readback buffer.
    m_cpuReadableBackBuffers = CreateCpuReadableBackBuffers(desc);
    if (!m_cpuReadableBackBuffers && !CreateReadbackPresentTargets(desc))
    {
        return false;
    }
    // The fence starts at 0 and the first frame signals 1, so no frame counts as finished before
    // it was submitted.
    if (FAILED(m_device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(&m_presentFence))))
    {
        m_presentFence = nullptr;
        return false;
    }
    m_presenter = new CCpuPresenter(m_window, m_renderWidth, m_renderHeight, m_presentFence,
                                    [this](uint32_t index, uint8_t* pixels, uint32_t rowPitch)
                                    { return ReadPresentedPixels(index, pixels, rowPitch); });
    m_backBufferIndex = 0;
    return true;
}

// Tries back buffers in CPU-visible memory and proves them with a one-texel read. On false both
// pointers are null again, and the caller can fill them with device-side textures.
bool CCommonDevice::CreateCpuReadableBackBuffers(const D3D12_RESOURCE_DESC& desc)
{
    // These two arguments make a custom heap: system memory (L0) with cached, write-back pages,
    // which the CPU reads quickly.
    const CD3DX12_HEAP_PROPERTIES cpuHeap(D3D12_CPU_PAGE_PROPERTY_WRITE_BACK, D3D12_MEMORY_POOL_L0);
    for (int32_t i = 0; i < kBackBufferCount; ++i)
    {
        if (FAILED(m_device->CreateCommittedResource(&cpuHeap, D3D12_HEAP_FLAG_NONE, &desc,
                                                     D3D12_RESOURCE_STATE_PRESENT, nullptr,
                                                     IID_PPV_ARGS(&m_backBuffers[i]))))
        {
            ReleaseAndClear(m_backBuffers[0]);
            ReleaseAndClear(m_backBuffers[1]);
            return false;
        }
        // Reading a texture's memory wants it mapped, and it stays so; some platforms map no textures
        // and read them all the same (the read below finds out).
        m_backBuffers[i]->Map(0, nullptr, nullptr);
    }
    // A platform may make such textures but not read them.
    uint8_t texel[4];
    // The box's end is exclusive, so it covers exactly one texel of 4 bytes. Testing the first
    // buffer is enough, since both were made from the same description and heap.
    const D3D12_BOX first = {0, 0, 0, 1, 1, 1};
    if (FAILED(m_backBuffers[0]->ReadFromSubresource(texel, 4, 4, 0, &first)))
    {
        ReleaseAndClear(m_backBuffers[0]);
        ReleaseAndClear(m_backBuffers[1]);
        return false;
    }
    return true;
}

// Makes, for each back buffer, a readback buffer plus the allocator and command list that
// PresentThroughCpu uses to copy into it.
bool CCommonDevice::CreateReadbackPresentTargets(const D3D12_RESOURCE_DESC& desc)
{
    const CD3DX12_HEAP_PROPERTIES deviceHeap(D3D12_HEAP_TYPE_DEFAULT);
    for (int32_t i = 0; i < kBackBufferCount; ++i)
    {
        if (FAILED(m_device->CreateCommittedResource(&deviceHeap, D3D12_HEAP_FLAG_NONE, &desc,
                                                     D3D12_RESOURCE_STATE_PRESENT, nullptr,
                                                     IID_PPV_ARGS(&m_backBuffers[i]))))
        {
            m_backBuffers[i] = nullptr;
            return false;
        }
    }
    UINT64 total = 0;
    // One footprint serves both buffers because they share a description. Its row pitch is rounded
    // up to 256 bytes: a width of 1000 pixels needs 4000 bytes and gets 4096.
    m_device->GetCopyableFootprints(&desc, 0, 1, 0, &m_readbackFootprint, nullptr, nullptr, &total);
    const CD3DX12_HEAP_PROPERTIES readbackHeap(D3D12_HEAP_TYPE_READBACK);
    const D3D12_RESOURCE_DESC bufferDesc = CD3DX12_RESOURCE_DESC::Buffer(total);
    for (int32_t i = 0; i < kBackBufferCount; ++i)
    {
        if (FAILED(m_device->CreateCommittedResource(&readbackHeap, D3D12_HEAP_FLAG_NONE, &bufferDesc,
                                                     D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
                                                     IID_PPV_ARGS(&m_readback[i]))) ||
            FAILED(m_device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT,
                                                    IID_PPV_ARGS(&m_presentAllocator[i]))) ||
            FAILED(m_device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, m_presentAllocator[i],
                                               nullptr, IID_PPV_ARGS(&m_presentList[i]))))
        {
            m_readback[i] = nullptr;
            m_presentList[i] = nullptr;
            return false;
        }
        // A new list is open for recording. It is closed here because PresentThroughCpu starts
        // with Reset, which needs a closed list.
        m_presentList[i]->Close();
    }
    return true;
}

// On the swap-chain path the result belongs to this frame; on the CPU path it tells how the last
// frame already drawn went.
bool CCommonDevice::Present()
{
    switch (m_presentPath)
    {
    case PresentPath::SwapChain:
        return SUCCEEDED(m_swapChain->Present(1, 0));
    case PresentPath::Cpu:
        return PresentThroughCpu();
    default:
        return false;
    }
}

// Blocks until the presenter has drawn everything handed over. Without a presenter there is
// nothing to wait for, and the answer is true.
bool CCommonDevice::WaitForPresentation()
{
    return m_presenter ? m_presenter->WaitUntilPending(0) : true;
}

// Lets one frame stay in the presenter's hands, so the buffer of the frame before it is free
// again.
void CCommonDevice::WaitForPresentationBeforeLast()
{
    if (m_presenter)
    {
        m_presenter->WaitUntilPending(1);
    }
}

// Queues the copy where one is needed, signals the fence behind it and hands the buffer to the
// presenter without waiting for the GPU.
bool CCommonDevice::PresentThroughCpu()
{
    const uint32_t index = uint32_t(m_backBufferIndex % kBackBufferCount);
    if (!m_cpuReadableBackBuffers)
    {
        // The readback buffer of this index was drawn two frames ago; the presenter is done with it
        // (WaitForGpu saw to that).
        ID3D12Resource* backBuffer = m_backBuffers[index];
        ID3D12GraphicsCommandList* list = m_presentList[index];
        // An allocator may be reset only when the GPU has finished the commands recorded from it,
        // so the wait for the earlier frame must come before this call.
        m_presentAllocator[index]->Reset();
        list->Reset(m_presentAllocator[index], nullptr);
        const CD3DX12_RESOURCE_BARRIER toCopy = CD3DX12_RESOURCE_BARRIER::Transition(
            backBuffer, D3D12_RESOURCE_STATE_PRESENT, D3D12_RESOURCE_STATE_COPY_SOURCE);
        list->ResourceBarrier(1, &toCopy);
        const CD3DX12_TEXTURE_COPY_LOCATION destination(m_readback[index], m_readbackFootprint);
        const CD3DX12_TEXTURE_COPY_LOCATION source(backBuffer, 0);
        list->CopyTextureRegion(&destination, 0, 0, 0, &source, nullptr);
        // The buffer goes back to the present state, in which the next use of this index expects
        // it.
        const CD3DX12_RESOURCE_BARRIER back = CD3DX12_RESOURCE_BARRIER::Transition(
            backBuffer, D3D12_RESOURCE_STATE_COPY_SOURCE, D3D12_RESOURCE_STATE_PRESENT);
        list->ResourceBarrier(1, &back);
        list->Close();
        ID3D12CommandList* lists[] = {list};
        // The copy goes to the frame's own queue, so it reads the buffer after the rendering
        // submitted before it.
        m_commandQueue->ExecuteCommandLists(1, lists);
    }
    // The presenter draws the frame once the GPU is past this point, while the next frame is made; the
    // next frame renders into the other buffer, as a swap chain would hand it out, once WaitForGpu has
    // seen the presenter done with it.
    m_commandQueue->Signal(m_presentFence, ++m_presentFenceValue);
    const bool drawn = m_presenter->Hand(index, m_presentFenceValue);
    // The two buffers take turns: after index 1 comes (1 + 1) % 2 = 0.
    m_backBufferIndex = (index + 1) % kBackBufferCount;
    return drawn;
}

// Runs on the presenter's thread while the next frame is being recorded. Nothing may render or
// copy into the buffers of this index until it returns.
bool CCommonDevice::ReadPresentedPixels(uint32_t index, uint8_t* pixels, uint32_t rowPitch)
{
    const uint32_t rowBytes = uint32_t(m_renderWidth) * 4;
    if (m_cpuReadableBackBuffers)
    {
        return SUCCEEDED(m_backBuffers[index]->ReadFromSubresource(
            pixels, rowPitch, rowPitch * uint32_t(m_renderHeight), 0, nullptr));
    }
    void* mapped = nullptr;
    const UINT sourcePitch = m_readbackFootprint.Footprint.RowPitch;
    // The range tells the driver which bytes the CPU will read, so that they are current in its
    // cache.
    const D3D12_RANGE readRange = {0, SIZE_T(sourcePitch) * UINT(m_renderHeight)};
    if (FAILED(m_readback[index]->Map(0, &readRange, &mapped)) || !mapped)
    {
        return false;
    }
    // Rows are copied one by one because the pitches may differ: at 1000 pixels 4000 bytes are
    // taken from each 4096-byte source row, and the padding is left behind.
    for (int32_t row = 0; row < m_renderHeight; ++row)
    {
        std::memcpy(pixels + size_t(row) * rowPitch,
                    static_cast<const uint8_t*>(mapped) + size_t(row) * sourcePitch, rowBytes);
    }
    // An empty range states that the CPU changed nothing in the buffer.
    const D3D12_RANGE nothingWritten = {0, 0};
    m_readback[index]->Unmap(0, &nothingWritten);
    return true;
}
