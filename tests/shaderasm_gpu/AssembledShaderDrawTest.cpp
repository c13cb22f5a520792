// Direct3D 12 accepts and runs what the assembler writes: pipelines built from the assembled fixtures
// draw, and the pixels read back show the programs' effect.
#include "GpuBench.h"

#include <directx/d3dx12.h>
#include <gtest/gtest.h>

namespace
{
const uint32_t kSize = 64;

struct Vertex
{
    float x, y;
    float r, g, b, a;
};

// Root signature of the fixtures: eight 32-bit constants at b0, seen by every stage.
ComPtr<ID3D12RootSignature> CreateRootSignature(ID3D12Device* device)
{
    CD3DX12_ROOT_PARAMETER constants;
    constants.InitAsConstants(8, 0);
    CD3DX12_ROOT_SIGNATURE_DESC desc(1, &constants, 0, nullptr,
                                     D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT);
    ComPtr<ID3DBlob> blob, error;
    ComPtr<ID3D12RootSignature> root;
    if (FAILED(D3D12SerializeRootSignature(&desc, D3D_ROOT_SIGNATURE_VERSION_1, &blob, &error)) ||
        FAILED(device->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(),
                                           IID_PPV_ARGS(&root))))
        return nullptr;
    return root;
}

struct Stages
{
    const char* vs;
    const char* hs;
    const char* ds;
    const char* ps;
    const char* gs; // none when null
};

class AssembledShaders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_bench.Create());
        m_root = CreateRootSignature(m_bench.Device());
        ASSERT_TRUE(m_root);
    }

    std::vector<char> Object(const char* name)
    {
        std::vector<char> bytes = GpuBench::ReadFile(std::string(SHADER_OBJECTS_DIR) + name + ".cso");
        EXPECT_FALSE(bytes.empty()) << name;
        return bytes;
    }

    // Pipeline with back-face culling and counter-clockwise front faces, one R8G8B8A8 target, no depth.
    ComPtr<ID3D12PipelineState> CreatePipeline(const Stages& stages, bool colourInput)
    {
        std::vector<char> vs = Object(stages.vs), ps = Object(stages.ps), hs, ds, gs;
        D3D12_INPUT_ELEMENT_DESC elements[] = {
            {"POSITION", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 0, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA, 0},
            {"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 8, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA,
             0}};
        D3D12_GRAPHICS_PIPELINE_STATE_DESC desc = {};
        desc.pRootSignature = m_root.Get();
        desc.VS = {vs.data(), vs.size()};
        desc.PS = {ps.data(), ps.size()};
        if (stages.hs)
        {
            hs = Object(stages.hs);
            ds = Object(stages.ds);
            desc.HS = {hs.data(), hs.size()};
            desc.DS = {ds.data(), ds.size()};
        }
        if (stages.gs)
        {
            gs = Object(stages.gs);
            desc.GS = {gs.data(), gs.size()};
        }
        desc.InputLayout = {elements, colourInput ? 2u : 1u};
        desc.BlendState = CD3DX12_BLEND_DESC(D3D12_DEFAULT);
        desc.RasterizerState = CD3DX12_RASTERIZER_DESC(D3D12_DEFAULT);
        desc.RasterizerState.CullMode = D3D12_CULL_MODE_BACK;
        desc.RasterizerState.FrontCounterClockwise = TRUE;
        desc.DepthStencilState.DepthEnable = FALSE;
        desc.SampleMask = UINT_MAX;
        desc.PrimitiveTopologyType =
            stages.hs ? D3D12_PRIMITIVE_TOPOLOGY_TYPE_PATCH : D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
        desc.NumRenderTargets = 1;
        desc.RTVFormats[0] = DXGI_FORMAT_R8G8B8A8_UNORM;
        desc.SampleDesc.Count = 1;
        ComPtr<ID3D12PipelineState> pipeline;
        HRESULT hr = m_bench.Device()->CreateGraphicsPipelineState(&desc, IID_PPV_ARGS(&pipeline));
        EXPECT_EQ(hr, S_OK) << stages.vs << " " << stages.ps;
        return pipeline;
    }

    // Clears every slice of a kSize x kSize target array to black, draws three vertices with the given
    // constants into all slices and reads slice `slice` back.
    Pixels Draw(ID3D12PipelineState* pipeline, const std::vector<Vertex>& vertices, bool patch,
                const float constants[8], uint16_t slices = 1, uint32_t slice = 0)
    {
        Pixels pixels;
        const float black[4] = {0, 0, 0, 0};
        D3D12_CLEAR_VALUE clear = CD3DX12_CLEAR_VALUE(DXGI_FORMAT_R8G8B8A8_UNORM, black);
        ComPtr<ID3D12Resource> target = m_bench.CreateTexture(DXGI_FORMAT_R8G8B8A8_UNORM, kSize, kSize,
                                                              slices, D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET,
                                                              &clear, D3D12_RESOURCE_STATE_RENDER_TARGET);
        ComPtr<ID3D12Resource> buffer =
            m_bench.CreateUploadBuffer(vertices.data(), vertices.size() * sizeof(Vertex));
        D3D12_DESCRIPTOR_HEAP_DESC heapDesc = {D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 1,
                                               D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
        ComPtr<ID3D12DescriptorHeap> heap;
        EXPECT_TRUE(target && buffer && pipeline);
        if (!target || !buffer || !pipeline ||
            FAILED(m_bench.Device()->CreateDescriptorHeap(&heapDesc, IID_PPV_ARGS(&heap))))
            return pixels;
        D3D12_RENDER_TARGET_VIEW_DESC rtv = {};
        rtv.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
        rtv.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2DARRAY;
        rtv.Texture2DArray.ArraySize = slices;
        D3D12_CPU_DESCRIPTOR_HANDLE handle;
        heap->GetCPUDescriptorHandleForHeapStart(&handle);
        m_bench.Device()->CreateRenderTargetView(target.Get(), &rtv, handle);

        ID3D12GraphicsCommandList* list = m_bench.List();
        list->ClearRenderTargetView(handle, black, 0, nullptr);
        list->OMSetRenderTargets(1, &handle, FALSE, nullptr);
        CD3DX12_VIEWPORT viewport(0.0f, 0.0f, float(kSize), float(kSize));
        CD3DX12_RECT scissor(0, 0, kSize, kSize);
        list->RSSetViewports(1, &viewport);
        list->RSSetScissorRects(1, &scissor);
        list->SetGraphicsRootSignature(m_root.Get());
        list->SetGraphicsRoot32BitConstants(0, 8, constants, 0);
        list->SetPipelineState(pipeline);
        list->IASetPrimitiveTopology(patch ? D3D_PRIMITIVE_TOPOLOGY_3_CONTROL_POINT_PATCHLIST
                                           : D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
        D3D12_VERTEX_BUFFER_VIEW view = {buffer->GetGPUVirtualAddress(),
                                         UINT(vertices.size() * sizeof(Vertex)), sizeof(Vertex)};
        list->IASetVertexBuffers(0, 1, &view);
        list->DrawInstanced(UINT(vertices.size()), 1, 0, 0);
        EXPECT_TRUE(m_bench.ReadBack(target.Get(), slice, D3D12_RESOURCE_STATE_RENDER_TARGET, pixels));
        return pixels;
    }

    GpuBench m_bench;
    ComPtr<ID3D12RootSignature> m_root;
};

// Pixel (column, row) of clip position (x, y) on the kSize target.
uint32_t Column(float x)
{
    return uint32_t((x + 1.0f) * 0.5f * kSize);
}
uint32_t Row(float y)
{
    return uint32_t((1.0f - y) * 0.5f * kSize);
}

// A counter-clockwise patch whose lower edge the bulge shader bends down to y = -0.4 at its middle.
const std::vector<Vertex> kPatch = {
    {-0.8f, 0.0f, 0, 0, 0, 0}, {0.8f, 0.0f, 0, 0, 0, 0}, {0.0f, 0.8f, 0, 0, 0, 0}};
} // namespace

TEST_F(AssembledShaders, VertexAndPixelPairDrawsInterpolatedScaledColours)
{
    ComPtr<ID3D12PipelineState> pipeline =
        CreatePipeline({"colour_vs", nullptr, nullptr, "colour_ps", nullptr}, true);
    // Counter-clockwise, so it survives back-face culling: red bottom left, green bottom right, blue top.
    std::vector<Vertex> triangle = {
        {-1.0f, -1.0f, 1, 0, 0, 1}, {1.0f, -1.0f, 0, 1, 0, 1}, {-1.0f, 1.0f, 0, 0, 1, 1}};
    const float constants[8] = {0, 0, 0, 0, 1.0f, 1.0f, 0.5f, 1.0f};
    Pixels p = Draw(pipeline.Get(), triangle, false, constants);
    ASSERT_EQ(p.width, kSize);

    struct Case
    {
        uint32_t x, y;
        int strongest;
    } cases[] = {{1, kSize - 2, 0}, {kSize - 3, kSize - 2, 1}, {1, 10, 2}};
    for (const Case& c : cases)
    {
        for (int other = 0; other < 3; ++other)
        {
            if (other != c.strongest)
            {
                EXPECT_GT(p.Channel(c.x, c.y, c.strongest), p.Channel(c.x, c.y, other) + 60)
                    << "pixel " << c.x << "," << c.y;
            }
        }
    }
    // Blue is scaled by the constant 0.5 near its vertex; alpha stays 1.
    EXPECT_NEAR(p.Channel(1, 10, 2), 108, 8);
    EXPECT_EQ(p.Channel(1, 10, 3), 255u);
    // The lower right half lies outside the triangle and keeps the clear colour.
    EXPECT_EQ(p.Channel(kSize - 2, 1, 3), 0u);
}

TEST_F(AssembledShaders, HullAndDomainPairTessellatesThePatch)
{
    ComPtr<ID3D12PipelineState> pipeline =
        CreatePipeline({"patch_vs", "patch_hs", "bulge_ds", "colour_ps", nullptr}, false);
    struct Case
    {
        float factor;
        bool bentEdgeCovers;
    } cases[] = {{1.0f, false}, {8.0f, true}};
    for (const Case& c : cases)
    {
        const float constants[8] = {c.factor, 0, 0, 0, 1, 1, 1, 1};
        Pixels p = Draw(pipeline.Get(), kPatch, true, constants);
        ASSERT_EQ(p.width, kSize);
        // Inside the patch either way: green.
        EXPECT_EQ(p.Channel(Column(0.0f), Row(0.3f), 1), 255u) << c.factor;
        EXPECT_EQ(p.Channel(Column(0.0f), Row(0.3f), 0), 0u) << c.factor;
        // Below the straight edge, inside the bent one: covered only when the edge was subdivided.
        EXPECT_EQ(p.Channel(Column(0.0f), Row(-0.25f), 1), c.bentEdgeCovers ? 255u : 0u) << c.factor;
        // Below the bend: never covered.
        EXPECT_EQ(p.Channel(Column(0.0f), Row(-0.6f), 1), 0u) << c.factor;
    }
}

TEST_F(AssembledShaders, DomainShaderOrGeometryShaderChoosesTheRenderTargetArraySlice)
{
    // The two routes of the tessellated shadow pipelines: the domain shader writes the slice (where the
    // device allows it; this platform's driver runs it either way) or a geometry shader after it does.
    const Stages routes[] = {{"patch_vs", "patch_hs", "layer_ds", "colour_ps", nullptr},
                             {"patch_vs", "patch_hs", "bulge_ds", "colour_ps", "layer_gs"}};
    for (const Stages& route : routes)
    {
        const std::string name = route.gs ? route.gs : route.ds;
        ComPtr<ID3D12PipelineState> pipeline = CreatePipeline(route, false);
        for (uint32_t chosen = 0; chosen < 3; ++chosen)
        {
            const float constants[8] = {2.0f, float(chosen), 0, 0, 1, 1, 1, 1};
            for (uint32_t slice = 0; slice < 3; ++slice)
            {
                Pixels p = Draw(pipeline.Get(), kPatch, true, constants, 3, slice);
                ASSERT_EQ(p.width, kSize) << name;
                EXPECT_EQ(p.Channel(Column(0.0f), Row(0.3f), 1), slice == chosen ? 255u : 0u)
                    << name << ": slice " << slice << " with slice " << chosen << " chosen";
            }
        }
    }
}
