// The GPU side of one scene model: draw groups of non-indexed vertex buffers with their materials, the
// model's textures in a run of descriptor-pool slots, the mesh constants, the runtime skeleton and the
// mesh's own copies of the animations. Built once from model data (in upload memory, ready at once, or
// in video memory through the loader slot's copy list), advanced through its upload states by the frame
// thread, then drawn and animated until released.
#pragma once

#include "render/D3D12Headers.h"

#include "modeldata/Array.h"
#include "modeldata/ModelRecords.h"
#include "render/GpuFormats.h"

#include <cstdint>
#include <set>
#include <vector>

class CModelData;
class CDescriptorPool;
class CLoaderSlotTable;
namespace DirectX
{
class ScratchImage;
}

// Upload states of a mesh.
constexpr int32_t kUploadNew = 0;
constexpr int32_t kUploadRecorded = 1;  // copies recorded on the loader slot's list
constexpr int32_t kUploadToSubmit = 2;  // to be executed with the next frame
constexpr int32_t kUploadSubmitted = 3; // executed with a frame; finished after its fence
constexpr int32_t kUploadReady = 4;     // drawable

// Mesh constant blocks per vertex buffer that one frame may write before the GPU reads any: each draw
// gets its own region, since the GPU reads them only when the frame's list runs. A mesh is drawn twice a
// frame (shadow and main pass); the ring of regions wraps across frames (a frame's GPU work has finished
// before the next frame is recorded), and a draw that would wrap within one frame is refused.
constexpr int32_t kMeshConstantDrawsPerFrame = 2;

// The material of one vertex buffer and its 256-byte constant buffer.
class CConstantBuffer
{
public:
    CConstantBuffer() = default;
    CConstantBuffer(const CConstantBuffer&) = delete;
    CConstantBuffer& operator=(const CConstantBuffer&) = delete;

    // Creates and maps the buffer. False (buffer and mapping null) when the buffer cannot be made.
    bool Create(ID3D12Device* device);

    ID3D12Resource* m_buffer = nullptr;
    void* m_mapped = nullptr;
    float m_diffuse[4] = {};
    float m_ambient[4] = {};
    float m_emission[4] = {};
    float m_specular[4] = {};
    ID3D12Resource** m_texture = nullptr; // an entry of the mesh's texture list; null = none
    int64_t m_textureDescriptorIndex = -1;
};

// One geometry: a vertex buffer, its view, its material (or null) and its vertex count per polygon list,
// entry j of each list describing polygon list j.
class CDrawGroup
{
public:
    CDrawGroup();
    CDrawGroup(const CDrawGroup&) = delete;
    CDrawGroup& operator=(const CDrawGroup&) = delete;

    // Frees what the group owns; the caller deletes the group.
    void Release();

    int32_t BufferCount() const { return int32_t(m_vertexBuffers ? m_vertexBuffers->count : 0); }
    ID3D12Resource* VertexBuffer(int32_t j) const { return m_vertexBuffers->PointerAt<ID3D12Resource>(j); }
    D3D12_VERTEX_BUFFER_VIEW* View(int32_t j) const
    {
        return m_views->PointerAt<D3D12_VERTEX_BUFFER_VIEW>(j);
    }
    CConstantBuffer* Material(int32_t j) const { return m_materials->PointerAt<CConstantBuffer>(j); }
    int32_t VertexCount(int32_t j) const;

    CArray* m_vertexBuffers; // ID3D12Resource*, owned
    CArray* m_views;         // D3D12_VERTEX_BUFFER_VIEW*, owned
    CArray* m_materials;     // CConstantBuffer*, owned; null entries where the material was not found
    CArray* m_vertexCounts;  // 8-byte elements, the count in the lower 4 bytes
    float m_groupMatrix[16];
    uint8_t m_splatMap;
    int32_t m_splatMapDecalTextureNum;
};

// Extent of vertex positions: eight corners (x, y, z, 0), each axis of a corner holding the minimum or the
// maximum: corners 0-3 at the minimum z, 4-7 at the maximum; within each four (min x, min y), (min x, max y),
// (max x, max y), (max x, min y).
struct BoundingBox
{
    float corners[8][4];

    // The starting box: minima at 10000, maxima at -10000, so the first position sets them.
    void Reset();
    void Add(const float* position);
};

class CMesh
{
public:
    CMesh(ID3D12Device* device, ID3D12GraphicsCommandList* loaderCommandList, int32_t loaderSlotIndex);
    // Deletes the (by then empty) lists; Release frees what they held.
    ~CMesh();
    CMesh(const CMesh&) = delete;
    CMesh& operator=(const CMesh&) = delete;

    // Builds the mesh from model data: vertex buffers and textures in upload memory, ready when this
    // returns (upload state 4). False, nothing done, for null model data.
    bool BuildInUploadHeap(CModelData* modelData, CDescriptorPool* pool, bool skinned);
    // The same in video memory: the copies are recorded on the loader slot's list and the mesh leaves in
    // upload state 1 for the upload protocol.
    bool BuildInDefaultHeap(CModelData* modelData, CDescriptorPool* pool, bool skinned);
    // Frees everything the mesh owns and gives its texture range back; upload state 0.
    void Release();

    // Texture loaders: decode path with a full mip chain into a new texture. The CPU-heap one writes the
    // pixels and the view (slot firstIndex + index) at once; the GPU-heap one records the copies on the
    // loader slot's list and keeps the upload buffer among the pending ones, its view made when the
    // upload finishes. 0 on success; a file that cannot be decoded ends the process. On any other
    // failure *texture is null and nothing was recorded.
    HRESULT LoadTextureCpuHeap(ID3D12Resource** texture, CDescriptorPool* pool, uint64_t firstIndex,
                               int32_t index, const wchar_t* path);
    HRESULT LoadTextureGpuHeap(ID3D12Resource** texture, CDescriptorPool* pool, uint64_t firstIndex,
                               int32_t index, const wchar_t* path);
    // The second half of the GPU-heap loader: fills the upload buffer from the mip chain and records the
    // copies of every level into texture (in COPY_DEST) and its barrier. When the upload buffer could not
    // be made (created failed, or it cannot be mapped) nothing is recorded, the texture is released and
    // *texture set null; the result is created, or the mapping failure.
    HRESULT RecordTextureUpload(ID3D12Resource** texture, ID3D12Resource* upload, HRESULT created,
                                const DirectX::ScratchImage& chain);

    // Upload protocol, frame thread. FinishUpload: 1 -> 2, or 3 -> 4 with the texture views made and the
    // upload buffers released; true when it advanced. SubmitUpload: 2 -> 3, closing the loader slot's
    // list through the table and appending it to the frame's execution array; true when it advanced.
    bool FinishUpload();
    bool SubmitUpload(CLoaderSlotTable* loaderSlots, CArray* executionArray);

    // Skeleton and animation.
    bool BuildSkeleton(CModelData* modelData);
    bool BuildBoneTree(CBoneData* bone, CBoneNode* node);
    bool BuildAnimations(CModelData* modelData);
    bool SetAnimation(int32_t index, float speed);
    bool Update();
    // The channel's pose at time into out (returned); resets the clock when time is past the last key.
    float* SampleChannel(float* out, CAnimationChannel* channel, float time);
    void ResetPose(CBoneNode* node);
    void PropagateBone(CBoneNode* node);
    // clock x speed / 50 in single precision.
    float AnimationTime() const;

    // Drawing, only in upload state 4, and only while the regions of the mesh constant buffer that the GPU
    // has not read yet leave one for every vertex buffer; otherwise false, with nothing recorded.
    bool Draw(ID3D12GraphicsCommandList* list);
    bool DrawInstanced(ID3D12GraphicsCommandList* list, uint32_t instanceCount);

    // Typed access to the lists.
    int32_t DrawGroupCount() const { return int32_t(m_drawGroups->count); }
    CDrawGroup* DrawGroup(int32_t i) const { return m_drawGroups->PointerAt<CDrawGroup>(i); }
    int32_t TextureCount() const { return int32_t(m_textures->count); }
    ID3D12Resource* Texture(int32_t i) const { return m_textures->PointerAt<ID3D12Resource>(i); }
    int32_t BoneCount() const { return int32_t(m_allBones->count); }
    CBoneNode* Bone(int32_t i) const { return m_allBones->PointerAt<CBoneNode>(i); }
    CBoneNode* Root(int32_t i) const { return m_rootBones->PointerAt<CBoneNode>(i); }
    int32_t AnimationCount() const { return int32_t(m_animations->count); }
    CAnimation* Animation(int32_t i) const { return m_animations->PointerAt<CAnimation>(i); }
    // Where draw number `draw` of this mesh writes its constant block: its byte offset in the mesh
    // constant buffer.
    uint64_t MeshConstantRegionOffset(uint64_t draw) const;

    wchar_t m_name[kTextLength];
    int32_t m_loaderSlotIndex;
    int32_t m_currentAnimation;
    ID3D12Device* m_device;
    CDescriptorPool* m_pool;
    ID3D12GraphicsCommandList* m_loaderCommandList;
    int32_t m_splatMapCount;
    int32_t m_splatMapTextureLayout;
    // Written by the building thread before the model's loaded flag publishes it, then by the frame
    // thread alone.
    int32_t m_uploadState;
    int64_t m_animationClock;
    uint8_t m_skinned;
    float m_animationSpeed;
    float m_materialParameter;
    float m_worldMatrix[16];
    float m_rotationMatrix[16];
    float m_scale[4];
    float m_rotation[4]; // degrees about x, y, z
    float m_position[4];
    float m_reservedVector[4];
    BoundingBox m_boundingBox;
    float m_centre[4];
    CArray* m_drawGroups;           // CDrawGroup*, owned
    CArray* m_textures;             // ID3D12Resource*, owned; entry i belongs to texture record i
    CArray* m_rootBones;            // CBoneNode*
    CArray* m_allBones;             // CBoneNode*; position = bone index of the vertex weights
    CArray* m_animations;           // CAnimation*, owned
    CArray* m_pendingUploadBuffers; // ID3D12Resource*, owned
    uint64_t m_firstTextureIndex;
    ID3D12Resource* m_meshConstantBuffer;
    void* m_mappedMeshConstants;

    // Slots reserved for the texture range (what Release gives back), whether or not each texture loaded.
    int32_t m_textureRangeCount;
    // Regions of the mesh constant buffer, and the number of draws made so far (selects the next region).
    int32_t m_meshConstantRegionCount;
    uint64_t m_meshConstantDraws;
    // A count that moves on whenever the GPU has finished all work submitted to it (the device's fence
    // value, set by the model loaders): the regions taken before it moved are free again. A mesh without
    // one never reuses a region.
    const uint64_t* m_gpuWaits = nullptr;
    // Regions taken since the count last moved, and the count they were taken at.
    int32_t m_regionsTaken = 0;
    uint64_t m_regionsTakenAt = 0;

private:
    bool Build(CModelData* modelData, CDescriptorPool* pool, bool skinned, bool inUploadHeap);
    void LoadTextures(CModelData* modelData, bool inUploadHeap);
    bool CreateMeshConstantBuffer(CModelData* modelData);
    CDrawGroup* BuildDrawGroup(CModelData* modelData, CGeometry* geometry, bool inUploadHeap);
    CConstantBuffer* BuildMaterial(CModelData* modelData, const wchar_t* materialId);
    // Creates the vertex buffer of the vertices and, for video memory, records its copy. Null on failure.
    ID3D12Resource* CreateVertexBuffer(const MeshVertex* vertices, int32_t count, bool inUploadHeap);
    bool WriteDraws(ID3D12GraphicsCommandList* list, uint32_t instanceCount);
    void FillBoneMatrices(MeshConstants& block) const;
    CBoneNode* PlaceNode(CBoneData* bone, CModelData* modelData);
    void DeleteBones();
    void DeleteAnimations();
    void ReleasePendingUploadBuffers();

    // While the skeleton is built: its model data (BuildBoneTree looks bones up in it) and the nodes
    // already tied into the tree.
    CModelData* m_skeletonSource = nullptr;
    std::set<CBoneNode*> m_placedNodes;
    // Nodes of the tree that stand in no all-bones place (bones outside that list), freed with the rest.
    std::vector<CBoneNode*> m_extraNodes;
};

// Expands polygon list polygons of geometry into one vertex per complete index group (non-indexed), as
// the mesh build does, and widens box by the positions. Skin slots whose bone has no matrix in the mesh
// constants (bone index negative, not a number, or not below boneLimit) are left at (0, 0). Returns the
// vertex count; out receives that many vertices (out may be null to count only).
int32_t ExpandPolygonList(const CGeometry* geometry, const CPolygonData* polygons, int32_t boneLimit,
                          MeshVertex* out, BoundingBox* box);
// Index group size of a polygon list: the largest offset plus 1 (0 when it has no input).
int32_t PolygonStride(const CPolygonData* polygons);
// Vertices a polygon list gives: complete index groups.
int32_t PolygonVertexCount(const CPolygonData* polygons);
