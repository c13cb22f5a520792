/*
 * Brings up the Direct3D 12 objects that rendering shares, and provides the wait that brings the
 * CPU back in step with the GPU. Initialize works in dependency order: the DXGI factory feeds
 * adapter selection, the chosen device makes the queue, fence and main command list, and the back
 * buffers, heaps, depth targets, constants and views follow. Results are kept in members, and a
 * missing essential object ends the sequence through Fail with the earlier ones left in place. The
 * main list is still open on success, so its recorded work takes effect once the caller closes and
 * executes it.
 */
#include "render/CCommonDevice.h"

#include "render/AdapterSelection.h"
#include "render/CDescriptorPool.h"
#include "render/CLoaderSlots.h"
#include "render/CpuPresenter.h"
#include "render/FatalMessage.h"

#include <cstring>

namespace
{
// Adapters from a DXGI factory. Devices are asked for through ID3D12Device1 and fall back to the base
// interface where the platform has no newer one; nothing the program calls needs more.
class CDxgiAdapterSource : public CAdapterSource
{
public:
    // The factory is borrowed without AddRef, so it must outlive this object.
    explicit CDxgiAdapterSource(IDXGIFactory4* factory) : m_factory(factory) {}
    ~CDxgiAdapterSource() override
    {
        // Releases whatever the caller has not taken. A caller that keeps the device and adapter
        // sets those two members to null first, which turns their release here into a no-op.
        ReleaseAndClear(m_current);
        ReleaseAndClear(m_device);
        ReleaseAndClear(m_adapter);
    }

    bool Describe(uint32_t adapter, bool* software) override
    {
        if (!Open(adapter))
        {
            return false;
        }
        DXGI_ADAPTER_DESC1 desc = {};
        m_current->GetDesc1(&desc);
        *software = (desc.Flags & DXGI_ADAPTER_FLAG_SOFTWARE) != 0;
        return true;
    }
    // Passing a null output pointer asks whether creation would succeed without making a device.
    // Success is then reported as S_FALSE, so the test has to be SUCCEEDED and not a comparison
    // with S_OK.
    bool Probe(uint32_t adapter, D3D_FEATURE_LEVEL level) override
    {
        return Open(adapter) &&
               SUCCEEDED(D3D12CreateDevice(m_current, level, __uuidof(ID3D12Device), nullptr));
    }
    bool Create(uint32_t adapter, D3D_FEATURE_LEVEL level) override
    {
        return Open(adapter) && Keep(m_current, level);
    }
    bool CreateOnWarp(D3D_FEATURE_LEVEL level) override
    {
        IDXGIAdapter1* warp = nullptr;
        if (FAILED(m_factory->EnumWarpAdapter(IID_PPV_ARGS(&warp))) || !warp)
        {
            return false;
        }
        const bool made = Keep(warp, level);
        // Drops the reference from the enumeration. On success Keep has added one of its own, so
        // m_adapter stays valid after this.
        warp->Release();
        return made;
    }

    // What the chosen creation made; the caller takes the references.
    ID3D12Device* m_device = nullptr;
    IDXGIAdapter1* m_adapter = nullptr;

private:
    // Makes the adapter at this index current. The last one opened is cached, so Describe, Probe
    // and Create on the same index share one enumeration.
    bool Open(uint32_t adapter)
    {
        // The pointer is tested as well because m_currentIndex starts at 0, which would otherwise
        // look like adapter 0 being open already.
        if (m_current && m_currentIndex == adapter)
        {
            return true;
        }
        ReleaseAndClear(m_current);
        // An index past the last adapter gives DXGI_ERROR_NOT_FOUND, so false also tells a caller
        // counting upwards where the list ends. The old adapter is released first because this
        // call overwrites the pointer.
        if (m_factory->EnumAdapters1(adapter, &m_current) == DXGI_ERROR_NOT_FOUND || !m_current)
        {
            m_current = nullptr;
            return false;
        }
        m_currentIndex = adapter;
        return true;
    }
    // Makes the device and stores it together with its adapter. On failure both members keep their
    // former values.
    bool Keep(IDXGIAdapter1* adapter, D3D_FEATURE_LEVEL level)
    {
        ID3D12Device* device = nullptr;
        ID3D12Device1* device1 = nullptr;
        HRESULT hr = D3D12CreateDevice(adapter, level, IID_PPV_ARGS(&device1));
        if (hr == S_OK && device1)
        {
            // The rest of the code works with the base interface. QueryInterface adds a reference
            // for it, so releasing device1 leaves the device alive through that one.
            device1->QueryInterface(IID_PPV_ARGS(&device));
            device1->Release();
        }
        else
        {
            hr = D3D12CreateDevice(adapter, level, IID_PPV_ARGS(&device));
        }
        if (hr != S_OK || !device)
        {
            ReleaseAndClear(device);
            return false;
        }
        m_device = device;
        m_adapter = adapter;
        // The caller releases its own reference to the adapter, through m_current or warp, so the
        // stored pointer needs a second one.
        adapter->AddRef();
        return true;
    }

    IDXGIFactory4* m_factory;
    IDXGIAdapter1* m_current = nullptr;
    uint32_t m_currentIndex = 0;
};

// The 0 after arraySize is the mip count and asks for the full chain: a 2048 x 2048 texture gets
// 12 levels, 1920 x 1080 gets 11. The views made in Initialize select level 0.
D3D12_RESOURCE_DESC Texture2D(DXGI_FORMAT format, UINT64 width, UINT height, UINT16 arraySize,
                              D3D12_RESOURCE_FLAGS flags)
{
    return CD3DX12_RESOURCE_DESC::Tex2D(format, width, height, arraySize, 0, 1, 0, flags);
}

// Returns the new resource with one reference, or null on failure, which the caller must test.
// Buffers have to pass a null clear value, and upload-heap resources must start in GENERIC_READ.
ID3D12Resource* CommittedResource(ID3D12Device* device, D3D12_HEAP_TYPE heapType,
                                  const D3D12_RESOURCE_DESC& desc, D3D12_RESOURCE_STATES state,
                                  const D3D12_CLEAR_VALUE* clear)
{
    const CD3DX12_HEAP_PROPERTIES heap(heapType, 1, 1);
    ID3D12Resource* resource = nullptr;
    if (FAILED(device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, state, clear,
                                               IID_PPV_ARGS(&resource))))
    {
        return nullptr;
    }
    return resource;
}

ID3D12DescriptorHeap* DescriptorHeap(ID3D12Device* device, D3D12_DESCRIPTOR_HEAP_TYPE type, UINT count)
{
    // Flags stay zero, so the heap is not shader-visible, as render-target and depth-stencil heaps
    // require.
    D3D12_DESCRIPTOR_HEAP_DESC desc = {};
    desc.Type = type;
    desc.NumDescriptors = count;
    ID3D12DescriptorHeap* heap = nullptr;
    if (FAILED(device->CreateDescriptorHeap(&desc, IID_PPV_ARGS(&heap))))
    {
        return nullptr;
    }
    return heap;
}

void CreateColourRtv(ID3D12Device* device, ID3D12Resource* resource, D3D12_CPU_DESCRIPTOR_HANDLE handle)
{
    D3D12_RENDER_TARGET_VIEW_DESC rtv = {};
    rtv.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    rtv.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2D;
    device->CreateRenderTargetView(resource, &rtv, handle);
}
} // namespace

// The deferred-release list stores interface pointers, hence an element size of one pointer.
CCommonDevice::CCommonDevice() : m_deferredReleases(sizeof(IUnknown*))
{
    // COM is initialised per thread, so this covers the thread that constructs the device object
    // and no other.
    CoInitialize(nullptr);
}

CCommonDevice::~CCommonDevice()
{
    delete m_presenter;
}

bool CCommonDevice::Fail(const wchar_t* text)
{
    size_t n = 0;
    // Copies at most 1023 characters, since the bound n + 1 < 1024 keeps the last element free for
    // the terminator. Longer text is cut off.
    for (; text[n] && n + 1 < size_t(kFailureTextLength); ++n)
    {
        m_failure[n] = text[n];
    }
    m_failure[n] = L'\0';
    if (m_stopOnFailure)
    {
        ShowFatalMessage(m_failure);
    }
    return false;
}

// Needs m_factory. The source object collects the device and adapter while SelectAdapter tries
// candidates, and their references then move into this object.
bool CCommonDevice::CreateDeviceOnAdapter()
{
    CDxgiAdapterSource source(m_factory);
    const AdapterChoice choice = SelectAdapter(source);
    if (choice.adapter == kNoAdapter || !source.m_device)
    {
        return false;
    }
    m_device = source.m_device;
    m_adapter = source.m_adapter;
    // Ownership has moved to the members above. Without these two lines the destructor of source
    // would release the device and adapter that were just stored.
    source.m_device = nullptr;
    source.m_adapter = nullptr;
    m_featureLevel = choice.level;
    return true;
}

bool CCommonDevice::Initialize(HWND window)
{
    m_window = window;
    if (FAILED(CreateDXGIFactory1(IID_PPV_ARGS(&m_factory))) || !m_factory)
    {
        m_factory = nullptr;
        return Fail(L"Direct3D 12 start-up failed: no DXGI factory.");
    }
    if (!CreateDeviceOnAdapter())
    {
        return Fail(L"Direct3D 12 start-up failed: no adapter accepts feature level 11_0.");
    }

    // Asks about node 0, the first GPU of the adapter. If the query fails, m_uma keeps its default
    // of 0.
    D3D12_FEATURE_DATA_ARCHITECTURE architecture = {};
    architecture.NodeIndex = 0;
    if (SUCCEEDED(
            m_device->CheckFeatureSupport(D3D12_FEATURE_ARCHITECTURE, &architecture, sizeof architecture)))
    {
        m_uma = architecture.UMA ? 1 : 0;
    }
    // Whether a shader before the rasterizer other than a geometry shader may choose the render-target
    // array slice; the tessellated shadow pipelines route their slice by it.
    D3D12_FEATURE_DATA_D3D12_OPTIONS options = {};
    m_rtArrayIndexFromAnyShader =
        SUCCEEDED(m_device->CheckFeatureSupport(D3D12_FEATURE_D3D12_OPTIONS, &options, sizeof options)) &&
        options.VPAndRTArrayIndexFromAnyShaderFeedingRasterizerSupportedWithoutGSEmulation;

    D3D12_COMMAND_QUEUE_DESC queueDesc = {};
    queueDesc.Type = D3D12_COMMAND_LIST_TYPE_DIRECT;
    queueDesc.Priority = D3D12_COMMAND_QUEUE_PRIORITY_NORMAL;
    if (FAILED(m_device->CreateCommandQueue(&queueDesc, IID_PPV_ARGS(&m_commandQueue))))
    {
        m_commandQueue = nullptr;
        return Fail(L"Direct3D 12 start-up failed: the direct command queue cannot be created.");
    }

    // The newer fence interface is tried first and the plain one is the fallback. Either way
    // m_fence holds the base interface, and a failed conversion is caught by the null test below.
    ID3D12Fence1* fence1 = nullptr;
    if (SUCCEEDED(m_device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(&fence1))) && fence1)
    {
        fence1->QueryInterface(IID_PPV_ARGS(&m_fence));
        fence1->Release();
    }
    else if (FAILED(m_device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(&m_fence))))
    {
        m_fence = nullptr;
    }
    m_fenceValue = 0;
    // An auto-reset event, initially unsignalled: each completed wait consumes the signal, so a
    // later WaitForGpu cannot slip through on an earlier one.
    m_fenceEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!m_fence || !m_fenceEvent)
    {
        return Fail(L"Direct3D 12 start-up failed: the fence cannot be created.");
    }

    // The || runs its right side only when the allocator exists, and the comma operator there
    // discards the result of Reset, so the condition depends on the two creation calls.
    if (FAILED(m_device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT,
                                                IID_PPV_ARGS(&m_commandAllocator))) ||
        (m_commandAllocator->Reset(),
         FAILED(m_device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, m_commandAllocator, nullptr,
                                            IID_PPV_ARGS(&m_commandList)))))
    {
        return Fail(L"Direct3D 12 start-up failed: the main command list cannot be created.");
    }
    // A new command list is already recording, and Reset demands a closed one. The pair leaves the
    // list open again on the same allocator, ready for the barrier at the end of this method.
    m_commandList->Close();
    m_commandList->Reset(m_commandAllocator, nullptr);

    m_loaderSlots = new CLoaderSlotTable();
    if (!m_loaderSlots->Create(m_device))
    {
        return Fail(L"Direct3D 12 start-up failed: the loader command lists cannot be created.");
    }

    // Either route has to fill m_backBuffers, because the view loop below reads every entry. The
    // overlay is attempted for a swap chain and skipped for CPU presentation.
    if (CreateSwapChain(window))
    {
        m_presentPath = PresentPath::SwapChain;
        CreateOverlay(window);
    }
    else if (CreateCpuPresentTargets())
    {
        m_presentPath = PresentPath::Cpu;
    }
    else
    {
        return Fail(L"Direct3D 12 start-up failed: neither a swap chain nor back buffers can be created.");
    }

    m_backBufferRtvHeap = DescriptorHeap(m_device, D3D12_DESCRIPTOR_HEAP_TYPE_RTV, kBackBufferCount);
    // The distance between descriptors depends on the device, so it is queried. If it were 32
    // bytes, the view of back buffer 1 would sit 32 bytes after the heap start.
    m_backBufferRtvIncrement =
        int32_t(m_device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_RTV));
    if (!m_backBufferRtvHeap)
    {
        return Fail(L"Direct3D 12 start-up failed: the back-buffer view heap cannot be created.");
    }
    for (int32_t i = 0; i < kBackBufferCount; ++i)
    {
        D3D12_CPU_DESCRIPTOR_HANDLE handle = CpuStart(m_backBufferRtvHeap);
        handle.ptr += SIZE_T(i) * m_backBufferRtvIncrement;
        CreateColourRtv(m_device, m_backBuffers[i], handle);
    }

    // Slot 0 holds the view of the depth buffer, slot 1 that of the shadow map.
    m_dsvHeap = DescriptorHeap(m_device, D3D12_DESCRIPTOR_HEAP_TYPE_DSV, 2);
    m_dsvIncrement = int32_t(m_device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_DSV));
    // Both depth resources are created with this value. Clearing to the same depth of 1.0 lets the
    // driver use its fast path. The typeless shadow map needs the typed D32_FLOAT here too.
    m_depthClearValue.Format = DXGI_FORMAT_D32_FLOAT;
    m_depthClearValue.DepthStencil.Depth = 1.0f;
    m_depthClearValue.DepthStencil.Stencil = 0;
    m_depthBuffer = CommittedResource(m_device, D3D12_HEAP_TYPE_DEFAULT,
                                      Texture2D(DXGI_FORMAT_D32_FLOAT, m_renderWidth, m_renderHeight, 1,
                                                D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL),
                                      D3D12_RESOURCE_STATE_DEPTH_WRITE, &m_depthClearValue);
    // Typeless, so that depth views (D32_FLOAT) and the shader view (R32_FLOAT) are both legal.
    m_shadowMap = CommittedResource(m_device, D3D12_HEAP_TYPE_DEFAULT,
                                    Texture2D(DXGI_FORMAT_R32_TYPELESS, kShadowMapSize, kShadowMapSize,
                                              kShadowSlices, D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL),
                                    D3D12_RESOURCE_STATE_DEPTH_WRITE, &m_depthClearValue);
    if (!m_dsvHeap || !m_depthBuffer || !m_shadowMap)
    {
        return Fail(L"Direct3D 12 start-up failed: the depth buffer or the shadow map cannot be created.");
    }
    D3D12_DEPTH_STENCIL_VIEW_DESC dsv = {};
    dsv.Format = DXGI_FORMAT_D32_FLOAT;
    dsv.ViewDimension = D3D12_DSV_DIMENSION_TEXTURE2D;
    m_device->CreateDepthStencilView(m_depthBuffer, &dsv, CpuStart(m_dsvHeap));
    // One view spans all three slices, so a single pass can draw into them with a shader choosing
    // the slice for each primitive.
    dsv.ViewDimension = D3D12_DSV_DIMENSION_TEXTURE2DARRAY;
    dsv.Texture2DArray.MipSlice = 0;
    dsv.Texture2DArray.FirstArraySlice = 0;
    dsv.Texture2DArray.ArraySize = kShadowSlices;
    m_shadowDsvHandle = CpuStart(m_dsvHeap);
    m_shadowDsvHandle.ptr += SIZE_T(m_dsvIncrement);
    m_device->CreateDepthStencilView(m_shadowMap, &dsv, m_shadowDsvHandle);

    // Must exist before the shadow map and the offscreen target ask it for slots further down.
    m_descriptorPool = new CDescriptorPool();
    if (!m_descriptorPool->CreateHeap(m_device))
    {
        return Fail(L"Direct3D 12 start-up failed: the shader-visible descriptor heap cannot be created.");
    }

    m_sceneConstantBuffer = CommittedResource(m_device, D3D12_HEAP_TYPE_UPLOAD,
                                              CD3DX12_RESOURCE_DESC::Buffer(kSceneConstantBufferSize),
                                              D3D12_RESOURCE_STATE_GENERIC_READ, nullptr);
    // An empty range tells the driver that the CPU will not read the memory. The scene buffer then
    // stays mapped, since m_mappedSceneConstants is written again for later frames.
    const D3D12_RANGE noRead = {0, 0};
    if (!m_sceneConstantBuffer || FAILED(m_sceneConstantBuffer->Map(0, &noRead, &m_mappedSceneConstants)))
    {
        m_mappedSceneConstants = nullptr;
        return Fail(L"Direct3D 12 start-up failed: the scene constant buffer cannot be created.");
    }
    // Without it a frame whose first draw has no material leaves the material block unbound, as before.
    m_zeroMaterialBuffer = CommittedResource(m_device, D3D12_HEAP_TYPE_UPLOAD,
                                             CD3DX12_RESOURCE_DESC::Buffer(kMaterialConstantBufferSize),
                                             D3D12_RESOURCE_STATE_GENERIC_READ, nullptr);
    void* zeroMaterial = nullptr;
    // Failure here does not stop start-up, unlike with the scene constants. The block is filled
    // once, so it can be unmapped straight away.
    if (m_zeroMaterialBuffer && SUCCEEDED(m_zeroMaterialBuffer->Map(0, &noRead, &zeroMaterial)))
    {
        std::memset(zeroMaterial, 0, kMaterialConstantBufferSize);
        m_zeroMaterialBuffer->Unmap(0, nullptr);
    }

    // Clears of the offscreen target should use this same grey, because a different colour loses
    // the optimised clear.
    m_offscreenClearValue.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    const float offscreenColour[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    std::memcpy(m_offscreenClearValue.Color, offscreenColour, sizeof offscreenColour);

    ID3D12Resource* quad = CommittedResource(m_device, D3D12_HEAP_TYPE_UPLOAD,
                                             CD3DX12_RESOURCE_DESC::Buffer(4 * sizeof(QuadVertex)),
                                             D3D12_RESOURCE_STATE_GENERIC_READ, nullptr);
    void* quadMemory = nullptr;
    if (!quad || FAILED(quad->Map(0, &noRead, &quadMemory)))
    {
        return Fail(L"Direct3D 12 start-up failed: the full-screen quad cannot be created.");
    }
    // The order is top left, bottom left, top right, bottom right, which forms two triangles when
    // drawn as a strip. Texture v runs downwards, so y = 1 pairs with v = 0 and y = -1 with v = 1.
    const QuadVertex quadVertices[4] = {{{-1, 1, 0}, {0, 0, 0}, {0, 0}},
                                        {{-1, -1, 0}, {0, 0, 0}, {0, 1}},
                                        {{1, 1, 0}, {0, 0, 0}, {1, 0}},
                                        {{1, -1, 0}, {0, 0, 0}, {1, 1}}};
    std::memcpy(quadMemory, quadVertices, sizeof quadVertices);
    quad->Unmap(0, nullptr);
    // The view records a GPU address and takes no reference. The buffer has to live as long as
    // draws use the view, so quad is not released here.
    m_quadVertexBufferView = new D3D12_VERTEX_BUFFER_VIEW{
        quad->GetGPUVirtualAddress(), UINT(sizeof quadVertices), UINT(sizeof(QuadVertex))};

    if (!m_descriptorPool->Allocate(&m_shadowSrvIndex, &m_shadowSrvHandle))
    {
        return Fail(L"Direct3D 12 start-up failed: no descriptor slot for the shadow map.");
    }
    D3D12_SHADER_RESOURCE_VIEW_DESC srv = {};
    // Reads the typeless depth bits as one float channel. A shader view cannot use the depth
    // format D32_FLOAT itself.
    srv.Format = DXGI_FORMAT_R32_FLOAT;
    srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DARRAY;
    srv.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    srv.Texture2DArray.MostDetailedMip = 0;
    srv.Texture2DArray.MipLevels = 1;
    srv.Texture2DArray.FirstArraySlice = 0;
    srv.Texture2DArray.ArraySize = kShadowSlices;
    m_device->CreateShaderResourceView(m_shadowMap, &srv, m_shadowSrvHandle);

    m_offscreenTarget = CommittedResource(m_device, D3D12_HEAP_TYPE_DEFAULT,
                                          Texture2D(DXGI_FORMAT_R8G8B8A8_UNORM, m_renderWidth, m_renderHeight,
                                                    1, D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET),
                                          D3D12_RESOURCE_STATE_RENDER_TARGET, &m_offscreenClearValue);
    // The heap has room for five views, and this method fills the first.
    m_offscreenRtvHeap = DescriptorHeap(m_device, D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 5);
    if (!m_offscreenTarget || !m_offscreenRtvHeap ||
        !m_descriptorPool->Allocate(&m_offscreenSrvIndex, &m_offscreenSrvHandle))
    {
        return Fail(L"Direct3D 12 start-up failed: the offscreen target cannot be created.");
    }
    m_offscreenRtvHandle = CpuStart(m_offscreenRtvHeap);
    CreateColourRtv(m_device, m_offscreenTarget, m_offscreenRtvHandle);
    // Cleared because the texture-array fields set for the shadow map share a union with the
    // Texture2D fields used next.
    srv = {};
    srv.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
    srv.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    srv.Texture2D.MostDetailedMip = 0;
    srv.Texture2D.MipLevels = 1;
    m_device->CreateShaderResourceView(m_offscreenTarget, &srv, m_offscreenSrvHandle);

    // The scene's shadow pass expects the shadow map to start each frame as a shader resource.
    const CD3DX12_RESOURCE_BARRIER toShaderResource = CD3DX12_RESOURCE_BARRIER::Transition(
        m_shadowMap, D3D12_RESOURCE_STATE_DEPTH_WRITE, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    // The barrier covers every slice and mip, as no subresource is named. It is merely recorded
    // here and takes effect when the main list runs.
    m_commandList->ResourceBarrier(1, &toShaderResource);
    return true;
}

uint32_t CCommonDevice::WaitForGpu()
{
    // Before the queue and fence exist there is nothing to wait for, so a call after a failed
    // start-up returns at once.
    if (!m_fence || !m_commandQueue)
    {
        return uint32_t(m_backBufferIndex);
    }
    // Each call takes the next fence value, signals it behind the work already queued and waits
    // for it: a fence at 0 gets 1, the following call 2. This depends on the previous signal
    // having completed by then.
    const uint64_t value = m_fence->GetCompletedValue() + 1;
    m_fenceValue = value;
    m_commandQueue->Signal(m_fence, value);
    // The first test skips the event when the GPU has already passed the value.
    if (m_fence->GetCompletedValue() < value && SUCCEEDED(m_fence->SetEventOnCompletion(value, m_fenceEvent)))
    {
        WaitForSingleObject(m_fenceEvent, INFINITE);
    }
    WaitForPresentationBeforeLast();
    // Presenting moves the swap chain on to another buffer, so the index is fetched again. Without
    // a swap chain it is returned as it stands.
    if (m_swapChain)
    {
        m_backBufferIndex = m_swapChain->GetCurrentBackBufferIndex();
    }
    return uint32_t(m_backBufferIndex);
}
