/*
 * Draws small meshes through one pipeline of the shared device and hands back pixels, shadow
 * depths or pipeline statistics. SetUp takes a run of descriptor slots from the device's pool,
 * builds its own targets, and keeps one constant buffer mapped. A test edits the scene, mesh and
 * material blocks; BindPipeline copies them to that buffer while a draw is being recorded.
 * RecordShadow only records, so a following DrawMain can sample the shadow map it filled, whereas
 * the Draw functions also run the list and read the result. Vertex and instance buffers must
 * outlive that run, so m_drawBuffers holds them until it is over.
 */
#include "PipelineScene.h"

#include "modeldata/Matrix.h"
#include "render/CCommonDevice.h"
#include "render/CDescriptorPool.h"
#include "render/PipelineTable.h"
#include "tests/gpu/GpuTestSupport.h"

#include <directx/d3dx12.h>

#include <cstring>

namespace
{
// Slots of the fixture's pool range, one run per root table as the renderer binds them: material texture
// table (t16..t23), splat table (t32..t47), shadow table (t48..t50), noise (t4).
const uint32_t kMaterialSlot = 0;
// Each run starts where the one before ends: 8 material slots, 16 splat slots (8 to 23), 3 shadow
// slots (24 to 26), then the noise slot 27. A table is bound by its first slot alone, so the order
// within a run must follow the register order.
const uint32_t kSplatSlot = 8;
const uint32_t kShadowSlot = 24;
const uint32_t kNoiseSlot = 27;
const uint32_t kSlotCount = 28;

// Root parameters of the game's root signature.
const UINT kSceneParameter = 0, kMaterialParameter = 1, kMeshParameter = 2;
const UINT kMaterialTable = 5, kSplatTable = 6, kShadowTable = 7, kNoiseTable = 9;

// Byte offsets of the three blocks in the one constant buffer. Direct3D 12 wants constant buffer
// addresses in multiples of 256, so the material block's size must be such a multiple for the mesh
// block to start on one. The scene block has to fit in the first 1024 bytes.
const uint64_t kSceneOffset = 0;
const uint64_t kMaterialOffset = 1024;
const uint64_t kMeshOffset = kMaterialOffset + kMaterialConstantBufferSize;
const uint64_t kConstantsSize = kMeshOffset + kMeshConstantBufferSize;

// The shadow map rests in this combined state between passes. The barriers in RecordShadow and the
// read-back in DrawShadow name it as the current state, so it must stay equal to the state the
// texture is created in.
const D3D12_RESOURCE_STATES kShaderReadable =
    D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE | D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE;
const float kBlack[4] = {0, 0, 0, 0};

// The device of the test program with its root signature, shaders and pipelines; null when start-up failed.
CCommonDevice1* SceneDevice()
{
    // The initialiser runs once per process. A failed start is remembered as null: its reason is
    // reported in the first test that asks, and later tests stop at the null check in SetUp.
    static CCommonDevice1* device = []
    {
        CCommonDevice1& d = SharedDevice();
        const bool ok = EnsurePipelines(d) && d.m_descriptorPool && d.m_descriptorPool->m_heap;
        EXPECT_TRUE(ok) << "start-up failed: " << std::wstring(d.m_failure).size() << " characters of reason";
        return ok ? &d : nullptr;
    }();
    return device;
}
} // namespace

Mat Identity()
{
    Mat r;
    MatrixIdentity(r.m);
    return r;
}

// Matrices here act on row vectors, so the translation sits in the fourth row, elements 12 to 14.
// In a product the matrix applied first therefore stands on the left.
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

// Form of the matrices in the constant blocks: the translation moves from elements 12 to 14 into
// the last column, elements 3, 7 and 11.
Matrix4 Transposed(const Mat& a)
{
    Matrix4 r;
    StoreTransposed(r, a.m);
    return r;
}

// Form of the matrices in the instance records: the elements are copied in their order, without
// the transposition that the constant blocks get. Mixing up the two forms would put the
// translation in the wrong place.
Matrix4 Rows(const Mat& a)
{
    Matrix4 r;
    std::memcpy(r.m, a.m, sizeof(r.m));
    return r;
}

// Fields that are not passed stay zero, among them the colour and the skin weights, so a test that
// needs them must set them afterwards.
MeshVertex Vertex(float x, float y, float z, float nx, float ny, float nz, float u, float v)
{
    MeshVertex out = {};
    out.position = {x, y, z};
    out.normal = {nx, ny, nz};
    out.uv = {u, v};
    return out;
}

// Every fatal assertion leaves SetUp at once, yet the test framework still calls TearDown, which
// therefore has to cope with a fixture that is only partly built.
void PipelineScene::SetUp()
{
    m_device = SceneDevice();
    ASSERT_TRUE(m_device);
    ASSERT_TRUE(m_bench.Attach(m_device->m_device));
    ID3D12Device* device = m_bench.Device();

    D3D12_CPU_DESCRIPTOR_HANDLE first = {};
    ASSERT_TRUE(m_device->m_descriptorPool->AllocateRange(&m_firstSlot, &first, kSlotCount));
    // Set only once the range is really owned, so that TearDown never returns slots that were not
    // allocated.
    m_haveSlots = true;

    D3D12_DESCRIPTOR_HEAP_DESC rtvDesc = {D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 2, D3D12_DESCRIPTOR_HEAP_FLAG_NONE,
                                          0};
    D3D12_DESCRIPTOR_HEAP_DESC dsvDesc = {D3D12_DESCRIPTOR_HEAP_TYPE_DSV, 2, D3D12_DESCRIPTOR_HEAP_FLAG_NONE,
                                          0};
    ASSERT_EQ(device->CreateDescriptorHeap(&rtvDesc, IID_PPV_ARGS(&m_rtvHeap)), S_OK);
    ASSERT_EQ(device->CreateDescriptorHeap(&dsvDesc, IID_PPV_ARGS(&m_dsvHeap)), S_OK);

    // The clear values given at creation equal the ones used by the later clears: black with zero
    // alpha, and depth 1. Zero alpha is also what lets a test tell an untouched pixel from a drawn
    // one.
    D3D12_CLEAR_VALUE colourClear = CD3DX12_CLEAR_VALUE(DXGI_FORMAT_R8G8B8A8_UNORM, kBlack);
    D3D12_CLEAR_VALUE depthClear = CD3DX12_CLEAR_VALUE(DXGI_FORMAT_D32_FLOAT, 1.0f, 0);
    m_colour = m_bench.CreateTexture(DXGI_FORMAT_R8G8B8A8_UNORM, kSize, kSize, 1,
                                     D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET, &colourClear,
                                     D3D12_RESOURCE_STATE_RENDER_TARGET);
    m_depth =
        m_bench.CreateTexture(DXGI_FORMAT_D32_FLOAT, kSize, kSize, 1, D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL,
                              &depthClear, D3D12_RESOURCE_STATE_DEPTH_WRITE);
    // Typeless, as the device's shadow map, so that the depth view and the R32_FLOAT shader view are both
    // allowed.
    m_shadow = m_bench.CreateTexture(DXGI_FORMAT_R32_TYPELESS, kShadowSize, kShadowSize, 3,
                                     D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL, &depthClear, kShaderReadable);
    D3D12_CLEAR_VALUE secondClear = CD3DX12_CLEAR_VALUE(DXGI_FORMAT_R32_FLOAT, kBlack);
    m_second =
        m_bench.CreateTexture(DXGI_FORMAT_R32_FLOAT, kSize, kSize, 1, D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET,
                              &secondClear, D3D12_RESOURCE_STATE_RENDER_TARGET);
    ASSERT_TRUE(m_colour && m_second && m_depth && m_shadow);

    // Heap order matters later: render target view 0 is the colour target and 1 the R32_FLOAT
    // target; depth view 0 belongs to the main pass and 1 to the shadow map. The passes find the
    // second view by adding one increment.
    D3D12_CPU_DESCRIPTOR_HANDLE rtv = CpuStart(m_rtvHeap.Get());
    device->CreateRenderTargetView(m_colour.Get(), nullptr, rtv);
    rtv.ptr += device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_RTV);
    device->CreateRenderTargetView(m_second.Get(), nullptr, rtv);
    D3D12_CPU_DESCRIPTOR_HANDLE dsv = CpuStart(m_dsvHeap.Get());
    device->CreateDepthStencilView(m_depth.Get(), nullptr, dsv);
    D3D12_DEPTH_STENCIL_VIEW_DESC shadowDsv = {};
    shadowDsv.Format = DXGI_FORMAT_D32_FLOAT;
    shadowDsv.ViewDimension = D3D12_DSV_DIMENSION_TEXTURE2DARRAY;
    // With the first slice left at zero, this one view spans all three slices. A single clear
    // resets them together, and the shader program chooses the slice it writes.
    shadowDsv.Texture2DArray.ArraySize = 3;
    dsv.ptr += device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_DSV);
    device->CreateDepthStencilView(m_shadow.Get(), &shadowDsv, dsv);

    // Every slot of the range gets a valid view: the textures below, null views elsewhere.
    for (uint32_t slot = 0; slot < kSlotCount; ++slot)
        SetSlot(slot, nullptr);
    // Replaces the null view in the first shadow slot with one array view over the three slices.
    // It must come after the loop above, which would otherwise overwrite it; the other two shadow
    // slots keep their null views.
    D3D12_SHADER_RESOURCE_VIEW_DESC shadowSrv = {};
    shadowSrv.Format = DXGI_FORMAT_R32_FLOAT;
    shadowSrv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DARRAY;
    shadowSrv.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    shadowSrv.Texture2DArray.MipLevels = 1;
    shadowSrv.Texture2DArray.ArraySize = 3;
    device->CreateShaderResourceView(m_shadow.Get(), &shadowSrv,
                                     m_device->m_descriptorPool->CpuHandle(m_firstSlot + kShadowSlot));

    CD3DX12_HEAP_PROPERTIES upload(D3D12_HEAP_TYPE_UPLOAD);
    CD3DX12_RESOURCE_DESC bufferDesc = CD3DX12_RESOURCE_DESC::Buffer(kConstantsSize);
    ASSERT_EQ(device->CreateCommittedResource(&upload, D3D12_HEAP_FLAG_NONE, &bufferDesc,
                                              D3D12_RESOURCE_STATE_GENERIC_READ, nullptr,
                                              IID_PPV_ARGS(&m_constants)),
              S_OK);
    // An empty read range says that the CPU will only write. The buffer then stays mapped for the
    // life of the fixture, and WriteConstants stores through m_mapped.
    CD3DX12_RANGE noRead(0, 0);
    void* mapped = nullptr;
    ASSERT_EQ(m_constants->Map(0, &noRead, &mapped), S_OK);
    m_mapped = static_cast<uint8_t*>(mapped);

    // Neutral inputs, so that a test needs to set only what it examines: white material and splat
    // textures and mid-grey noise. The shadow map is cleared last, which leaves everything lit
    // until a test records an occluder.
    SetMaterialTexture(0xFFFFFFFFu);
    SetNoise(0.5f);
    for (int i = 0; i < 9; ++i)
        SetSplatTexture(i, 0xFFFFFFFFu);
    DefaultScene();
    ClearShadow();
}

void PipelineScene::TearDown()
{
    // The GPU is idle here (every draw was waited for), so the range can go back to the pool.
    if (m_haveSlots)
        m_device->m_descriptorPool->Free(m_firstSlot, kSlotCount);
    m_haveSlots = false;
}

// A negative pipeline makes RecordShadow clear without drawing. The list is executed here, so
// buffers kept for draws recorded earlier on it can be dropped as well.
void PipelineScene::ClearShadow()
{
    RecordShadow(-1, std::vector<MeshVertex>(), 0, {});
    EXPECT_TRUE(m_bench.Execute());
    m_drawBuffers.clear();
}

// Resets the three constant blocks completely, undoing any change a test made to them. Textures,
// the shadow map and the pipelines chosen by UseSliceRoute are left alone.
void PipelineScene::DefaultScene()
{
    // View: world x -> view x, world z -> view y, world y -> view depth, eye 10 units before the origin.
    Mat view = {1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 10, 1};
    // The cotangent of half the view angle, 22.5 degrees. ProjectToPixel repeats this value and
    // the eye distance of 10, so the two places must change together.
    const float cot = 2.4142136f; // 45 degrees, square image
    // Depth runs from 0 at 1 unit before the eye to 1 at about 3000. The plane y = 0 lies at view
    // depth 10 and gets (10 * 1.0003334 - 1.0003334) / 10, about 0.9003.
    Mat projection = {cot, 0, 0, 0, 0, cot, 0, 0, 0, 0, 1.0003334f, 1, 0, 0, -1.0003334f, 0};
    // The light looks the same way as the camera but from 200 units before the origin: light depth
    // is y + 200, so an occluder at y = -5 has depth 195 and lies in front of the plane y = 0.
    Mat lightView = {1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 200, 1};
    const float width[3] = {100, 300, 1000}, farPlane[3] = {400, 1000, 2000};
    m_scene = {};
    m_scene.view = Transposed(view);
    m_scene.projection = Transposed(projection);
    m_scene.lightView = Transposed(lightView);
    for (int k = 0; k < 3; ++k)
    {
        Mat ortho = Identity();
        // Maps a box `width` units wide to clip x and y from -1 to 1, and depths from 100 to the
        // far plane to 0 to 1. For slice 0 the scale is 2 / 100, so x = 50 lands on 1, and the
        // plane at light depth 200 gets (200 - 100) / 300 = 0.333.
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

// Turns the light round to look from the +y side: light depth becomes 200 - y, so a surface with
// normal -y now faces away from it. Only the light's view matrix changes; DefaultScene restores
// it.
void PipelineScene::LightFromBehind()
{
    Mat lightView = {-1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 200, 1};
    m_scene.lightView = Transposed(lightView);
}

// Repeats on the CPU what the default view and projection do, with view depth 10 + y0. The point
// (2, 0, 1) lands at (2 * 0.2414 + 1) / 2 = 0.741 of the width and (1 - 0.2414) / 2 = 0.379 of the
// height, counted from the top. The point must lie in front of the eye and inside the image, since
// a negative value has no defined conversion to an unsigned integer.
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
    return Image(4, 4, std::vector<uint32_t>(16, rgba));
}

// A descriptor does not keep its resource alive, so the texture is held in m_textures. It stays
// there even after its slot is given another texture.
ComPtr<ID3D12Resource> PipelineScene::Image(uint32_t width, uint32_t height,
                                            const std::vector<uint32_t>& rgba)
{
    ComPtr<ID3D12Resource> texture = m_bench.CreateRgbaTexture(width, height, rgba);
    EXPECT_TRUE(texture);
    m_textures.push_back(texture);
    return texture;
}

// Writes a view into one slot of the fixture's range; a null texture gives a null view, which
// still needs a format and dimension. Slots 24 to 26 get the array form used for the shadow map,
// the rest a plain 2D view. The descriptor changes at once rather than in list order, so a
// recorded draw that uses the slot must have finished first.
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
    m_bench.Device()->CreateShaderResourceView(texture, &srv,
                                               m_device->m_descriptorPool->CpuHandle(m_firstSlot + slot));
}

void PipelineScene::SetMaterialTexture(uint32_t rgba)
{
    // Remembered because DrawQuadCopy borrows this slot and puts the colour back afterwards.
    m_materialTexture = rgba;
    SetSlot(kMaterialSlot, Solid(rgba).Get());
}

// The index counts from the start of the splat run and must stay within 0 to 15: index 16 would
// give slot 24, the first shadow slot.
void PipelineScene::SetSplatTexture(int index, uint32_t rgba)
{
    SetSlot(kSplatSlot + index, Solid(rgba).Get());
}

void PipelineScene::SetNoise(float value)
{
    SetSlot(kNoiseSlot, Solid(Rgba(value, value, value, 1)).Get());
}

void PipelineScene::SetMaterialImage(uint32_t width, uint32_t height, const std::vector<uint32_t>& rgba)
{
    SetSlot(kMaterialSlot, Image(width, height, rgba).Get());
}

void PipelineScene::SetSplatImage(int index, uint32_t width, uint32_t height,
                                  const std::vector<uint32_t>& rgba)
{
    SetSlot(kSplatSlot + index, Image(width, height, rgba).Get());
}

void PipelineScene::SetNoiseImage(uint32_t width, uint32_t height, const std::vector<uint32_t>& rgba)
{
    SetSlot(kNoiseSlot, Image(width, height, rgba).Get());
}

// There is a single copy of the constants, and the GPU reads it when the list runs, not when a
// draw is recorded. A shadow pass and a main draw run together therefore both see the values
// written last.
void PipelineScene::WriteConstants()
{
    std::memcpy(m_mapped + kSceneOffset, &m_scene, sizeof(m_scene));
    std::memcpy(m_mapped + kMaterialOffset, &m_material, sizeof(m_material));
    std::memcpy(m_mapped + kMeshOffset, &m_mesh, sizeof(m_mesh));
}

// Binds everything a draw needs except geometry and targets, and returns false for a pipeline
// number outside the table. The explicit test is needed because EXPECT_TRUE reports a failure but
// does not leave the function.
bool PipelineScene::BindPipeline(int pipeline)
{
    EXPECT_TRUE(pipeline >= 0 && pipeline < kPipelineCount) << "pipeline " << pipeline;
    if (pipeline < 0 || pipeline >= kPipelineCount)
        return false;
    WriteConstants();
    ID3D12GraphicsCommandList* list = m_bench.List();
    CDescriptorPool* pool = m_device->m_descriptorPool;
    ID3D12DescriptorHeap* heaps[] = {pool->m_heap};
    // The heap has to be set before the tables that point into it, and the root signature before
    // any root argument, because setting a different root signature discards the arguments already
    // bound.
    list->SetDescriptorHeaps(1, heaps);
    list->SetGraphicsRootSignature(m_device->m_rootSignature);
    const D3D12_GPU_VIRTUAL_ADDRESS constants = m_constants->GetGPUVirtualAddress();
    list->SetGraphicsRootConstantBufferView(kSceneParameter, constants + kSceneOffset);
    list->SetGraphicsRootConstantBufferView(kMaterialParameter, constants + kMaterialOffset);
    list->SetGraphicsRootConstantBufferView(kMeshParameter, constants + kMeshOffset);
    list->SetGraphicsRootDescriptorTable(kMaterialTable, pool->GpuHandle(m_firstSlot + kMaterialSlot));
    list->SetGraphicsRootDescriptorTable(kSplatTable, pool->GpuHandle(m_firstSlot + kSplatSlot));
    list->SetGraphicsRootDescriptorTable(kShadowTable, pool->GpuHandle(m_firstSlot + kShadowSlot));
    list->SetGraphicsRootDescriptorTable(kNoiseTable, pool->GpuHandle(m_firstSlot + kNoiseSlot));
    // A pipeline rebuilt by UseSliceRoute takes precedence over the device's own for the rest of
    // the test.
    list->SetPipelineState(m_routed[pipeline] ? m_routed[pipeline].Get()
                                              : m_device->m_pipelineStates[pipeline]);
    return true;
}

void PipelineScene::UseSliceRoute(bool sliceFromDomainShader)
{
    for (const GeometrySliceRoute& route : kGeometrySliceRoutes)
    {
        // Attach takes over the returned reference without adding one and releases the pipeline
        // held before. No unfinished draw may still be using that older pipeline.
        m_routed[route.pipeline].Attach(m_device->CreatePipelineState(route.pipeline, sliceFromDomainShader));
        EXPECT_TRUE(m_routed[route.pipeline]) << "pipeline " << route.pipeline;
    }
}

// Binds the pipeline and draws the vertices as a plain triangle list or as patches of three
// control points. The instance count is independent of the records: pipeline 7 is drawn with three
// instances and no records, in which case only vertex buffer slot 0 is bound. A failed assertion
// leaves this function but not its caller, which goes on to submit the list without the draw.
void PipelineScene::RecordDraw(int pipeline, const VertexData& vertices,
                               const std::vector<InstanceRecord>& instances, uint32_t instanceCount)
{
    if (!BindPipeline(pipeline))
        return;
    ID3D12GraphicsCommandList* list = m_bench.List();
    // The topology set on the list must agree with the type the pipeline was built for, so it is
    // taken from the pipeline table.
    list->IASetPrimitiveTopology(kPipelineTable[pipeline].topology == D3D12_PRIMITIVE_TOPOLOGY_TYPE_PATCH
                                     ? D3D_PRIMITIVE_TOPOLOGY_3_CONTROL_POINT_PATCHLIST
                                     : D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);

    ComPtr<ID3D12Resource> vertexBuffer =
        m_bench.CreateUploadBuffer(vertices.data, size_t(vertices.count) * vertices.stride);
    ASSERT_TRUE(vertexBuffer);
    // The list stores only the buffer's address. Without this reference the buffer would be
    // released on return, before the GPU reads it.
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

void PipelineScene::BeginMainPass(int pipeline)
{
    // The targets the pipeline declares: the colour target, and the R32_FLOAT one of the pipeline that
    // declares a second target with a format (16). Wine's Direct3D 12 ignores every draw whose pipeline
    // declares a target that is not bound ("Invalid RTV for attachment 1", "Failed to begin render pass").
    const PipelineRow& row = kPipelineTable[pipeline >= 0 && pipeline < kPipelineCount ? pipeline : 0];
    const UINT targets = row.renderTargets == 2 && row.secondTarget != DXGI_FORMAT_UNKNOWN ? 2 : 1;
    ID3D12GraphicsCommandList* list = m_bench.List();
    D3D12_CPU_DESCRIPTOR_HANDLE rtv = CpuStart(m_rtvHeap.Get());
    D3D12_CPU_DESCRIPTOR_HANDLE second = rtv;
    second.ptr += m_bench.Device()->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_RTV);
    D3D12_CPU_DESCRIPTOR_HANDLE dsv = CpuStart(m_dsvHeap.Get());
    // Both targets are cleared whether or not the pipeline writes the second, so neither carries
    // over pixels from an earlier draw.
    list->ClearRenderTargetView(rtv, kBlack, 0, nullptr);
    list->ClearRenderTargetView(second, kBlack, 0, nullptr);
    list->ClearDepthStencilView(dsv, D3D12_CLEAR_FLAG_DEPTH, 1.0f, 0, 0, nullptr);
    // TRUE means that the handles form one contiguous range starting at rtv. With two targets the
    // second view is found by its place in the heap, so only the first handle is passed.
    list->OMSetRenderTargets(targets, &rtv, TRUE, &dsv);
    CD3DX12_VIEWPORT viewport(0.0f, 0.0f, float(kSize), float(kSize));
    CD3DX12_RECT scissor(0, 0, kSize, kSize);
    list->RSSetViewports(1, &viewport);
    list->RSSetScissorRects(1, &scissor);
}

// Clears the targets, draws and reads the colour target back. Anything recorded before on the same
// list, such as a shadow pass, runs ahead of this draw.
Pixels PipelineScene::DrawMain(int pipeline, const VertexData& vertices,
                               const std::vector<InstanceRecord>& instances, uint32_t instanceCount)
{
    BeginMainPass(pipeline);
    RecordDraw(pipeline, vertices, instances, instanceCount);
    Pixels pixels;
    EXPECT_TRUE(m_bench.ReadBack(m_colour.Get(), 0, D3D12_RESOURCE_STATE_RENDER_TARGET, pixels));
    m_drawBuffers.clear();
    return pixels;
}

// Counts shader invocations and primitives for one draw instead of reading pixels, which shows
// whether patches were dropped before tessellation. If the query objects cannot be created or the
// result cannot be mapped, the counts stay zero.
D3D12_QUERY_DATA_PIPELINE_STATISTICS
PipelineScene::DrawMainStatistics(int pipeline, const VertexData& vertices,
                                  const std::vector<InstanceRecord>& instances, uint32_t instanceCount)
{
    D3D12_QUERY_DATA_PIPELINE_STATISTICS statistics = {};
    D3D12_QUERY_HEAP_DESC heapDesc = {D3D12_QUERY_HEAP_TYPE_PIPELINE_STATISTICS, 1, 0};
    ComPtr<ID3D12QueryHeap> heap;
    const CD3DX12_HEAP_PROPERTIES readbackHeap(D3D12_HEAP_TYPE_READBACK);
    const CD3DX12_RESOURCE_DESC bufferDesc = CD3DX12_RESOURCE_DESC::Buffer(sizeof statistics);
    ComPtr<ID3D12Resource> readback;
    EXPECT_TRUE(SUCCEEDED(m_bench.Device()->CreateQueryHeap(&heapDesc, IID_PPV_ARGS(&heap))));
    EXPECT_TRUE(SUCCEEDED(m_bench.Device()->CreateCommittedResource(
        &readbackHeap, D3D12_HEAP_FLAG_NONE, &bufferDesc, D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
        IID_PPV_ARGS(&readback))));
    if (!heap || !readback)
        return statistics;
    ID3D12GraphicsCommandList* list = m_bench.List();
    BeginMainPass(pipeline);
    // The query encloses only RecordDraw, so the counts belong to this draw and not to other work
    // on the list.
    list->BeginQuery(heap.Get(), D3D12_QUERY_TYPE_PIPELINE_STATISTICS, 0);
    RecordDraw(pipeline, vertices, instances, instanceCount);
    list->EndQuery(heap.Get(), D3D12_QUERY_TYPE_PIPELINE_STATISTICS, 0);
    // Query results are not readable by the CPU directly. The copy into the read-back buffer is
    // recorded after EndQuery, and the buffer is mapped only once the list has been executed.
    list->ResolveQueryData(heap.Get(), D3D12_QUERY_TYPE_PIPELINE_STATISTICS, 0, 1, readback.Get(), 0);
    EXPECT_TRUE(m_bench.Execute());
    m_drawBuffers.clear();
    void* mapped = nullptr;
    const D3D12_RANGE range = {0, sizeof statistics};
    if (SUCCEEDED(readback->Map(0, &range, &mapped)) && mapped)
    {
        std::memcpy(&statistics, mapped, sizeof statistics);
        // An empty written range tells the driver that the CPU changed nothing.
        const D3D12_RANGE nothing = {0, 0};
        readback->Unmap(0, &nothing);
    }
    return statistics;
}

// Records a complete shadow pass without executing it. All three slices are cleared first, so each
// call replaces the earlier map instead of adding to it.
void PipelineScene::RecordShadow(int pipeline, const VertexData& vertices, uint32_t instanceCount,
                                 const std::vector<InstanceRecord>& instances)
{
    ID3D12GraphicsCommandList* list = m_bench.List();
    // The depth view may be written only in the depth-write state. The matching barrier at the end
    // makes the map readable again for a main draw on the same list.
    m_bench.Barrier(m_shadow.Get(), kShaderReadable, D3D12_RESOURCE_STATE_DEPTH_WRITE);
    D3D12_CPU_DESCRIPTOR_HANDLE dsv = CpuStart(m_dsvHeap.Get());
    dsv.ptr += m_bench.Device()->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_DSV);
    list->ClearDepthStencilView(dsv, D3D12_CLEAR_FLAG_DEPTH, 1.0f, 0, 0, nullptr);
    // The pass has no colour target; depth is its only output.
    list->OMSetRenderTargets(0, nullptr, FALSE, &dsv);
    CD3DX12_VIEWPORT viewport(0.0f, 0.0f, float(kShadowSize), float(kShadowSize));
    CD3DX12_RECT scissor(0, 0, kShadowSize, kShadowSize);
    list->RSSetViewports(1, &viewport);
    list->RSSetScissorRects(1, &scissor);
    if (pipeline >= 0)
        RecordDraw(pipeline, vertices, instances, instanceCount);
    m_bench.Barrier(m_shadow.Get(), D3D12_RESOURCE_STATE_DEPTH_WRITE, kShaderReadable);
}

// `slice` selects only the slice that is read back. Which slices are written depends on the
// instance count and the records, so looking at three slices takes three calls, each drawing the
// pass again.
Pixels PipelineScene::DrawShadow(int pipeline, const VertexData& vertices, uint32_t instanceCount,
                                 const std::vector<InstanceRecord>& instances, uint32_t slice)
{
    RecordShadow(pipeline, vertices, instanceCount, instances);
    Pixels pixels;
    EXPECT_TRUE(m_bench.ReadBack(m_shadow.Get(), slice, kShaderReadable, pixels));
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
    // The image must hold kSize * kSize texels, one for each pixel of the target. These two
    // resources need no entry in the fixture's lists, since they stay alive until the read-back
    // below is done.
    ComPtr<ID3D12Resource> source = m_bench.CreateRgbaTexture(kSize, kSize, image);
    ComPtr<ID3D12Resource> buffer = m_bench.CreateUploadBuffer(quad, sizeof(quad));
    EXPECT_TRUE(source && buffer);
    Pixels pixels;
    if (!source || !buffer)
        return pixels;
    // The image takes the material texture's place (t16) for this draw.
    SetSlot(kMaterialSlot, source.Get());
    BeginMainPass(pipeline);
    if (BindPipeline(pipeline))
    {
        ID3D12GraphicsCommandList* list = m_bench.List();
        // Four corners in the order top left, bottom left, top right, bottom right make two
        // triangles. Texture v is 0 at the top, where clip y is 1, so texel row 0 lands on pixel
        // row 0.
        list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
        D3D12_VERTEX_BUFFER_VIEW view = {buffer->GetGPUVirtualAddress(), sizeof(quad), sizeof(QuadVertex)};
        list->IASetVertexBuffers(0, 1, &view);
        list->DrawInstanced(4, 1, 0, 0);
    }
    EXPECT_TRUE(m_bench.ReadBack(m_colour.Get(), 0, D3D12_RESOURCE_STATE_RENDER_TARGET, pixels));
    // Later draws sample the material slot again, so it must not keep a view of `source`, which is
    // released on return.
    SetMaterialTexture(m_materialTexture);
    return pixels;
}
