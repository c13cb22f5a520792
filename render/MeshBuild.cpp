// Mesh construction, the two builds and Release: model data becomes draw groups of non-indexed vertex
// buffers, material constant buffers, textures in a reserved pool range and the mesh constant buffer.
#include "render/CMesh.h"

#include "modeldata/Matrix.h"
#include "modeldata/ModelData.h"
#include "render/CDescriptorPool.h"
#include "render/MissingTexture.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Which corners hold the maximum of x, y and z.
constexpr bool kCornerIsMax[8][3] = {{false, false, false}, {false, true, false}, {true, true, false},
                                     {true, false, false},  {false, false, true}, {false, true, true},
                                     {true, true, true},    {true, false, true}};

// Float k of element `element` of a float array, read as the array's floats lie one after another: a read
// past an element's own components takes the next element's first ones, and everything beyond the zeroed
// place after the last element reads 0.
float ArrayFloat(const CArray* elements, int64_t element, int k)
{
    // An absent array or a negative element reads as 0, so callers need no checks of their own.
    if (!elements || !elements->data || element < 0 || elements->elementSize == 0)
    {
        return 0.0f;
    }
    // With 12-byte elements and a count of 4, 60 bytes are readable. Element 1 with k = 3 starts
    // at byte 24, the first float of element 2; element 5 starts at byte 60 and gives 0. The
    // second test also keeps the read inside the allocated capacity.
    const uint64_t byte = uint64_t(element) * elements->elementSize + uint64_t(k) * sizeof(float);
    const uint64_t readable = uint64_t(elements->count + 1) * elements->elementSize;
    if (byte + sizeof(float) > readable || byte + sizeof(float) > elements->capacity * elements->elementSize)
    {
        return 0.0f;
    }
    float value;
    std::memcpy(&value, elements->data + byte, sizeof value);
    return value;
}

// Reads one entry of the interleaved index list; an entry that cannot be had counts as index 0.
int32_t IndexAt(const CPolygonData* polygons, int64_t i)
{
    const int32_t* index = polygons->indices->At<int32_t>(int32_t(i));
    return index ? *index : 0;
}

// The array of an input, or null when it is absent (no offset, or no array of that id).
const CFloatArray* InputArray(const CGeometry* geometry, const wchar_t* id, int32_t offset)
{
    if (offset < 0)
    {
        return nullptr;
    }
    const CFloatArray* array = geometry->FindFloatArray(id);
    return array && array->elements ? array : nullptr;
}

// A skin slot is kept only when its bone has a matrix in the mesh constants.
bool BoneHasMatrix(float boneIndex, int32_t boneLimit)
{
    // A NaN fails the first comparison and is dropped as well.
    return boneIndex >= 0.0f && boneIndex < float(boneLimit) && int64_t(boneIndex) < boneLimit;
}

void ReleaseObject(IUnknown* object)
{
    if (object)
    {
        object->Release();
    }
}

// Releases the COM objects that a list of interface pointers holds and empties it.
void ReleaseAll(CArray* list)
{
    if (!list)
    {
        return;
    }
    // Null entries are allowed, such as the places kept for textures that did not load. The list
    // object itself stays and is still the owner's to delete.
    for (int32_t i = 0; i < int32_t(list->count); ++i)
    {
        ReleaseObject(list->PointerAt<IUnknown>(i));
    }
    list->Reset();
}

// Makes a committed buffer whose one reference goes to the caller. Size 0 is refused because
// Direct3D 12 has no empty buffers.
ID3D12Resource* CreateBuffer(ID3D12Device* device, D3D12_HEAP_TYPE heapType, uint64_t size,
                             D3D12_RESOURCE_STATES state)
{
    if (!device || size == 0)
    {
        return nullptr;
    }
    const CD3DX12_HEAP_PROPERTIES heap(heapType);
    const CD3DX12_RESOURCE_DESC desc = CD3DX12_RESOURCE_DESC::Buffer(size);
    ID3D12Resource* buffer = nullptr;
    if (FAILED(device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, state, nullptr,
                                               IID_PPV_ARGS(&buffer))))
    {
        return nullptr;
    }
    return buffer;
}

// An upload-heap buffer holding a copy of data; null when it cannot be made or filled.
ID3D12Resource* CreateFilledUploadBuffer(ID3D12Device* device, const void* data, uint64_t size)
{
    ID3D12Resource* buffer =
        CreateBuffer(device, D3D12_HEAP_TYPE_UPLOAD, size, D3D12_RESOURCE_STATE_GENERIC_READ);
    if (!buffer)
    {
        return nullptr;
    }
    void* mapped = nullptr;
    // The empty range promises that the CPU will only write, so nothing has to be made readable
    // first.
    const CD3DX12_RANGE noRead(0, 0);
    if (FAILED(buffer->Map(0, &noRead, &mapped)) || !mapped)
    {
        buffer->Release();
        return nullptr;
    }
    std::memcpy(mapped, data, size_t(size));
    buffer->Unmap(0, nullptr);
    return buffer;
}

void Copy4(float* to, const float* from)
{
    std::memcpy(to, from, 4 * sizeof(float));
}
} // namespace

// Starts inside out: maximum components at -10000 and minimum ones at 10000, so that the first
// point added replaces them.
void BoundingBox::Reset()
{
    for (int c = 0; c < 8; ++c)
    {
        for (int a = 0; a < 3; ++a)
        {
            corners[c][a] = kCornerIsMax[c][a] ? -10000.0f : 10000.0f;
        }
        corners[c][3] = 0.0f;
    }
}

// Widens the box to take in one point. Each corner is updated on its own from kCornerIsMax: after
// a reset, adding (1, 2, 3) moves all eight corners to that point, and later points pull them
// apart.
void BoundingBox::Add(const float* position)
{
    for (int c = 0; c < 8; ++c)
    {
        for (int a = 0; a < 3; ++a)
        {
            float& v = corners[c][a];
            if (kCornerIsMax[c][a] ? position[a] > v : position[a] < v)
            {
                v = position[a];
            }
        }
    }
}

// Gives the number of indices that make up one vertex. Inputs may share an offset, and an absent
// one is negative: offsets 0, 1, -1 and 2 give a stride of 3, and no inputs at all give 0.
int32_t PolygonStride(const CPolygonData* polygons)
{
    int32_t largest = -1;
    for (int32_t offset :
         {polygons->positionOffset, polygons->normalOffset, polygons->colorOffset, polygons->texcoordOffset})
    {
        largest = offset > largest ? offset : largest;
    }
    return largest + 1;
}

int32_t PolygonVertexCount(const CPolygonData* polygons)
{
    const int32_t stride = PolygonStride(polygons);
    if (stride <= 0 || !polygons->indices)
    {
        return 0;
    }
    // The division drops an incomplete last group: 10 indices with stride 3 make 3 vertices.
    return int32_t(polygons->indices->count / stride);
}

// Resolves the separate index of each input into complete vertices that can be drawn without an
// index buffer. With a null out it only returns the count; otherwise out must have room for
// PolygonVertexCount vertices. The box is optional and grows by the raw positions, before any
// matrix is applied.
int32_t ExpandPolygonList(const CGeometry* geometry, const CPolygonData* polygons, int32_t boneLimit,
                          MeshVertex* out, BoundingBox* box)
{
    const int32_t stride = PolygonStride(polygons);
    const int32_t count = PolygonVertexCount(polygons);
    if (!out || count == 0)
    {
        return count;
    }
    const CFloatArray* positions = InputArray(geometry, polygons->positionArrayId, polygons->positionOffset);
    const CFloatArray* normals = InputArray(geometry, polygons->normalArrayId, polygons->normalOffset);
    const CFloatArray* colours = InputArray(geometry, polygons->colorArrayId, polygons->colorOffset);
    std::vector<const CFloatArray*> texcoords;
    if (polygons->texcoordOffset >= 0 && polygons->texcoordArrayIds)
    {
        for (int32_t t = 0; t < int32_t(polygons->texcoordArrayIds->count); ++t)
        {
            if (const CFloatArray* array = InputArray(geometry, polygons->texcoordArrayIds->At<wchar_t>(t),
                                                      polygons->texcoordOffset))
            {
                texcoords.push_back(array);
            }
        }
    }

    for (int32_t g = 0; g < count; ++g)
    {
        // The group of vertex g starts here, and each input adds its offset: for g = 2, stride 3
        // and offset 2 the index is read from place 8.
        const int64_t b = int64_t(g) * stride;
        MeshVertex& v = out[g];
        // Inputs that are absent and skin slots that are not filled stay 0, and the texture
        // coordinates below are added onto this zero.
        std::memset(&v, 0, sizeof v);
        if (positions)
        {
            const int32_t p = IndexAt(polygons, b + polygons->positionOffset);
            const float position[3] = {ArrayFloat(positions->elements, p, 0),
                                       ArrayFloat(positions->elements, p, 1),
                                       ArrayFloat(positions->elements, p, 2)};
            v.position = {position[0], position[1], position[2]};
            // Weights belong to positions, so they are looked up with the position index and
            // vertices that share a position share its bones. The bounds test is needed because
            // the index comes from the model data.
            if (geometry->weights && p >= 0 && p < geometry->weightedVertexCount && geometry->weights[p])
            {
                for (int k = 0; k < kWeightSlots; ++k)
                {
                    const BoneWeight* slot = geometry->weights[p][k];
                    // A slot that is passed over keeps bone 0 with weight 0, so it adds nothing;
                    // the weights of the other slots are not rescaled.
                    if (slot && BoneHasMatrix(slot->boneIndex, boneLimit))
                    {
                        v.skin[k] = {slot->boneIndex, slot->weight};
                    }
                }
            }
            if (box)
            {
                box->Add(position);
            }
        }
        if (normals)
        {
            const int32_t n = IndexAt(polygons, b + polygons->normalOffset);
            v.normal = {ArrayFloat(normals->elements, n, 0), ArrayFloat(normals->elements, n, 1),
                        ArrayFloat(normals->elements, n, 2)};
        }
        if (colours)
        {
            const int32_t c = IndexAt(polygons, b + polygons->colorOffset);
            v.color = {ArrayFloat(colours->elements, c, 0), ArrayFloat(colours->elements, c, 1),
                       ArrayFloat(colours->elements, c, 2), ArrayFloat(colours->elements, c, 3)};
        }
        if (!texcoords.empty())
        {
            const int32_t q = IndexAt(polygons, b + polygons->texcoordOffset);
            for (const CFloatArray* array : texcoords)
            {
                v.uv.x += ArrayFloat(array->elements, q, 0);
                v.uv.y += ArrayFloat(array->elements, q, 1);
            }
        }
    }
    return count;
}

// Makes the upload buffer of one material and maps it for its whole life; CDrawGroup::Release
// unmaps it. True means that m_mapped can be written through.
bool CConstantBuffer::Create(ID3D12Device* device)
{
    m_buffer = CreateBuffer(device, D3D12_HEAP_TYPE_UPLOAD, kMaterialConstantBufferSize,
                            D3D12_RESOURCE_STATE_GENERIC_READ);
    if (!m_buffer)
    {
        return false;
    }
    const CD3DX12_RANGE noRead(0, 0);
    if (FAILED(m_buffer->Map(0, &noRead, &m_mapped)))
    {
        m_mapped = nullptr;
    }
    return m_mapped != nullptr;
}

// The four lists run in parallel: entry j of each describes the same vertex buffer. The group
// matrix is the identity until BuildDrawGroup copies the geometry's own over it.
CDrawGroup::CDrawGroup()
    : m_vertexBuffers(new CArray(8)), m_views(new CArray(8)), m_materials(new CArray(8)),
      m_vertexCounts(new CArray(8)), m_splatMap(0), m_splatMapDecalTextureNum(0)
{
    MatrixIdentity(m_groupMatrix);
}

// The list holds 64-bit counts, of which the low half is read here; that is enough because they
// were widened from 32-bit values. A missing entry counts as 0 vertices.
int32_t CDrawGroup::VertexCount(int32_t j) const
{
    const int32_t* count = m_vertexCounts->At<int32_t>(j);
    return count ? *count : 0;
}

// Gives back the buffers, views, materials and lists of the group. A material's texture is left
// alone, since it only points into the mesh's texture list. After a first call the lists are null,
// and a second one finds nothing to do.
void CDrawGroup::Release()
{
    ReleaseAll(m_vertexBuffers);
    for (int32_t j = 0; m_views && j < int32_t(m_views->count); ++j)
    {
        delete m_views->PointerAt<D3D12_VERTEX_BUFFER_VIEW>(j);
    }
    for (int32_t j = 0; m_materials && j < int32_t(m_materials->count); ++j)
    {
        CConstantBuffer* material = m_materials->PointerAt<CConstantBuffer>(j);
        // An entry is null where no material of the model matched the polygon list.
        if (!material)
        {
            continue;
        }
        if (material->m_buffer)
        {
            if (material->m_mapped)
            {
                material->m_buffer->Unmap(0, nullptr);
            }
            material->m_buffer->Release();
        }
        delete material;
    }
    for (CArray** list : {&m_vertexBuffers, &m_views, &m_materials, &m_vertexCounts})
    {
        delete *list;
        *list = nullptr;
    }
}

// The device and the loader's command list are kept as plain pointers without a reference of their
// own, so both must stay alive for as long as the mesh uses them.
CMesh::CMesh(ID3D12Device* device, ID3D12GraphicsCommandList* loaderCommandList, int32_t loaderSlotIndex)
    : m_name{}, m_loaderSlotIndex(loaderSlotIndex), m_currentAnimation(0), m_device(device), m_pool(nullptr),
      m_loaderCommandList(loaderCommandList), m_splatMapCount(0), m_splatMapTextureLayout(0),
      m_uploadState(kUploadNew), m_animationClock(0), m_skinned(1), m_animationSpeed(1.0f),
      m_materialParameter(1.0f), m_rotationMatrix{}, m_scale{1, 1, 1, 1}, m_rotation{0, 0, 0, 1},
      m_position{0, 0, 0, 1}, m_reservedVector{}, m_centre{}, m_drawGroups(new CArray(8)),
      m_textures(new CArray(8)), m_rootBones(new CArray(8)), m_allBones(new CArray(8)),
      m_animations(new CArray(8)), m_pendingUploadBuffers(new CArray(8)), m_firstTextureIndex(0),
      m_meshConstantBuffer(nullptr), m_mappedMeshConstants(nullptr), m_textureRangeCount(0),
      m_meshConstantRegionCount(0), m_meshConstantDraws(0)
{
    MatrixIdentity(m_worldMatrix);
    m_boundingBox.Reset();
}

// Deletes only the lists. Release walks these same lists to give back what they point to, so it
// must be called before the mesh is destroyed.
CMesh::~CMesh()
{
    for (CArray* list :
         {m_drawGroups, m_textures, m_rootBones, m_allBones, m_animations, m_pendingUploadBuffers})
    {
        delete list;
    }
}

// Keeps the vertices in CPU-visible memory, so their buffers need no copy on a command list.
bool CMesh::BuildInUploadHeap(CModelData* modelData, CDescriptorPool* pool, bool skinned)
{
    return Build(modelData, pool, skinned, true);
}

// Puts the vertices in device memory by recording copies on the loader's command list. That list
// must have executed before the mesh is drawn and before ReleasePendingUploadBuffers is called.
bool CMesh::BuildInDefaultHeap(CModelData* modelData, CDescriptorPool* pool, bool skinned)
{
    return Build(modelData, pool, skinned, false);
}

// Fails only without model data. A texture, material or vertex buffer that cannot be made leaves a
// null entry or is skipped, and the rest of the mesh is still built.
bool CMesh::Build(CModelData* modelData, CDescriptorPool* pool, bool skinned, bool inUploadHeap)
{
    if (!modelData)
    {
        return false;
    }
    m_pool = pool;
    m_skinned = skinned ? 1 : 0;
    m_splatMapCount = modelData->splatMapCount;
    m_splatMapTextureLayout = modelData->splatMapTextureLayout;

    // Textures come first because BuildMaterial looks them up by their place in m_textures and
    // adds that place to m_firstTextureIndex.
    LoadTextures(modelData, inUploadHeap);
    CreateMeshConstantBuffer(modelData);
    CopyText(m_name, modelData->id);

    for (int32_t i = 0; i < int32_t(modelData->geometries->count); ++i)
    {
        if (CGeometry* geometry = modelData->geometries->PointerAt<CGeometry>(i))
        {
            CDrawGroup* group = BuildDrawGroup(modelData, geometry, inUploadHeap);
            m_drawGroups->Add(&group);
        }
    }

    // Corner 0 holds all the minima; corners 3, 1 and 4 hold the maximum of x, y and z in turn.
    // This must follow the draw groups, which fill the box: x from -2 to 6 gives 2. A mesh without
    // vertices gives (10000 - 10000) / 2 = 0.
    const float(&c)[8][4] = m_boundingBox.corners;
    m_centre[0] = (c[0][0] + c[3][0]) / 2.0f;
    m_centre[1] = (c[0][1] + c[1][1]) / 2.0f;
    m_centre[2] = (c[0][2] + c[4][2]) / 2.0f;
    m_centre[3] = 0.0f;

    BuildSkeleton(modelData);
    BuildAnimations(modelData);
    m_uploadState = inUploadHeap ? kUploadReady : kUploadRecorded;
    return true;
}

// Reserves one run of view slots for all the textures and loads record i into slot first + i. When
// no run can be reserved, no file is opened, but the list still gets a null for each record.
void CMesh::LoadTextures(CModelData* modelData, bool inUploadHeap)
{
    const int32_t count = int32_t(modelData->textures->count);
    uint64_t first = 0;
    D3D12_CPU_DESCRIPTOR_HANDLE handle = {};
    // Without a range of its own the mesh would write views into another owner's slots: it then goes
    // without textures.
    const bool reserved = count > 0 && m_pool && m_pool->AllocateRange(&first, &handle, count);
    if (reserved)
    {
        // Stored only after a successful reservation: Release frees exactly this range, and
        // BuildMaterial takes a count of 0 to mean no textures.
        m_firstTextureIndex = first;
        m_textureRangeCount = count;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        ID3D12Resource* texture = nullptr;
        const CTextureData* record = modelData->textures->PointerAt<CTextureData>(i);
        if (reserved && record)
        {
            wchar_t path[kTextLength];
            const size_t folder = std::wcslen(modelData->folder);
            const size_t file = std::wcslen(record->imageFileName);
            if (folder + file >= size_t(kTextLength))
            {
                // A path that does not fit names no file this program can open.
                std::wmemcpy(path, modelData->folder, folder);
                std::wmemcpy(path + folder, record->imageFileName, kTextLength - 1 - folder);
                path[kTextLength - 1] = L'\0';
                ShowMissingTextureAndExit(path);
            }
            std::wmemcpy(path, modelData->folder, folder);
            // One character more than the name's length is copied, to bring the terminator along.
            std::wmemcpy(path + folder, record->imageFileName, file + 1);
            const HRESULT result = inUploadHeap ? LoadTextureCpuHeap(&texture, m_pool, first, i, path)
                                                : LoadTextureGpuHeap(&texture, m_pool, first, i, path);
            // Any result other than 0 counts as a failure, and a texture made before it must not
            // leak.
            if (result != 0 && texture)
            {
                texture->Release();
                texture = nullptr;
            }
        }
        // A texture that did not load keeps its place, so entry i always belongs to record i.
        m_textures->Add(&texture);
    }
}

// Sizes one permanently mapped buffer so that each polygon list has its own region for each of the
// draws allowed in a frame. With 3 lists and, say, 4 draws that is 12 regions of 8448 bytes,
// 101376 in all. Lists that later turn out to be empty are counted too, so the number is an upper
// bound.
bool CMesh::CreateMeshConstantBuffer(CModelData* modelData)
{
    int64_t vertexBuffers = 0;
    for (int32_t i = 0; i < int32_t(modelData->geometries->count); ++i)
    {
        if (const CGeometry* geometry = modelData->geometries->PointerAt<CGeometry>(i))
        {
            vertexBuffers += geometry->polygonData ? geometry->polygonData->count : 0;
        }
    }
    // At least one list is assumed, since a buffer of size 0 cannot be made.
    m_meshConstantRegionCount = int32_t((vertexBuffers > 0 ? vertexBuffers : 1) * kMeshConstantDrawsPerFrame);
    m_meshConstantBuffer = CreateBuffer(m_device, D3D12_HEAP_TYPE_UPLOAD,
                                        kMeshConstantBufferSize * uint64_t(m_meshConstantRegionCount),
                                        D3D12_RESOURCE_STATE_GENERIC_READ);
    if (!m_meshConstantBuffer)
    {
        m_meshConstantRegionCount = 0;
        return false;
    }
    const CD3DX12_RANGE noRead(0, 0);
    if (FAILED(m_meshConstantBuffer->Map(0, &noRead, &m_mappedMeshConstants)))
    {
        m_mappedMeshConstants = nullptr;
    }
    return m_mappedMeshConstants != nullptr;
}

// Finds the material by name, the first match winning, and makes a record that the draw group then
// owns. Returns null when the model has no such material.
CConstantBuffer* CMesh::BuildMaterial(CModelData* modelData, const wchar_t* materialId)
{
    const CMaterial* material = nullptr;
    for (int32_t i = 0; i < int32_t(modelData->materials->count) && !material; ++i)
    {
        const CMaterial* candidate = modelData->materials->PointerAt<CMaterial>(i);
        if (candidate && std::wcscmp(candidate->name, materialId) == 0)
        {
            material = candidate;
        }
    }
    if (!material)
    {
        return nullptr;
    }
    CConstantBuffer* record = new CConstantBuffer();
    record->Create(m_device);
    if (material->textureId[0] != L'\0')
    {
        for (int32_t i = 0; i < int32_t(modelData->textures->count); ++i)
        {
            const CTextureData* texture = modelData->textures->PointerAt<CTextureData>(i);
            if (texture && std::wcscmp(texture->textureId, material->textureId) == 0)
            {
                // The texture list is complete before any material is built, so entry i stays put.
                ID3D12Resource** entry = m_textures->At<ID3D12Resource*>(i);
                // A texture that failed to load, or a mesh without a slot range, leaves the record
                // untextured. Otherwise the view index is absolute: with the range starting at 40,
                // texture 2 has view 42.
                if (entry && *entry && i < m_textureRangeCount)
                {
                    record->m_texture = entry;
                    record->m_textureDescriptorIndex = int64_t(m_firstTextureIndex) + i;
                }
                break;
            }
        }
    }
    // The colours are copied, so the record keeps no pointer into the model data. They go into the
    // record's own fields here, not into the mapped buffer.
    Copy4(record->m_diffuse, material->diffuse);
    Copy4(record->m_ambient, material->ambient);
    Copy4(record->m_emission, material->emission);
    Copy4(record->m_specular, material->specular);
    return record;
}

// Returns a filled upload-heap buffer, or a device-memory buffer whose copy is only recorded so
// far. Null means that nothing was recorded and nothing is left to release.
ID3D12Resource* CMesh::CreateVertexBuffer(const MeshVertex* vertices, int32_t count, bool inUploadHeap)
{
    const uint64_t size = uint64_t(count) * sizeof(MeshVertex);
    if (inUploadHeap)
    {
        return CreateFilledUploadBuffer(m_device, vertices, size);
    }
    if (!m_loaderCommandList)
    {
        return nullptr;
    }
    ID3D12Resource* buffer =
        CreateBuffer(m_device, D3D12_HEAP_TYPE_DEFAULT, size, D3D12_RESOURCE_STATE_COPY_DEST);
    // The data takes a detour through an upload buffer because the CPU cannot write to
    // default-heap memory.
    ID3D12Resource* upload = buffer ? CreateFilledUploadBuffer(m_device, vertices, size) : nullptr;
    if (!upload)
    {
        ReleaseObject(buffer);
        return nullptr;
    }
    m_loaderCommandList->CopyBufferRegion(buffer, 0, upload, 0, size);
    // The generic-read state includes reading as a vertex buffer, so drawing needs no further
    // transition.
    const CD3DX12_RESOURCE_BARRIER barrier = CD3DX12_RESOURCE_BARRIER::Transition(
        buffer, D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_GENERIC_READ);
    m_loaderCommandList->ResourceBarrier(1, &barrier);
    // The GPU reads the upload buffer when the list executes, not when the copy is recorded, so it
    // has to be kept until then.
    m_pendingUploadBuffers->Add(&upload);
    return buffer;
}

// Turns one geometry into a draw group with a vertex buffer, view, material and count for each
// usable polygon list, and widens the mesh's bounding box on the way. Skipped lists leave no gap,
// so entry j of the group need not be polygon list j of the geometry.
CDrawGroup* CMesh::BuildDrawGroup(CModelData* modelData, CGeometry* geometry, bool inUploadHeap)
{
    CDrawGroup* group = new CDrawGroup();
    std::memcpy(group->m_groupMatrix, geometry->bindShapeMatrix, sizeof group->m_groupMatrix);
    group->m_splatMap = geometry->isSplatMapLayout;
    group->m_splatMapDecalTextureNum = geometry->splatMapDecalTextureNum;
    const int64_t bones = modelData->allBones->count;
    // Bones beyond the mesh constants' matrix array are cut off: 50 bones give a limit of 50, and
    // 200 give 128.
    const int32_t boneLimit = int32_t(bones < kMaxBones ? bones : kMaxBones);

    std::vector<MeshVertex> vertices;
    for (int32_t j = 0; geometry->polygonData && j < int32_t(geometry->polygonData->count); ++j)
    {
        const CPolygonData* polygons = geometry->polygonData->PointerAt<CPolygonData>(j);
        const int32_t count = polygons ? PolygonVertexCount(polygons) : 0;
        // A list without one complete index group draws nothing and would need a buffer of 0 bytes.
        if (count == 0)
        {
            continue;
        }
        // The vector is reused from list to list; old content does no harm because
        // ExpandPolygonList zeroes each vertex before filling it.
        vertices.resize(size_t(count));
        ExpandPolygonList(geometry, polygons, boneLimit, vertices.data(), &m_boundingBox);
        ID3D12Resource* buffer = CreateVertexBuffer(vertices.data(), count, inUploadHeap);
        if (!buffer)
        {
            continue;
        }
        CConstantBuffer* material = BuildMaterial(modelData, polygons->materialId);
        D3D12_VERTEX_BUFFER_VIEW* view = new D3D12_VERTEX_BUFFER_VIEW();
        view->BufferLocation = buffer->GetGPUVirtualAddress();
        // Three vertices of 112 bytes make a view of 336 bytes.
        view->SizeInBytes = uint32_t(uint64_t(count) * sizeof(MeshVertex));
        view->StrideInBytes = sizeof(MeshVertex);
        const int64_t vertexCount = count;
        // All four entries are added together, after the last point where a list can be skipped,
        // which keeps the lists parallel.
        group->m_vertexBuffers->Add(&buffer);
        group->m_views->Add(&view);
        group->m_materials->Add(&material);
        group->m_vertexCounts->Add(&vertexCount);
    }
    return group;
}

// Call this only after the GPU has executed the loader's command list, since the recorded copies
// still read from these buffers.
void CMesh::ReleasePendingUploadBuffers()
{
    ReleaseAll(m_pendingUploadBuffers);
}

// Gives back everything the build made. The GPU must be finished with the mesh first, because
// buffers, textures and view slots are released at once, without waiting.
void CMesh::Release()
{
    if (m_meshConstantBuffer)
    {
        if (m_mappedMeshConstants)
        {
            m_meshConstantBuffer->Unmap(0, nullptr);
        }
        m_meshConstantBuffer->Release();
    }
    m_meshConstantBuffer = nullptr;
    m_mappedMeshConstants = nullptr;
    m_meshConstantRegionCount = 0;

    // The groups go before the textures, since their materials hold pointers into m_textures.
    for (int32_t i = 0; i < DrawGroupCount(); ++i)
    {
        if (CDrawGroup* group = DrawGroup(i))
        {
            group->Release();
            delete group;
        }
    }
    m_drawGroups->Reset();

    // Everything reserved goes back, also the slots of textures that failed to load.
    if (m_pool && m_textureRangeCount > 0)
    {
        m_pool->Free(m_firstTextureIndex, m_textureRangeCount);
    }
    // Cleared so that a second call does not free a range that may have a new owner by then.
    m_textureRangeCount = 0;
    ReleaseAll(m_textures);

    DeleteBones();
    DeleteAnimations();
    // Covers a mesh that is released before its upload buffers were given back after loading.
    ReleasePendingUploadBuffers();
    m_firstTextureIndex = 0;
    m_uploadState = kUploadNew;
}
