// The scene's render passes of one frame: the three-slice shadow map from the light, then the far
// terrain, the visible field tiles, the grid objects, the instance masters and the visible characters
// into the offscreen target. Each walk over a model list holds the model-list lock for the whole walk.
#include "field/CMainField.h"

#include "field/CModel.h"
#include "field/CModelManager.h"
#include "field/GroundCover.h"
#include "field/SceneWalks.h"
#include "modeldata/Matrix.h"
#include "render/CCamera.h"
#include "render/CCommonDevice.h"
#include "render/CDescriptorPool.h"
#include "render/CMesh.h"
#include "render/PassTimestamps.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>
#include <initializer_list>
#include <mutex>

namespace
{
// Process-wide: the masters draw the records of the last refill until the next one.
int32_t g_instanceRefillCounter = 0;

constexpr int32_t kInstanceRefillPeriod = 100;

// Root tables the passes bind.
constexpr UINT kSceneConstantsParameter = 0;
constexpr UINT kMaterialConstantsParameter = 1;
constexpr UINT kMaterialTextureTable = 5;
constexpr UINT kSplatTable = 6;
constexpr UINT kShadowTable = 7;
constexpr UINT kNoiseTable = 9;
constexpr UINT kInstanceSlot = 1;

// The shadow pass's two copies of the scene constants each get their own region of the scene constant
// buffer, since the GPU reads them only when the frame's list runs: the field tiles of the shadow pass
// read the first (pass value 0), every later draw the second (pass value 1).
constexpr uint64_t kSceneConstantsRegion = 1024;
static_assert(kSceneConstantsRegion >= sizeof(SceneConstants) && kSceneConstantsRegion % 256 == 0,
              "a region holds one aligned block");
static_assert(kSceneConstantsRegion + sizeof(SceneConstants) <= kSceneConstantBufferSize,
              "both shadow-pass copies fit the scene constant buffer");

// Distance from the camera of the light's eye in the shadow pass.
constexpr float kLightDistance = 200.0f;
// Half-angle of the view cone, in radians.
constexpr double kViewConeAngle = 0.78537565;

const float kMirror[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

void Transition(ID3D12GraphicsCommandList* list, ID3D12Resource* resource, D3D12_RESOURCE_STATES before,
                D3D12_RESOURCE_STATES after)
{
    if (!resource)
    {
        return;
    }
    D3D12_RESOURCE_BARRIER barrier = CD3DX12_RESOURCE_BARRIER::Transition(resource, before, after);
    list->ResourceBarrier(1, &barrier);
}

void SetFullViewport(ID3D12GraphicsCommandList* list, int width, int height)
{
    D3D12_VIEWPORT viewport = {0.0f, 0.0f, float(width), float(height), 0.0f, 1.0f};
    D3D12_RECT scissor = {0, 0, width, height};
    list->RSSetViewports(1, &viewport);
    list->RSSetScissorRects(1, &scissor);
}

// A pipeline that could not be made leaves the previous one bound rather than a null state.
void UsePipeline(ID3D12GraphicsCommandList* list, CCommonDevice1* device, int32_t index)
{
    if (ID3D12PipelineState* state = device->m_pipelineStates[index])
    {
        list->SetPipelineState(state);
    }
}

D3D12_GPU_DESCRIPTOR_HANDLE PoolSlot(CCommonDevice1* device, uint64_t index)
{
    return device->m_descriptorPool->GpuHandle(index);
}

bool IsDrawable(const CModel* model)
{
    return model->IsReady() && model->m_mesh && model->m_mesh->m_uploadState == kUploadReady;
}

// Whether a tile's pixels replace what lies under them and its box is where it is drawn: every vertex
// buffer blends the opaque splat textures with a material whose diffuse alpha is 1 (a buffer without a
// material of its own would draw with whatever the previous draw bound), and no group matrix moves it.
bool IsOpaqueGround(const CMesh* mesh)
{
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int32_t g = 0; g < mesh->DrawGroupCount(); ++g)
    {
        const CDrawGroup* group = mesh->DrawGroup(g);
        if (!group || std::memcmp(group->m_groupMatrix, kIdentity, sizeof kIdentity) != 0)
        {
            return false;
        }
        for (int32_t j = 0; j < group->BufferCount(); ++j)
        {
            const CConstantBuffer* material = group->Material(j);
            if (group->m_splatMap != 1 || !material || !(material->m_diffuse[3] >= 1.0f))
            {
                return false;
            }
        }
    }
    return true;
}

template <typename Visit> void WalkList(CModelManager* lists, CLinkedList* list, Visit visit)
{
    std::lock_guard<std::mutex> hold(lists->m_lock);
    ForEachEntry<CModel>(list, visit);
}

// Every grid object of the complete grid files, under the lock.
template <typename Visit> void WalkCompleteGridObjects(CModelManager* lists, Visit visit)
{
    std::lock_guard<std::mutex> hold(lists->m_lock);
    ForEachGridObject(lists->m_gridFiles, true, visit);
}

// Copies the device's scene constants into region `region` and binds it as root parameter 0.
void PublishSceneConstants(CCommonDevice1* device, uint64_t region)
{
    if (!device->m_mappedSceneConstants || !device->m_sceneConstantBuffer)
    {
        return;
    }
    const uint64_t offset = region * kSceneConstantsRegion;
    std::memcpy(static_cast<uint8_t*>(device->m_mappedSceneConstants) + offset, &device->m_sceneConstants,
                sizeof(SceneConstants));
    device->m_commandList->SetGraphicsRootConstantBufferView(
        kSceneConstantsParameter, device->m_sceneConstantBuffer->GetGPUVirtualAddress() + offset);
}

Float3 TransformPoint(const float* m, const float* p)
{
    return {p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12], p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13],
            p[0] * m[2] + p[1] * m[6] + p[2] * m[10] + m[14]};
}

Float3 Difference(Float3 a, Float3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

float Length(Float3 v)
{
    return float(std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z));
}

// A zero vector stays zero.
Float3 Normalised(Float3 v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length == 0.0f)
    {
        return {0.0f, 0.0f, 0.0f};
    }
    return {v.x / length, v.y / length, v.z / length};
}

void StoreRows(Matrix4& out, const float* rowMajor)
{
    std::memcpy(out.m, rowMajor, sizeof out.m);
}

void FillRecord(InstanceRecord& record, const CModel* instance, float slice)
{
    record.position = {instance->m_position[0], instance->m_position[1], instance->m_position[2],
                       instance->m_position[3]};
    record.data = {slice, 0.0f, 0.0f, 0.0f};
    float matrix[16];
    StoreRows(record.world, instance->GetWorldMatrix(matrix));
    StoreRows(record.normal, instance->GetRotationMatrix(matrix));
}
} // namespace

bool AdvanceRefillCounter(int32_t& counter)
{
    return CountToPeriod(counter, kInstanceRefillPeriod);
}

bool IsBoxInView(const float* world, const BoundingBox& box, const float* centre, Float3 eye, Float3 target)
{
    Float3 corners[8];
    for (int k = 0; k < 8; ++k)
    {
        corners[k] = TransformPoint(world, box.corners[k]);
    }
    const Float3 c = TransformPoint(world, centre);
    const float diagonal = Length(Difference(corners[6], corners[0]));
    const float halfDistance = 0.5f * Length(Difference(eye, c));
    if (diagonal > halfDistance)
    {
        return true;
    }
    const Float3 view = Normalised(Difference(target, eye));
    const double limit = std::cos(kViewConeAngle);
    for (int k : {0, 6, 1, 2, 3, 4, 5, 7})
    {
        const Float3 u = Normalised(Difference(corners[k], eye));
        const float dot = u.x * view.x + u.y * view.y + u.z * view.z;
        if (double(dot) > limit)
        {
            return true;
        }
    }
    return false;
}

bool MasterPipelineFor(int32_t type, bool shadowPass, MasterPipeline* out)
{
    const D3D_PRIMITIVE_TOPOLOGY patches = D3D_PRIMITIVE_TOPOLOGY_3_CONTROL_POINT_PATCHLIST;
    switch (type)
    {
    case 4:
        *out = {shadowPass ? 11 : 10, patches};
        return true;
    case 5:
        *out = {shadowPass ? 17 : 14, patches};
        return true;
    default:
        // The shadow pass has no instanced triangle pipeline: pipeline 7 would put the one shadow at the
        // master's own placement and send instance numbers past the three slices.
        if (shadowPass)
        {
            return false;
        }
        *out = {12, D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST};
        return true;
    }
}

bool CMainField::IsVisible(CModel* model)
{
    if (!model || !model->m_mesh || !m_camera)
    {
        return false;
    }
    const CMesh* mesh = model->m_mesh;
    return IsBoxInView(mesh->m_worldMatrix, mesh->m_boundingBox, mesh->m_centre, m_camera->m_eye,
                       m_camera->m_target);
}

PixelRect CMainField::FarTerrainPixels()
{
    CCommonDevice1* d = m_device;
    const PixelRect whole = {0, 0, d->m_renderWidth, d->m_renderHeight};
    if (!m_modelLists || !m_camera)
    {
        return whole;
    }
    std::vector<GroundTile> tiles;
    WalkList(m_modelLists, m_modelLists->m_fieldTiles,
             [&](CModel* model)
             {
                 // The tiles the field-tile pass draws; those it leaves out are holes.
                 if (!IsDrawable(model) || !IsVisible(model) || !IsOpaqueGround(model->m_mesh))
                 {
                     return;
                 }
                 const CMesh* mesh = model->m_mesh;
                 GroundTile tile = {FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX, FLT_MAX, -FLT_MAX};
                 for (const float* corner : mesh->m_boundingBox.corners)
                 {
                     const Float3 p = TransformPoint(mesh->m_worldMatrix, corner);
                     tile = {std::min(tile.minX, p.x), std::min(tile.minY, p.y), std::max(tile.maxX, p.x),
                             std::max(tile.maxY, p.y), std::min(tile.minZ, p.z), std::max(tile.maxZ, p.z)};
                 }
                 tiles.push_back(tile);
             });
    return UncoveredPixels(m_camera->m_view, m_camera->m_projection, m_camera->m_eye, d->m_renderWidth,
                           d->m_renderHeight, tiles.data(), int32_t(tiles.size()));
}

bool CMainField::Render(D3D12_CPU_DESCRIPTOR_HANDLE renderTarget, D3D12_CPU_DESCRIPTOR_HANDLE depthStencil)
{
    CCommonDevice1* d = m_device;
    ID3D12GraphicsCommandList* list = d->m_commandList;
    CModelManager* lists = m_modelLists;
    const D3D12_RESOURCE_STATES everyStage =
        D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE | D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE;

    FillInstanceBuffers();
    list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    // Every stage may read the noise texture while the scene is drawn.
    Transition(list, d->m_noiseTexture, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, everyStage);
    list->SetGraphicsRootDescriptorTable(kNoiseTable, PoolSlot(d, d->m_noiseTextureIndex));
    // A material without a texture leaves the material-texture table as it was, and a vertex buffer
    // without a material the material block: until a material binds its own, the table shows the noise
    // texture and the block is zeros, instead of either being unbound.
    list->SetGraphicsRootDescriptorTable(kMaterialTextureTable, PoolSlot(d, d->m_noiseTextureIndex));
    if (d->m_zeroMaterialBuffer)
    {
        list->SetGraphicsRootConstantBufferView(kMaterialConstantsParameter,
                                                d->m_zeroMaterialBuffer->GetGPUVirtualAddress());
    }
    DrawShadowMap();
    list->SetGraphicsRootDescriptorTable(kShadowTable, PoolSlot(d, d->m_shadowSrvIndex));

    list->ClearRenderTargetView(renderTarget, d->m_offscreenClearValue.Color, 0, nullptr);
    UsePipeline(list, d, 0);
    list->OMSetRenderTargets(1, &renderTarget, FALSE, &depthStencil);
    list->ClearDepthStencilView(depthStencil, D3D12_CLEAR_FLAG_DEPTH, 1.0f, 0, 0, nullptr);
    // Where the field tiles drawn next cover the image, the far terrain would be drawn for nothing.
    const PixelRect farTerrainPixels = FarTerrainPixels();
    const D3D12_RECT farScissor = {farTerrainPixels.left, farTerrainPixels.top,
                                   farTerrainPixels.Empty() ? farTerrainPixels.left : farTerrainPixels.right,
                                   farTerrainPixels.Empty() ? farTerrainPixels.top : farTerrainPixels.bottom};
    list->RSSetScissorRects(1, &farScissor);
    if (lists)
    {
        WalkList(lists, lists->m_farTerrain,
                 [&](CModel* model)
                 {
                     if (IsDrawable(model))
                     {
                         model->m_mesh->Draw(list);
                     }
                 });
    }
    SetFullViewport(list, d->m_renderWidth, d->m_renderHeight);
    MarkPass(d, FramePass::FarTerrain);
    // The far terrain never hides anything drawn after it.
    list->ClearDepthStencilView(depthStencil, D3D12_CLEAR_FLAG_DEPTH, 1.0f, 0, 0, nullptr);

    UsePipeline(list, d, 15);
    list->SetGraphicsRootDescriptorTable(kSplatTable, PoolSlot(d, d->m_splatTextureIndex));
    auto drawVisible = [&](CModel* model)
    {
        if (IsDrawable(model) && IsVisible(model))
        {
            model->m_mesh->Draw(list);
        }
    };
    if (lists)
    {
        WalkList(lists, lists->m_fieldTiles, drawVisible);
    }
    MarkPass(d, FramePass::FieldTiles);
    DrawObjects();
    MarkPass(d, FramePass::Masters);

    UsePipeline(list, d, 0);
    list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    if (lists)
    {
        WalkList(lists, lists->m_characters, drawVisible);
    }
    MarkPass(d, FramePass::Characters);
    list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
    Transition(list, d->m_noiseTexture, everyStage, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    return true;
}

bool CMainField::DrawShadowMap()
{
    CCommonDevice1* d = m_device;
    ID3D12GraphicsCommandList* list = d->m_commandList;
    CModelManager* lists = m_modelLists;
    SetFullViewport(list, kShadowMapSize, kShadowMapSize);
    Transition(list, d->m_shadowMap, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE,
               D3D12_RESOURCE_STATE_DEPTH_WRITE);
    list->ClearDepthStencilView(d->m_shadowDsvHandle, D3D12_CLEAR_FLAG_DEPTH, 1.0f, 0, 0, nullptr);
    list->OMSetRenderTargets(0, nullptr, FALSE, &d->m_shadowDsvHandle);

    // The light looks at the camera's target from kLightDistance along the light direction.
    const Float3 light = m_camera->m_lightPosition;
    const Float3 target = m_camera->m_target;
    const Float3 direction = {light.x * kLightDistance, light.y * kLightDistance, light.z * kLightDistance};
    const Float3 lightEye = Difference(target, direction);
    float look[16];
    float lightView[16];
    MatrixLookTo(look, lightEye, direction, Float3{0.0f, 0.0f, 1.0f});
    MatrixMultiply(lightView, look, kMirror);
    SceneConstants& constants = d->m_sceneConstants;
    StoreTransposed(constants.lightView, lightView);
    std::memset(constants.lightColor, 0, sizeof constants.lightColor);
    std::memset(constants.lightPosition, 0, sizeof constants.lightPosition);
    constants.lightPosition[0] = {direction.x, direction.y, direction.z, 0.0f};
    constants.lightColor[0] = {1.0f, 1.0f, 1.0f, 0.5f};
    constants.eyePosition = {m_camera->m_eye.x, m_camera->m_eye.y, m_camera->m_eye.z, 0.0f};
    constants.frameParams = {1.0f, float(d->m_renderWidth), float(d->m_renderHeight), 0.0f};
    PublishSceneConstants(d, 0);

    UsePipeline(list, d, 7);
    auto drawVisibleSlices = [&](CModel* model)
    {
        if (IsDrawable(model) && IsVisible(model))
        {
            model->m_mesh->DrawInstanced(list, uint32_t(kShadowSlices));
        }
    };
    if (lists)
    {
        WalkList(lists, lists->m_fieldTiles, drawVisibleSlices);
    }
    MarkPass(d, FramePass::ShadowTiles);

    constants.frameParams.w = 1.0f;
    PublishSceneConstants(d, 1);
    DrawShadowObjects();
    MarkPass(d, FramePass::ShadowMasters);
    list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    if (lists)
    {
        WalkList(lists, lists->m_characters, drawVisibleSlices);
    }
    MarkPass(d, FramePass::ShadowCharacters);

    Transition(list, d->m_shadowMap, D3D12_RESOURCE_STATE_DEPTH_WRITE,
               D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    SetFullViewport(list, d->m_renderWidth, d->m_renderHeight);
    return true;
}

namespace
{
// The plain grid objects of complete grid files and the masters, drawn by the main pass (shadowPass
// false) or into the three shadow slices.
void DrawGridObjectsAndMasters(CMainField& scene, bool shadowPass)
{
    CCommonDevice1* d = scene.m_device;
    ID3D12GraphicsCommandList* list = d->m_commandList;
    CModelManager* lists = scene.m_modelLists;
    UsePipeline(list, d, shadowPass ? 7 : 0);
    list->IASetPrimitiveTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    if (!lists)
    {
        return;
    }
    WalkCompleteGridObjects(lists,
                            [&](CModel* model)
                            {
                                if (model->m_instanced == 1 || !IsDrawable(model) || !scene.IsVisible(model))
                                {
                                    return;
                                }
                                if (shadowPass)
                                {
                                    model->m_mesh->DrawInstanced(list, uint32_t(kShadowSlices));
                                }
                                else
                                {
                                    model->m_mesh->Draw(list);
                                }
                            });
    MarkPass(d, shadowPass ? FramePass::ShadowObjects : FramePass::GridObjects);
    WalkList(lists, lists->m_masters,
             [&](CModel* master)
             {
                 MasterPipeline how;
                 if (!master->IsReady() || !master->m_mesh || master->m_instanced == 1 ||
                     !MasterPipelineFor(master->m_type.load(), shadowPass, &how))
                 {
                     return;
                 }
                 UsePipeline(list, d, how.pipeline);
                 list->IASetPrimitiveTopology(how.topology);
                 list->IASetVertexBuffers(kInstanceSlot, 1,
                                          shadowPass ? &master->m_shadowInstanceView
                                                     : &master->m_mainInstanceView);
                 master->m_mesh->DrawInstanced(list, uint32_t(shadowPass ? master->m_shadowInstanceCount
                                                                         : master->m_mainInstanceCount));
             });
}
} // namespace

bool CMainField::DrawObjects()
{
    DrawGridObjectsAndMasters(*this, false);
    return true;
}

bool CMainField::DrawShadowObjects()
{
    DrawGridObjectsAndMasters(*this, true);
    UsePipeline(m_device->m_commandList, m_device, 7);
    return true;
}

bool CMainField::FillInstanceBuffers()
{
    if (!AdvanceRefillCounter(g_instanceRefillCounter) || !m_modelLists)
    {
        return false;
    }
    CModelManager* lists = m_modelLists;
    WalkList(lists, lists->m_masters,
             [](CModel* master)
             {
                 if (master->IsReady())
                 {
                     master->m_mainInstanceCount = 0;
                     master->m_shadowInstanceCount = 0;
                     master->EnsureInstanceBuffers();
                 }
             });
    WalkCompleteGridObjects(
        lists,
        [](CModel* instance)
        {
            CModel* master = instance->Master();
            if (instance->m_instanced != 1 || !instance->IsReady() || !master || !master->m_mainInstances ||
                !master->m_shadowInstances || !master->IsReady() ||
                master->m_mainInstanceCount >= master->m_instanceCapacity)
            {
                return;
            }
            auto* main = static_cast<InstanceRecord*>(master->m_mainInstances);
            FillRecord(main[master->m_mainInstanceCount++], instance, 0.0f);
            auto* shadow = static_cast<InstanceRecord*>(master->m_shadowInstances);
            for (int32_t slice = 0; slice < kShadowSlices; ++slice)
            {
                FillRecord(shadow[master->m_shadowInstanceCount++], instance, float(slice));
            }
        });
    return true;
}
