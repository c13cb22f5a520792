#include "PipelineScene.h"

#include "modeldata/Matrix.h"
#include "render/CCommonDevice.h"
#include "tests/pipelines/ScenePipelines.h"

#include <directx/d3dx12.h>

#include <cmath>
#include <cstring>

namespace
{
// Heap slots of the root tables: material texture table (8), splat table (16), shadow table (3), noise.
const uint32_t kMaterialSlot = 0;
const uint32_t kSplatSlot = 8;
const uint32_t kShadowSlot = 24;
const uint32_t kNoiseSlot = 27;
const uint32_t kHeapSlots = 28;

const uint64_t kSceneOffset = 0;
const uint64_t kMaterialOffset = 1024;
const uint64_t kMeshOffset = 1280;
const uint64_t kConstantsSize = kMeshOffset + kMeshConstantBufferSize;

const float kBlack[4] = {0, 0, 0, 0};
} // namespace

Mat Identity()
{
    Mat r;
    MatrixIdentity(r.m);
    return r;
}

Mat Translation(float x, float y, float z)
{
    Mat r = Identity();
    r.m[12] = x;
    r.m[13] = y;
    r.m[14] = z;
    return r;
}

Mat Scale(float x, float y, float z)
{
    Mat r = Identity();
    r.m[0] = x;
    r.m[5] = y;
    r.m[10] = z;
    return r;
}

Matrix4 Transposed(const Mat& a)
{
    Matrix4 r;
    StoreTransposed(r, a.m);
    return r;
}

Matrix4 Rows(const Mat& a)
{
    Matrix4 r;
    std::memcpy(r.m, a.m, sizeof(r.m));
    return r;
}

MeshVertex Vertex(float x, float y, float z, float nx, float ny, float nz, float u, float v)
{
    MeshVertex out = {};
    out.position = {x, y, z};
    out.normal = {nx, ny, nz};
    out.uv = {u, v};
    return out;
}

void PipelineScene::SetUp()
{
    CCommonDevice1* scene = SceneDevice();
    ASSERT_TRUE(scene);
    ASSERT_TRUE(m_bench.Attach(scene->m_device));
    ID3D12Device* device = m_bench.Device();
    m_root = scene->m_rootSignature;
    m_device = scene;
    ASSERT_TRUE(ScenePipelines(*scene, m_pipelines));

    D3D12_DESCRIPTOR_HEAP_DESC heapDesc = {D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV, kHeapSlots,
                                           D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0};
    ASSERT_EQ(device->CreateDescriptorHeap(&heapDesc, IID_PPV_ARGS(&m_heap)), S_OK);
    m_increment = device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    D3D12_DESCRIPTOR_HEAP_DESC rtvDesc = {D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 1, D3D12_DESCRIPTOR_HEAP_FLAG_NONE,
                                          0};
    D3D12_DESCRIPTOR_HEAP_DESC dsvDesc = {D3D12_DESCRIPTOR_HEAP_TYPE_DSV, 2, D3D12_DESCRIPTOR_HEAP_FLAG_NONE,
                                          0};
    ASSERT_EQ(device->CreateDescriptorHeap(&rtvDesc, IID_PPV_ARGS(&m_rtvHeap)), S_OK);
    ASSERT_EQ(device->CreateDescriptorHeap(&dsvDesc, IID_PPV_ARGS(&m_dsvHeap)), S_OK);

    D3D12_CLEAR_VALUE colourClear = CD3DX12_CLEAR_VALUE(DXGI_FORMAT_R8G8B8A8_UNORM, kBlack);
    D3D12_CLEAR_VALUE depthClear = CD3DX12_CLEAR_VALUE(DXGI_FORMAT_D32_FLOAT, 1.0f, 0);
    m_colour = m_bench.CreateTexture(DXGI_FORMAT_R8G8B8A8_UNORM, kSize, kSize, 1,
                                     D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET, &colourClear,
                                     D3D12_RESOURCE_STATE_RENDER_TARGET);
    m_depth =
        m_bench.CreateTexture(DXGI_FORMAT_D32_FLOAT, kSize, kSize, 1, D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL,
                              &depthClear, D3D12_RESOURCE_STATE_DEPTH_WRITE);
    // Typeless, so that the depth view and the R32_FLOAT shader view are both allowed.
    m_shadow = m_bench.CreateTexture(DXGI_FORMAT_R32_TYPELESS, kShadowSize, kShadowSize, 3,
                                     D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL, &depthClear,
                                     D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE |
                                         D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
    ASSERT_TRUE(m_colour && m_depth && m_shadow);

    D3D12_CPU_DESCRIPTOR_HANDLE handle;
    m_rtvHeap->GetCPUDescriptorHandleForHeapStart(&handle);
    device->CreateRenderTargetView(m_colour.Get(), nullptr, handle);
    m_dsvHeap->GetCPUDescriptorHandleForHeapStart(&handle);
    device->CreateDepthStencilView(m_depth.Get(), nullptr, handle);
    D3D12_DEPTH_STENCIL_VIEW_DESC shadowDsv = {};
    shadowDsv.Format = DXGI_FORMAT_D32_FLOAT;
    shadowDsv.ViewDimension = D3D12_DSV_DIMENSION_TEXTURE2DARRAY;
    shadowDsv.Texture2DArray.ArraySize = 3;
    handle.ptr += device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_DSV);
    device->CreateDepthStencilView(m_shadow.Get(), &shadowDsv, handle);

    // Every slot gets a valid view: the real textures below, null views elsewhere.
    for (uint32_t slot = 0; slot < kHeapSlots; ++slot)
        SetSlot(slot, nullptr);
    D3D12_SHADER_RESOURCE_VIEW_DESC shadowSrv = {};
    shadowSrv.Format = DXGI_FORMAT_R32_FLOAT;
    shadowSrv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DARRAY;
    shadowSrv.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    shadowSrv.Texture2DArray.MipLevels = 1;
    shadowSrv.Texture2DArray.ArraySize = 3;
    m_heap->GetCPUDescriptorHandleForHeapStart(&handle);
    handle.ptr += size_t(kShadowSlot) * m_increment;
    device->CreateShaderResourceView(m_shadow.Get(), &shadowSrv, handle);

    CD3DX12_HEAP_PROPERTIES upload(D3D12_HEAP_TYPE_UPLOAD);
    CD3DX12_RESOURCE_DESC bufferDesc = CD3DX12_RESOURCE_DESC::Buffer(kConstantsSize);
    ASSERT_EQ(device->CreateCommittedResource(&upload, D3D12_HEAP_FLAG_NONE, &bufferDesc,
                                              D3D12_RESOURCE_STATE_GENERIC_READ, nullptr,
                                              IID_PPV_ARGS(&m_constants)),
              S_OK);
    CD3DX12_RANGE noRead(0, 0);
    void* mapped = nullptr;
    ASSERT_EQ(m_constants->Map(0, &noRead, &mapped), S_OK);
    m_mapped = static_cast<uint8_t*>(mapped);

    SetMaterialTexture(0xFFFFFFFFu);
    SetNoise(0.5f);
    for (int i = 0; i < 9; ++i)
        SetSplatTexture(i, 0xFFFFFFFFu);
    DefaultScene();
    ClearShadow();
}

bool PipelineScene::TexturesBind()
{
    // One opaque red texel copied by the quad pipeline: red comes out only if the table was bound.
    static int known = -1;
    if (known < 0)
    {
        Pixels p = DrawQuadCopy(std::vector<uint32_t>(kSize * kSize, 0xFF0000FFu));
        known = p.width == kSize && p.Channel(kSize / 2, kSize / 2, 0) == 255;
    }
    return known == 1;
}

void PipelineScene::ClearShadow()
{
    RecordShadow(-1, std::vector<MeshVertex>(), 0, {});
    EXPECT_TRUE(m_bench.Execute());
    m_drawBuffers.clear();
}

void PipelineScene::DefaultScene()
{
    // View: world x -> view x, world z -> view y, world y -> view depth, eye 10 units before the origin.
    Mat view = {1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 10, 1};
    const float cot = 2.4142136f; // 45 degrees, square image
    Mat projection = {cot, 0, 0, 0, 0, cot, 0, 0, 0, 0, 1.0003334f, 1, 0, 0, -1.0003334f, 0};
    Mat lightView = {1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 200, 1};
    const float width[3] = {100, 300, 1000}, farPlane[3] = {400, 1000, 2000};
    m_scene = {};
    m_scene.view = Transposed(view);
    m_scene.projection = Transposed(projection);
    m_scene.lightView = Transposed(lightView);
    for (int k = 0; k < 3; ++k)
    {
        Mat ortho = Identity();
        ortho.m[0] = ortho.m[5] = 2.0f / width[k];
        ortho.m[10] = 1.0f / (farPlane[k] - 100.0f);
        ortho.m[14] = -100.0f / (farPlane[k] - 100.0f);
        m_scene.lightProjection[k] = Transposed(ortho);
    }
    m_scene.lightColor[0] = {1, 1, 1, 0.5f};
    m_scene.lightPosition[0] = {0, 200, 0, 0};
    m_scene.frameParams = {0, float(kSize), float(kSize), 0};

    m_mesh = {};
    m_mesh.groupMatrix = Transposed(Identity());
    m_mesh.worldMatrix = Transposed(Identity());
    m_mesh.rotationMatrix = Transposed(Identity());
    m_material = {};
    m_material.diffuse = {1, 1, 1, 1};
    m_material.ambient = {1, 1, 1, 1};
    m_material.parameter = {1, 0, 0, 0};
}

void PipelineScene::LightFromBehind()
{
    Mat lightView = {-1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 200, 1};
    m_scene.lightView = Transposed(lightView);
}

void ProjectToPixel(float x, float y0, float z, uint32_t& column, uint32_t& row)
{
    const float depth = 10.0f + y0;
    const float cot = 2.4142136f;
    const float size = float(PipelineScene::kSize);
    column = uint32_t((x * cot / depth + 1.0f) * 0.5f * size);
    row = uint32_t((1.0f - z * cot / depth) * 0.5f * size);
}

ComPtr<ID3D12Resource> PipelineScene::Solid(uint32_t rgba)
{
    ComPtr<ID3D12Resource> texture = m_bench.CreateRgbaTexture(4, 4, std::vector<uint32_t>(16, rgba));
    EXPECT_TRUE(texture);
    m_textures.push_back(texture);
    return texture;
}

void PipelineScene::SetSlot(uint32_t slot, ID3D12Resource* texture)
{
    D3D12_SHADER_RESOURCE_VIEW_DESC srv = {};
    srv.Format = DXGI_FORMAT_R8G8B8A8_UNORM;
    srv.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    if (slot >= kShadowSlot && slot < kShadowSlot + 3)
    {
        srv.Format = DXGI_FORMAT_R32_FLOAT;
        srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DARRAY;
        srv.Texture2DArray.MipLevels = 1;
        srv.Texture2DArray.ArraySize = 1;
    }
    else
    {
        srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
        srv.Texture2D.MipLevels = 1;
    }
    D3D12_CPU_DESCRIPTOR_HANDLE handle;
    m_heap->GetCPUDescriptorHandleForHeapStart(&handle);
    handle.ptr += size_t(slot) * m_increment;
    m_bench.Device()->CreateShaderResourceView(texture, &srv, handle);
}

void PipelineScene::SetMaterialTexture(uint32_t rgba)
{
    m_materialTexture = rgba;
    SetSlot(kMaterialSlot, Solid(rgba).Get());
    if (m_d3d11)
        m_d3d11->SetSolidTexture(16, rgba);
}

void PipelineScene::SetSplatTexture(int index, uint32_t rgba)
{
    m_splat[index] = rgba;
    SetSlot(kSplatSlot + index, Solid(rgba).Get());
    if (m_d3d11)
        m_d3d11->SetSolidTexture(32 + index, rgba);
}

void PipelineScene::SetNoise(float value)
{
    m_noise = Rgba(value, value, value, 1);
    SetSlot(kNoiseSlot, Solid(m_noise).Get());
    if (m_d3d11)
        m_d3d11->SetSolidTexture(4, m_noise);
}

bool PipelineScene::UseD3D11WhereTablesDoNotBind()
{
    if (TexturesBind())
        return true;
    m_d3d11.reset(new D3D11Scene());
    if (!m_d3d11->Create(kSize, kShadowSize))
    {
        m_d3d11.reset();
        return false;
    }
    m_d3d11->SetSolidTexture(16, m_materialTexture);
    m_d3d11->SetSolidTexture(4, m_noise);
    for (int i = 0; i < 9; ++i)
        m_d3d11->SetSolidTexture(32 + i, m_splat[i]);
    return true;
}

D3D11Draw PipelineScene::D3D11DrawOf(const VertexData& vertices, const std::vector<InstanceRecord>& instances,
                                     uint32_t instanceCount)
{
    m_d3d11->SetConstants(&m_scene, sizeof(m_scene), &m_material, sizeof(m_material), &m_mesh,
                          sizeof(m_mesh));
    D3D11Draw draw;
    draw.vertices = vertices.data;
    draw.vertexCount = vertices.count;
    draw.stride = vertices.stride;
    draw.instances = instances.empty() ? nullptr : instances.data();
    draw.instanceRecords = uint32_t(instances.size());
    draw.instanceCount = instanceCount;
    return draw;
}

void PipelineScene::WriteConstants()
{
    std::memcpy(m_mapped + kSceneOffset, &m_scene, sizeof(m_scene));
    std::memcpy(m_mapped + kMaterialOffset, &m_material, sizeof(m_material));
    std::memcpy(m_mapped + kMeshOffset, &m_mesh, sizeof(m_mesh));
}

void PipelineScene::RecordDraw(int pipeline, const VertexData& vertices,
                               const std::vector<InstanceRecord>& instances, uint32_t instanceCount)
{
    ASSERT_TRUE(m_pipelines[pipeline]) << "pipeline " << pipeline;
    WriteConstants();
    ID3D12GraphicsCommandList* list = m_bench.List();
    ID3D12DescriptorHeap* heaps[] = {m_heap.Get()};
    list->SetDescriptorHeaps(1, heaps);
    list->SetGraphicsRootSignature(m_root.Get());
    D3D12_GPU_VIRTUAL_ADDRESS constants = m_constants->GetGPUVirtualAddress();
    list->SetGraphicsRootConstantBufferView(0, constants + kSceneOffset);
    list->SetGraphicsRootConstantBufferView(1, constants + kMaterialOffset);
    list->SetGraphicsRootConstantBufferView(2, constants + kMeshOffset);
    D3D12_GPU_DESCRIPTOR_HANDLE start;
    m_heap->GetGPUDescriptorHandleForHeapStart(&start);
    auto table = [&](uint32_t slot)
    { return D3D12_GPU_DESCRIPTOR_HANDLE{start.ptr + uint64_t(slot) * m_increment}; };
    list->SetGraphicsRootDescriptorTable(5, table(kMaterialSlot));
    list->SetGraphicsRootDescriptorTable(6, table(kSplatSlot));
    list->SetGraphicsRootDescriptorTable(7, table(kShadowSlot));
    list->SetGraphicsRootDescriptorTable(9, table(kNoiseSlot));
    list->SetPipelineState(m_pipelines[pipeline].Get());
    list->IASetPrimitiveTopology(IsPatchPipeline(pipeline) ? D3D_PRIMITIVE_TOPOLOGY_3_CONTROL_POINT_PATCHLIST
                                                           : D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);

    ComPtr<ID3D12Resource> vertexBuffer =
        m_bench.CreateUploadBuffer(vertices.data, size_t(vertices.count) * vertices.stride);
    ASSERT_TRUE(vertexBuffer);
    m_drawBuffers.push_back(vertexBuffer);
    D3D12_VERTEX_BUFFER_VIEW views[2] = {
        {vertexBuffer->GetGPUVirtualAddress(), vertices.count * vertices.stride, vertices.stride}};
    UINT viewCount = 1;
    if (!instances.empty())
    {
        ComPtr<ID3D12Resource> instanceBuffer =
            m_bench.CreateUploadBuffer(instances.data(), instances.size() * sizeof(InstanceRecord));
        ASSERT_TRUE(instanceBuffer);
        m_drawBuffers.push_back(instanceBuffer);
        views[1] = {instanceBuffer->GetGPUVirtualAddress(), UINT(instances.size() * sizeof(InstanceRecord)),
                    sizeof(InstanceRecord)};
        viewCount = 2;
    }
    list->IASetVertexBuffers(0, viewCount, views);
    list->DrawInstanced(vertices.count, instanceCount, 0, 0);
}

void PipelineScene::BeginMainPass()
{
    ID3D12GraphicsCommandList* list = m_bench.List();
    D3D12_CPU_DESCRIPTOR_HANDLE rtv, dsv;
    m_rtvHeap->GetCPUDescriptorHandleForHeapStart(&rtv);
    m_dsvHeap->GetCPUDescriptorHandleForHeapStart(&dsv);
    list->ClearRenderTargetView(rtv, kBlack, 0, nullptr);
    list->ClearDepthStencilView(dsv, D3D12_CLEAR_FLAG_DEPTH, 1.0f, 0, 0, nullptr);
    list->OMSetRenderTargets(1, &rtv, FALSE, &dsv);
    CD3DX12_VIEWPORT viewport(0.0f, 0.0f, float(kSize), float(kSize));
    CD3DX12_RECT scissor(0, 0, kSize, kSize);
    list->RSSetViewports(1, &viewport);
    list->RSSetScissorRects(1, &scissor);
}

Pixels PipelineScene::DrawMain(int pipeline, const VertexData& vertices,
                               const std::vector<InstanceRecord>& instances, uint32_t instanceCount)
{
    if (m_d3d11)
    {
        // The shadow map as the Direct3D 12 shadow pass left it.
        for (uint32_t slice = 0; slice < 3; ++slice)
        {
            Pixels depths;
            EXPECT_TRUE(m_bench.ReadBack(m_shadow.Get(), slice,
                                         D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE |
                                             D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE,
                                         depths));
            if (depths.width == kShadowSize)
                m_d3d11->SetShadowSlice(slice, reinterpret_cast<const float*>(depths.bytes.data()));
        }
        m_drawBuffers.clear();
        return m_d3d11->DrawMain(D3D11PipelineOf(*m_device, pipeline),
                                 D3D11DrawOf(vertices, instances, instanceCount));
    }
    BeginMainPass();
    RecordDraw(pipeline, vertices, instances, instanceCount);
    Pixels pixels;
    EXPECT_TRUE(m_bench.ReadBack(m_colour.Get(), 0, D3D12_RESOURCE_STATE_RENDER_TARGET, pixels));
    m_drawBuffers.clear();
    return pixels;
}

void PipelineScene::RecordShadow(int pipeline, const VertexData& vertices, uint32_t instanceCount,
                                 const std::vector<InstanceRecord>& instances)
{
    const D3D12_RESOURCE_STATES readable =
        D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE | D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE;
    ID3D12GraphicsCommandList* list = m_bench.List();
    m_bench.Barrier(m_shadow.Get(), readable, D3D12_RESOURCE_STATE_DEPTH_WRITE);
    D3D12_CPU_DESCRIPTOR_HANDLE dsv;
    m_dsvHeap->GetCPUDescriptorHandleForHeapStart(&dsv);
    dsv.ptr += m_bench.Device()->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_DSV);
    list->ClearDepthStencilView(dsv, D3D12_CLEAR_FLAG_DEPTH, 1.0f, 0, 0, nullptr);
    list->OMSetRenderTargets(0, nullptr, FALSE, &dsv);
    CD3DX12_VIEWPORT viewport(0.0f, 0.0f, float(kShadowSize), float(kShadowSize));
    CD3DX12_RECT scissor(0, 0, kShadowSize, kShadowSize);
    list->RSSetViewports(1, &viewport);
    list->RSSetScissorRects(1, &scissor);
    if (pipeline >= 0)
        RecordDraw(pipeline, vertices, instances, instanceCount);
    m_bench.Barrier(m_shadow.Get(), D3D12_RESOURCE_STATE_DEPTH_WRITE, readable);
}

Pixels PipelineScene::DrawShadow(int pipeline, const VertexData& vertices, uint32_t instanceCount,
                                 const std::vector<InstanceRecord>& instances, uint32_t slice)
{
    if (m_d3d11 && slice == 0 && pipeline >= 0 && pipeline < 18)
        return m_d3d11->DrawShadowSliceZero(D3D11PipelineOf(*m_device, pipeline),
                                            D3D11DrawOf(vertices, instances, instanceCount));
    RecordShadow(pipeline, vertices, instanceCount, instances);
    Pixels pixels;
    EXPECT_TRUE(m_bench.ReadBack(
        m_shadow.Get(), slice,
        D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE | D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE, pixels));
    m_drawBuffers.clear();
    return pixels;
}

Pixels PipelineScene::DrawQuadCopy(const std::vector<uint32_t>& image, int pipeline)
{
    // The full-screen quad as the device makes it: a strip of four corners with the target's uv.
    QuadVertex quad[4] = {{{-1, 1, 0}, {0, 0, 0}, {0, 0}},
                          {{-1, -1, 0}, {0, 0, 0}, {0, 1}},
                          {{1, 1, 0}, {0, 0, 0}, {1, 0}},
                          {{1, -1, 0}, {0, 0, 0}, {1, 1}}};
    if (m_d3d11)
    {
        m_d3d11->SetImageTexture(16, image.data());
        D3D11Draw draw;
        draw.vertices = quad;
        draw.vertexCount = 4;
        draw.stride = sizeof(QuadVertex);
        draw.strip = true;
        m_d3d11->SetConstants(&m_scene, sizeof(m_scene), &m_material, sizeof(m_material), &m_mesh,
                              sizeof(m_mesh));
        Pixels p = m_d3d11->DrawMain(D3D11PipelineOf(*m_device, pipeline), draw);
        m_d3d11->SetSolidTexture(16, m_materialTexture);
        return p;
    }
    ComPtr<ID3D12Resource> source = m_bench.CreateRgbaTexture(kSize, kSize, image);
    EXPECT_TRUE(source);
    if (!source)
        return {};
    SetSlot(kMaterialSlot, source.Get());
    ComPtr<ID3D12Resource> buffer = m_bench.CreateUploadBuffer(quad, sizeof(quad));
    Pixels pixels;
    EXPECT_TRUE(buffer && m_pipelines[pipeline]);
    if (!buffer || !m_pipelines[pipeline])
        return pixels;
    BeginMainPass();
    ID3D12GraphicsCommandList* list = m_bench.List();
    ID3D12DescriptorHeap* heaps[] = {m_heap.Get()};
    list->SetDescriptorHeaps(1, heaps);
    list->SetGraphicsRootSignature(m_root.Get());
    WriteConstants();
    list->SetGraphicsRootConstantBufferView(0, m_constants->GetGPUVirtualAddress() + kSceneOffset);
    D3D12_GPU_DESCRIPTOR_HANDLE start;
    m_heap->GetGPUDescriptorHandleForHeapStart(&start);
    list->SetGraphicsRootDescriptorTable(5, start);
    list->SetPipelineState(m_pipelines[pipeline].Get());
    list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    D3D12_VERTEX_BUFFER_VIEW view = {buffer->GetGPUVirtualAddress(), sizeof(quad), sizeof(QuadVertex)};
    list->IASetVertexBuffers(0, 1, &view);
    list->DrawInstanced(4, 1, 0, 0);
    EXPECT_TRUE(m_bench.ReadBack(m_colour.Get(), 0, D3D12_RESOURCE_STATE_RENDER_TARGET, pixels));
    SetMaterialTexture(m_materialTexture);
    return pixels;
}
