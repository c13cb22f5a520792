// Meshes on the GPU, frame by frame in the frame loop's order: record (ready meshes draw) -> close ->
// collect (submit copy lists, mark ready and give loader slots back) -> execute -> fence -> finish
// uploads. A mesh built in video memory draws from the third frame after the one whose finish step first
// sees it loaded, one built in upload memory from the frame after its first collect step; both draw their
// textures, and the textures read back level by level.
#include "modeldata/ModelData.h"
#include "render/CCommonDevice.h"
#include "render/CDescriptorPool.h"
#include "render/CLoaderSlots.h"
#include "render/CMesh.h"
#include "render/PipelineTable.h"
#include "tests/shaderasm_gpu/GpuBench.h"

#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr uint32_t kSize = 64;
constexpr float kClear[4] = {0.1f, 0.3f, 0.5f, 1.0f};

// One model as the scene holds it: the mesh and the flags of the upload protocol.
struct LoadedModel
{
    CModelData* data = nullptr;
    CMesh* mesh = nullptr;
    int32_t slot = kNoLoaderSlot;
    std::atomic<uint8_t> loaded{0};
    uint8_t ready = 0;
};

class MeshFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(_wsetlocale(LC_ALL, L"Japanese"), nullptr);
        ASSERT_TRUE(m_bench.Create());
        ID3D12Device* device = m_bench.Device();
        m_pool.reset(new CDescriptorPool());
        ASSERT_TRUE(m_pool->CreateHeap(device));
        ASSERT_TRUE(m_slots.Create(device));
        m_root.m_stopOnFailure = false;
        m_root.m_device = device;
        ASSERT_TRUE(m_root.CreateRootSignature()) << m_root.m_failure;
        CreatePipeline();
        CreateTargets();
        ASSERT_TRUE(SUCCEEDED(
            device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_PPV_ARGS(&m_frameAllocator))));
        ASSERT_TRUE(SUCCEEDED(device->CreateCommandList(
            0, D3D12_COMMAND_LIST_TYPE_DIRECT, m_frameAllocator.Get(), nullptr, IID_PPV_ARGS(&m_frameList))));
        m_frameList->Close();
        ASSERT_TRUE(SUCCEEDED(device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(&m_fence))));
    }

    void TearDown() override
    {
        for (LoadedModel* model : m_models)
        {
            model->mesh->Release();
            delete model->mesh;
            model->data->Clear();
            delete model->data;
            delete model;
        }
        m_root.m_device = nullptr;
        _wsetlocale(LC_ALL, L"C");
    }

    void CreatePipeline()
    {
        const std::vector<char> vs = GpuBench::ReadFile(SHADER_OBJECTS_DIR "placed_vs.cso");
        const std::vector<char> ps = GpuBench::ReadFile(SHADER_OBJECTS_DIR "textured_ps.cso");
        ASSERT_FALSE(vs.empty());
        ASSERT_FALSE(ps.empty());
        // The mesh layout: POSITION, NORMAL, COLOR, then nine float2 texcoords, packed in order.
        std::vector<D3D12_INPUT_ELEMENT_DESC> layout = {
            {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, D3D12_APPEND_ALIGNED_ELEMENT,
             D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
            {"NORMAL", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, D3D12_APPEND_ALIGNED_ELEMENT,
             D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
            {"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, D3D12_APPEND_ALIGNED_ELEMENT,
             D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0}};
        for (UINT k = 0; k < 9; ++k)
        {
            layout.push_back({"TEXCOORD", k, DXGI_FORMAT_R32G32_FLOAT, 0, D3D12_APPEND_ALIGNED_ELEMENT,
                              D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0});
        }
        // The state of the game's pipeline 0, which draws single meshes, without alpha-to-coverage, whose
        // single-sample coverage of partial alpha is up to the driver: blending alone shows each instance.
        D3D12_GRAPHICS_PIPELINE_STATE_DESC desc = {};
        FillCommonPipelineState(desc, kPipelineTable[0]);
        desc.BlendState.AlphaToCoverageEnable = FALSE;
        desc.pRootSignature = m_root.m_rootSignature;
        desc.VS = {vs.data(), vs.size()};
        desc.PS = {ps.data(), ps.size()};
        desc.InputLayout = {layout.data(), UINT(layout.size())};
        ASSERT_TRUE(
            SUCCEEDED(m_bench.Device()->CreateGraphicsPipelineState(&desc, IID_PPV_ARGS(&m_pipeline))));
    }

    void CreateTargets()
    {
        ID3D12Device* device = m_bench.Device();
        D3D12_CLEAR_VALUE colourClear = {DXGI_FORMAT_R8G8B8A8_UNORM,
                                         {kClear[0], kClear[1], kClear[2], kClear[3]}};
        m_colour = m_bench.CreateTexture(DXGI_FORMAT_R8G8B8A8_UNORM, kSize, kSize, 1,
                                         D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET, &colourClear,
                                         D3D12_RESOURCE_STATE_RENDER_TARGET);
        D3D12_CLEAR_VALUE depthClear = {};
        depthClear.Format = DXGI_FORMAT_D32_FLOAT;
        depthClear.DepthStencil.Depth = 1.0f;
        m_depth = m_bench.CreateTexture(DXGI_FORMAT_D32_FLOAT, kSize, kSize, 1,
                                        D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL, &depthClear,
                                        D3D12_RESOURCE_STATE_DEPTH_WRITE);
        ASSERT_TRUE(m_colour && m_depth);
        D3D12_DESCRIPTOR_HEAP_DESC rtv = {D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 1, D3D12_DESCRIPTOR_HEAP_FLAG_NONE,
                                          0};
        D3D12_DESCRIPTOR_HEAP_DESC dsv = {D3D12_DESCRIPTOR_HEAP_TYPE_DSV, 1, D3D12_DESCRIPTOR_HEAP_FLAG_NONE,
                                          0};
        ASSERT_TRUE(SUCCEEDED(device->CreateDescriptorHeap(&rtv, IID_PPV_ARGS(&m_rtvHeap))));
        ASSERT_TRUE(SUCCEEDED(device->CreateDescriptorHeap(&dsv, IID_PPV_ARGS(&m_dsvHeap))));
        device->CreateRenderTargetView(m_colour.Get(), nullptr, CpuStart(m_rtvHeap.Get()));
        device->CreateDepthStencilView(m_depth.Get(), nullptr, CpuStart(m_dsvHeap.Get()));
    }

    // Reads fixtures/<name> on a thread of its own, as a loader does, builds its mesh on a taken loader
    // slot and sets the loaded flag last.
    LoadedModel* Load(const wchar_t* name, bool inUploadHeap)
    {
        LoadedModel* model = new LoadedModel();
        m_models.push_back(model);
        model->slot = m_slots.Take();
        EXPECT_NE(model->slot, kNoLoaderSlot);
        std::thread loader(
            [&]
            {
                _wsetlocale(LC_ALL, L"Japanese");
                model->data = new CModelData();
                EXPECT_TRUE(model->data->LoadMdl((std::wstring(L"fixtures/") + name).c_str()));
                model->mesh = new CMesh(m_bench.Device(), m_slots.m_lists[model->slot], model->slot);
                model->mesh->m_gpuWaits = &m_fenceValue; // every frame ends with a wait for the GPU
                EXPECT_TRUE(inUploadHeap ? model->mesh->BuildInUploadHeap(model->data, m_pool.get(), false)
                                         : model->mesh->BuildInDefaultHeap(model->data, m_pool.get(), false));
                model->mesh->Update();
                model->loaded.store(1, std::memory_order_release);
            });
        loader.join();
        return model;
    }

    // One frame; returns the image it drew.
    Pixels Frame()
    {
        ID3D12GraphicsCommandList* list = m_frameList.Get();
        m_frameAllocator->Reset();
        list->Reset(m_frameAllocator.Get(), nullptr);
        const D3D12_CPU_DESCRIPTOR_HANDLE rtv = CpuStart(m_rtvHeap.Get());
        const D3D12_CPU_DESCRIPTOR_HANDLE dsv = CpuStart(m_dsvHeap.Get());
        list->ClearRenderTargetView(rtv, kClear, 0, nullptr);
        list->ClearDepthStencilView(dsv, D3D12_CLEAR_FLAG_DEPTH, 1.0f, 0, 0, nullptr);
        list->OMSetRenderTargets(1, &rtv, FALSE, &dsv);
        const D3D12_VIEWPORT viewport = {0, 0, float(kSize), float(kSize), 0, 1};
        const D3D12_RECT scissor = {0, 0, LONG(kSize), LONG(kSize)};
        list->RSSetViewports(1, &viewport);
        list->RSSetScissorRects(1, &scissor);
        list->SetGraphicsRootSignature(m_root.m_rootSignature);
        ID3D12DescriptorHeap* heaps[] = {m_pool->m_heap};
        list->SetDescriptorHeaps(1, heaps);
        list->SetPipelineState(m_pipeline.Get());
        list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        for (LoadedModel* model : m_models)
        {
            if (model->ready)
            {
                EXPECT_TRUE(m_instances ? model->mesh->DrawInstanced(list, m_instances)
                                        : model->mesh->Draw(list));
            }
        }
        list->Close();

        // Collect: copy lists ride with this frame; ready meshes give their slot back after the walk.
        CArray executionArray(sizeof(ID3D12CommandList*));
        ID3D12CommandList* mainList = list;
        executionArray.Add(&mainList);
        std::vector<int32_t> slotsToGiveBack;
        for (LoadedModel* model : m_models)
        {
            if (model->loaded.load(std::memory_order_acquire) != 1)
            {
                continue;
            }
            model->mesh->SubmitUpload(&m_slots, &executionArray);
            if (model->mesh->m_uploadState == kUploadReady && !model->ready)
            {
                slotsToGiveBack.push_back(model->slot);
                model->ready = 1;
            }
        }
        for (int32_t slot : slotsToGiveBack)
        {
            m_slots.GiveBack(slot);
        }
        m_bench.Queue()->ExecuteCommandLists(UINT(executionArray.count),
                                             executionArray.At<ID3D12CommandList*>(0));
        WaitForGpu();

        for (LoadedModel* model : m_models)
        {
            if (model->loaded.load(std::memory_order_acquire) == 1)
            {
                model->mesh->FinishUpload();
            }
        }
        Pixels image;
        EXPECT_TRUE(m_bench.ReadBack(m_colour.Get(), 0, D3D12_RESOURCE_STATE_RENDER_TARGET, image));
        return image;
    }

    void WaitForGpu()
    {
        m_bench.Queue()->Signal(m_fence.Get(), ++m_fenceValue);
        HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (m_fence->GetCompletedValue() < m_fenceValue)
        {
            m_fence->SetEventOnCompletion(m_fenceValue, event);
            WaitForSingleObject(event, 30000);
        }
        CloseHandle(event);
        EXPECT_TRUE(SUCCEEDED(m_bench.Device()->GetDeviceRemovedReason()));
    }

    static bool ShowsClearColour(const Pixels& image)
    {
        for (uint32_t y = 0; y < kSize; y += 8)
        {
            for (uint32_t x = 0; x < kSize; x += 8)
            {
                if (image.Channel(x, y, 0) != 26 || image.Channel(x, y, 2) != 128)
                {
                    return false;
                }
            }
        }
        return true;
    }

    static void ExpectPixel(const Pixels& image, uint32_t x, uint32_t y, uint32_t r, uint32_t g, uint32_t b)
    {
        EXPECT_EQ(image.Channel(x, y, 0), r) << "pixel " << x << ", " << y;
        EXPECT_EQ(image.Channel(x, y, 1), g) << "pixel " << x << ", " << y;
        EXPECT_EQ(image.Channel(x, y, 2), b) << "pixel " << x << ", " << y;
    }

    // Each panel where its own group matrix puts it, with its own material: the left one shows the quadrant
    // texture (red, green / blue, light grey), the right one grey texel 64 times the diffuse (1, 0.5, 1).
    // Had the draws shared one constant block, both would stand on the right.
    static void ExpectPanels(const Pixels& image)
    {
        ExpectPixel(image, 8, 8, 200, 0, 0);
        ExpectPixel(image, 24, 8, 0, 200, 0);
        ExpectPixel(image, 8, 48, 0, 0, 200);
        ExpectPixel(image, 24, 48, 200, 200, 200);
        for (uint32_t y : {4u, 32u, 60u})
        {
            ExpectPixel(image, 36, y, 64, 32, 64);
            ExpectPixel(image, 60, y, 64, 32, 64);
        }
    }

    GpuBench m_bench;
    std::unique_ptr<CDescriptorPool> m_pool;
    CLoaderSlotTable m_slots;
    CCommonDevice1 m_root;
    ComPtr<ID3D12PipelineState> m_pipeline;
    ComPtr<ID3D12Resource> m_colour;
    ComPtr<ID3D12Resource> m_depth;
    ComPtr<ID3D12DescriptorHeap> m_rtvHeap;
    ComPtr<ID3D12DescriptorHeap> m_dsvHeap;
    ComPtr<ID3D12CommandAllocator> m_frameAllocator;
    ComPtr<ID3D12GraphicsCommandList> m_frameList;
    ComPtr<ID3D12Fence> m_fence;
    uint64_t m_fenceValue = 0;
    std::vector<LoadedModel*> m_models;
    uint32_t m_instances = 0; // 0: single draws
};

TEST_F(MeshFrameTest, VideoMemoryMeshDrawsFromTheThirdFrameAfterItIsSeen)
{
    LoadedModel* model = Load(L"panels.mdl", false);
    ASSERT_EQ(model->mesh->m_uploadState, kUploadRecorded);
    // Frame N sees the loaded flag in its finish step; N+1 executes the copies; N+2 marks it ready.
    const int32_t expectedState[3] = {kUploadToSubmit, kUploadReady, kUploadReady};
    for (int frame = 0; frame < 3; ++frame)
    {
        const Pixels image = Frame();
        EXPECT_TRUE(ShowsClearColour(image)) << "frame N+" << frame;
        EXPECT_EQ(model->mesh->m_uploadState, expectedState[frame]) << "frame N+" << frame;
        EXPECT_EQ(m_slots.IsTaken(model->slot), frame < 2) << "frame N+" << frame;
    }
    EXPECT_EQ(model->ready, 1);
    EXPECT_EQ(model->mesh->m_pendingUploadBuffers->count, 0);
    ExpectPanels(Frame());
}

TEST_F(MeshFrameTest, UploadMemoryMeshDrawsFromTheFrameAfterItsFirstCollect)
{
    LoadedModel* model = Load(L"panels.mdl", true);
    ASSERT_EQ(model->mesh->m_uploadState, kUploadReady);
    EXPECT_TRUE(ShowsClearColour(Frame()));
    EXPECT_EQ(model->ready, 1);
    EXPECT_FALSE(m_slots.IsTaken(model->slot));
    ExpectPanels(Frame());
    // Drawing again keeps the image: each frame's draws have their own constants.
    ExpectPanels(Frame());
}

TEST_F(MeshFrameTest, TheWorldMatrixPlacesTheWholeMesh)
{
    LoadedModel* model = Load(L"panels.mdl", true);
    model->mesh->m_position[1] = 1.0f; // up by half the target
    model->mesh->Update();
    Frame();
    const Pixels image = Frame();
    // Only the lower half of the panels is left in the target, at its top: the blue quadrant on the left.
    ExpectPixel(image, 4, 4, 0, 0, 200);
    ExpectPixel(image, 60, 28, 64, 32, 64);
    for (uint32_t x : {4u, 60u})
    {
        EXPECT_EQ(image.Channel(x, 40, 0), 26u) << x;
        EXPECT_EQ(image.Channel(x, 40, 2), 128u) << x;
    }
}

TEST_F(MeshFrameTest, InstancedDrawsBlendEveryInstance)
{
    LoadedModel* model = Load(L"panels.mdl", true);
    // The light grey quadrant at half opacity over the clear colour: each instance takes the red channel
    // half of the way to 200 (26 -> 113 -> 156.5 -> 178.25).
    model->mesh->DrawGroup(0)->Material(0)->m_diffuse[3] = 0.5f;
    Frame();
    const struct
    {
        uint32_t instances;
        double red;
    } cases[] = {{0, 113.0}, {1, 113.0}, {3, 178.25}};
    for (const auto& c : cases)
    {
        m_instances = c.instances;
        const Pixels image = Frame();
        EXPECT_NEAR(double(image.Channel(16, 32, 0)), c.red, 1.5) << c.instances << " instances";
        // The opaque right panel looks the same however often it is drawn.
        ExpectPixel(image, 48, 32, 64, 32, 64);
    }
}

TEST_F(MeshFrameTest, BothRoadsSideBySideDrawTheSameImage)
{
    LoadedModel* fast = Load(L"panels.mdl", true);
    LoadedModel* slow = Load(L"panels.mdl", false);
    EXPECT_NE(fast->slot, slow->slot);
    EXPECT_NE(fast->mesh->m_firstTextureIndex, slow->mesh->m_firstTextureIndex);
    Pixels image;
    for (int frame = 0; frame < 4; ++frame)
    {
        image = Frame();
    }
    EXPECT_EQ(slow->ready, 1);
    ExpectPanels(image);
}

class TextureReadBackTest : public MeshFrameTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(TextureReadBackTest, EveryLevelOfTheChainArrives)
{
    const bool inUploadHeap = GetParam();
    LoadedModel* model = Load(L"panels.mdl", inUploadHeap);
    for (int frame = 0; frame < 3; ++frame)
    {
        Frame();
    }
    ASSERT_EQ(model->mesh->m_uploadState, kUploadReady);
    ID3D12Resource* texture = model->mesh->Texture(0);
    ASSERT_NE(texture, nullptr);
    const D3D12_RESOURCE_DESC desc = DescOf(texture);
    ASSERT_EQ(desc.MipLevels, 4);
    const D3D12_RESOURCE_STATES state =
        inUploadHeap ? D3D12_RESOURCE_STATE_COMMON : D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE;
    // Quadrants red, green / blue, light grey at every level down to 2 x 2; the last level is their mean.
    const uint32_t quadrant[4][3] = {{200, 0, 0}, {0, 200, 0}, {0, 0, 200}, {200, 200, 200}};
    for (uint32_t level = 0; level < 4; ++level)
    {
        Pixels pixels;
        ASSERT_TRUE(m_bench.ReadBack(texture, level, state, pixels)) << level;
        const uint32_t side = 8u >> level;
        ASSERT_EQ(pixels.width, side);
        ASSERT_EQ(pixels.height, side);
        for (uint32_t y = 0; y < side; ++y)
        {
            for (uint32_t x = 0; x < side; ++x)
            {
                for (int c = 0; c < 3; ++c)
                {
                    const uint32_t expected =
                        side == 1 ? 100u : quadrant[(y < side / 2 ? 0 : 2) + (x < side / 2 ? 0 : 1)][c];
                    EXPECT_NEAR(double(pixels.Channel(x, y, c)), double(expected), side == 1 ? 1.0 : 0.0)
                        << "level " << level << " texel " << x << ", " << y << " channel " << c;
                }
                EXPECT_EQ(pixels.Channel(x, y, 3), 255u);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, TextureReadBackTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return info.param ? std::string("UploadHeap") : std::string("DefaultHeap"); });
} // namespace
