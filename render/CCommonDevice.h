// The Direct3D 12 device object: every device-wide object (device, queue, fence, main command list, loader
// slots, presentation, heaps, depth buffer, shadow map, offscreen target, descriptor pool, scene constants,
// full-screen quad) and the GPU wait. CCommonDevice1 adds the scene's root signature, shaders and pipelines.
//
// Presentation goes through Present(): a swap chain on the window where the platform makes one, otherwise
// the frame is copied back from two device-side back buffers and drawn into the window with GDI.
#pragma once

#include "render/D3D12Headers.h"

#include "modeldata/Array.h"
#include "render/GpuFormats.h"

#include <cstdint>

struct ID3D11Device;
struct ID3D11DeviceContext;
struct ID3D11On12Device;
struct ID3D11Resource;
struct ID2D1Factory1;
struct ID2D1Device;
struct ID2D1DeviceContext;
struct ID2D1Bitmap1;
struct IDWriteFactory;

class CDescriptorPool;
class CLoaderSlotTable;
class CPassTimestamps;
class CCpuPresenter;

constexpr int32_t kRenderWidth = 1920;
constexpr int32_t kRenderHeight = 1080;
constexpr int32_t kBackBufferCount = 2;
constexpr int32_t kShadowMapSize = 2048;
constexpr int32_t kShadowSlices = 3;
constexpr int32_t kShaderSlots = 32;
constexpr int32_t kPipelineSlots = 32;
constexpr int32_t kPipelineCount = 18;
constexpr int32_t kSplatTextureCount = 9;
constexpr int32_t kFailureTextLength = 1024;

// How frames reach the display window.
enum class PresentPath : uint8_t
{
    None,      // not initialised
    SwapChain, // the swap chain made on the window
    Cpu,       // device-side back buffers, read back and drawn into the window with GDI
};

class CCommonDevice
{
public:
    CCommonDevice();
    // Stops the presenter thread of the CPU presentation; nothing else is released.
    virtual ~CCommonDevice();
    CCommonDevice(const CCommonDevice&) = delete;
    CCommonDevice& operator=(const CCommonDevice&) = delete;

    // The scene calls these in this order right after Initialize; the base versions do nothing.
    virtual bool CreateRootSignature() { return true; }
    virtual bool LoadShaders() { return true; }
    virtual bool CreatePipelineStates() { return true; }

    // Creates every device object for the window. The main command list is left open for the start-up
    // texture uploads. False (see Fail) when something the program cannot run without is missing.
    bool Initialize(HWND window);
    // Waits until the direct queue has finished everything submitted so far; returns the current
    // back-buffer index. Presenting through the CPU, it also waits until every frame but the last one
    // presented is in the window, so that the next frame may render into the back buffer it showed.
    uint32_t WaitForGpu();
    // Shows the current back buffer in the window (called by the frame loop once per frame, after the
    // frame's lists have been executed and before WaitForGpu). False when nothing could be presented. The
    // CPU presentation draws the frame on its own thread once the GPU has finished it (the result is then
    // that of the frame before).
    bool Present();
    // Waits until the last frame presented through the CPU is in the window; whether it was drawn.
    bool WaitForPresentation();
    // Waits until every frame presented through the CPU but the last one is in the window.
    void WaitForPresentationBeforeLast();
    // Whether the CPU presentation reads the back buffers directly (else through a GPU copy).
    bool CpuReadsBackBuffers() const { return m_cpuReadableBackBuffers; }

    // Decodes an image, records its upload on the open main command list and writes its view into pool
    // slot firstIndex + index, which must lie in the caller's reservation starting at firstIndex. The
    // upload buffer goes to the deferred-release list. A file that cannot be decoded shows the
    // missing-texture message and ends the process with exit code 1.
    bool LoadTexture(ID3D12Resource** texture, CDescriptorPool* pool, uint64_t firstIndex, int32_t index,
                     const wchar_t* path);

    // Records why start-up cannot go on in m_failure and, when m_stopOnFailure is set (the default), shows
    // it in a message box and ends the process with exit code 1. Returns false for the caller to pass on.
    bool Fail(const wchar_t* text);

    ID3D12Device* m_device = nullptr;
    uint8_t m_uma = 0;
    // The device lets a vertex or domain shader write the render-target array index (without it only a
    // geometry shader may). Read by CreatePipelineStates; false until Initialize has asked the device.
    bool m_rtArrayIndexFromAnyShader = false;
    ID3D12CommandQueue* m_commandQueue = nullptr;
    ID3D12CommandAllocator* m_commandAllocator = nullptr;
    ID3D12GraphicsCommandList* m_commandList = nullptr;
    CLoaderSlotTable* m_loaderSlots = nullptr;

    // 2D overlay; all null where the platform cannot make it (the frame loop then skips it).
    ID3D11Device* m_d3d11Device = nullptr;
    ID3D11DeviceContext* m_d3d11Context = nullptr;
    ID3D11On12Device* m_d3d11On12Device = nullptr;
    ID2D1Factory1* m_d2dFactory = nullptr;
    ID2D1Device* m_d2dDevice = nullptr;
    ID2D1DeviceContext* m_d2dDeviceContext = nullptr;
    ID3D12Resource* m_d2dBuffers[kBackBufferCount] = {};
    IDWriteFactory* m_dwriteFactory = nullptr;
    ID3D11Resource* m_wrappedBuffers[kBackBufferCount] = {};
    ID2D1Bitmap1* m_d2dTargets[kBackBufferCount] = {};

    IDXGIFactory4* m_factory = nullptr;
    IDXGIAdapter1* m_adapter = nullptr;
    IDXGISwapChain3* m_swapChain = nullptr;
    ID3D12Fence* m_fence = nullptr;
    HANDLE m_fenceEvent = nullptr;
    uint64_t m_fenceValue = 0;
    uint64_t m_backBufferIndex = 0;
    D3D12_VERTEX_BUFFER_VIEW* m_quadVertexBufferView = nullptr;
    D3D12_CLEAR_VALUE m_depthClearValue = {};
    D3D12_CLEAR_VALUE m_offscreenClearValue = {};
    int32_t m_backBufferRtvIncrement = 0;
    int32_t m_d2dRtvIncrement = 0;
    int32_t m_dsvIncrement = 0;
    uint64_t m_offscreenSrvIndex = 0;
    uint64_t m_shadowSrvIndex = 0;
    D3D12_CPU_DESCRIPTOR_HANDLE m_shadowDsvHandle = {};
    D3D12_CPU_DESCRIPTOR_HANDLE m_shadowSrvHandle = {};
    ID3D12DescriptorHeap* m_backBufferRtvHeap = nullptr;
    ID3D12DescriptorHeap* m_d2dRtvHeap = nullptr;
    ID3D12DescriptorHeap* m_dsvHeap = nullptr;
    ID3D12DescriptorHeap* m_offscreenRtvHeap = nullptr;
    D3D12_CPU_DESCRIPTOR_HANDLE m_offscreenRtvHandle = {};
    D3D12_CPU_DESCRIPTOR_HANDLE m_offscreenSrvHandle = {};
    ID3D12Resource* m_depthBuffer = nullptr;
    // R32_TYPELESS, three slices; D32_FLOAT depth views and an R32_FLOAT shader view. Left in
    // PIXEL_SHADER_RESOURCE once the main list that Initialize leaves open has run.
    ID3D12Resource* m_shadowMap = nullptr;
    ID3D12Resource* m_backBuffers[kBackBufferCount] = {};
    ID3D12Resource* m_offscreenTarget = nullptr;
    uint64_t m_noiseTextureIndex = 0;
    ID3D12Resource* m_noiseTexture = nullptr;
    uint64_t m_splatTextureIndex = 0;
    ID3D12Resource* m_splatTextures[kSplatTextureCount] = {};
    CArray m_deferredReleases;
    CDescriptorPool* m_descriptorPool = nullptr;
    ID3D12Resource* m_sceneConstantBuffer = nullptr;
    // A material block of zeros, which the frame binds before its first draw: a vertex buffer without a
    // material draws with the block the previous draw bound, and the frame's first draw would find none.
    ID3D12Resource* m_zeroMaterialBuffer = nullptr;
    SceneConstants m_sceneConstants = {};
    void* m_mappedSceneConstants = nullptr;
    ID3DBlob* m_rootSignatureBlob = nullptr;
    ID3DBlob* m_errorBlob = nullptr;
    ID3D12RootSignature* m_rootSignature = nullptr;
    ID3DBlob* m_vertexShaders[kShaderSlots] = {};
    ID3DBlob* m_pixelShaders[kShaderSlots] = {};
    ID3DBlob* m_unusedShaders[kShaderSlots] = {};
    ID3DBlob* m_hullShaders[kShaderSlots] = {};
    ID3DBlob* m_domainShaders[kShaderSlots] = {};
    ID3DBlob* m_geometryShaders[kShaderSlots] = {};
    ID3D12PipelineState* m_pipelineStates[kPipelineSlots] = {};
    int32_t m_renderWidth = kRenderWidth;
    int32_t m_renderHeight = kRenderHeight;
    float m_videoMemoryThreshold = 90.0f;

    // Which presentation Initialize chose, and the feature level of the device it made.
    PresentPath m_presentPath = PresentPath::None;
    D3D_FEATURE_LEVEL m_featureLevel = D3D_FEATURE_LEVEL(0);
    // Why start-up stopped (empty while nothing failed), and whether Fail ends the process.
    wchar_t m_failure[kFailureTextLength] = {};
    bool m_stopOnFailure = true;
    // GPU time stamps of the frame's passes; only a benchmark makes them (MarkPass skips a null one).
    CPassTimestamps* m_passTimestamps = nullptr;

private:
    bool CreateDeviceOnAdapter();
    bool CreateSwapChain(HWND window);
    void CreateOverlay(HWND window);
    bool CreateCpuPresentTargets();
    bool CreateCpuReadableBackBuffers(const D3D12_RESOURCE_DESC& desc);
    bool CreateReadbackPresentTargets(const D3D12_RESOURCE_DESC& desc);
    bool PresentThroughCpu();
    // The presenter's read of a finished frame (its thread, after the frame's GPU work).
    bool ReadPresentedPixels(uint32_t index, uint8_t* pixels, uint32_t rowPitch);

    HWND m_window = nullptr;
    // CPU presentation: back buffers the CPU reads directly, or else one readback buffer per back buffer
    // (with its layout and a list of its own for the copy); the fence the presenter waits on, and the
    // presenter.
    bool m_cpuReadableBackBuffers = false;
    ID3D12Resource* m_readback[kBackBufferCount] = {};
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT m_readbackFootprint = {};
    ID3D12CommandAllocator* m_presentAllocator[kBackBufferCount] = {};
    ID3D12GraphicsCommandList* m_presentList[kBackBufferCount] = {};
    ID3D12Fence* m_presentFence = nullptr;
    uint64_t m_presentFenceValue = 0;
    CCpuPresenter* m_presenter = nullptr;
};

class CCommonDevice1 : public CCommonDevice
{
public:
    // False (see Fail) when the description cannot be serialised or the root signature cannot be made.
    bool CreateRootSignature() override;
    // Reads the 34 shader files and the three of the geometry-shader slice route; false (see Fail)
    // naming the first file that is missing or not a shader.
    bool LoadShaders() override;
    // Creates pipelines 0 to 17, routing the shadow slice as m_rtArrayIndexFromAnyShader allows; false
    // (see Fail) naming the first one that cannot be made.
    bool CreatePipelineStates() override;
    // Pipeline `index` (0 to 17) with the shadow slice routed through the domain shader (true) or a
    // geometry shader (false); the other pipelines do not depend on the route. Null (see Fail) when it
    // cannot be made. The caller owns the result.
    ID3D12PipelineState* CreatePipelineState(int32_t index, bool sliceFromDomainShader);
};
