#include "field/CModel.h"

#include "field/CColliderSet.h"
#include "modeldata/ModelData.h"
#include "render/CCommonDevice.h"
#include "render/CLoaderSlots.h"
#include "render/CMesh.h"
#include "render/GpuFormats.h"
#include "render/Placement.h"

#include <cstring>
#include <cwchar>

namespace
{
const wchar_t* const kFieldLowPath = L"./model/main_field/field_low/field_low.mdl";
const wchar_t* const kCharacterPath = L"./model/character/skelton/skelton.mdl";
constexpr int32_t kShadowRecordsPerInstance = 3;

bool EndsWith(const wchar_t* path, size_t length, const wchar_t* extension)
{
    return wcscmp(path + length - 4, extension) == 0;
}

void UnmapAndRelease(ID3D12Resource*& buffer, void*& mapped)
{
    if (buffer)
    {
        buffer->Unmap(0, nullptr);
        buffer->Release();
    }
    buffer = nullptr;
    mapped = nullptr;
}

ID3D12Resource* CreateUploadBuffer(ID3D12Device* device, uint64_t bytes)
{
    const CD3DX12_HEAP_PROPERTIES heap(D3D12_HEAP_TYPE_UPLOAD);
    const CD3DX12_RESOURCE_DESC desc = CD3DX12_RESOURCE_DESC::Buffer(bytes);
    ID3D12Resource* buffer = nullptr;
    if (FAILED(device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc,
                                               D3D12_RESOURCE_STATE_GENERIC_READ, nullptr,
                                               IID_PPV_ARGS(&buffer))))
    {
        return nullptr;
    }
    return buffer;
}
} // namespace

float VideoMemoryUsagePercent(CCommonDevice1* device)
{
    IDXGIAdapter3* adapter = nullptr;
    if (!device->m_adapter || FAILED(device->m_adapter->QueryInterface(IID_PPV_ARGS(&adapter))))
    {
        return -1.0f;
    }
    DXGI_QUERY_VIDEO_MEMORY_INFO info = {};
    const HRESULT hr = adapter->QueryVideoMemoryInfo(0, DXGI_MEMORY_SEGMENT_GROUP_LOCAL, &info);
    adapter->Release();
    // No budget reported: the usage cannot be measured.
    if (FAILED(hr) || info.Budget == 0)
    {
        return -1.0f;
    }
    return float(info.CurrentUsage) / float(info.Budget) * 100.0f;
}

bool BuildInUploadHeap(float usagePercent, float threshold, bool unifiedMemory, bool character)
{
    return usagePercent > threshold || usagePercent < 0.0f || (unifiedMemory && !character);
}

CModel::CModel() = default;

CModel::~CModel()
{
    // A model destroyed before it became ready still holds its loader slot (its grid file completes
    // while it uploads, and may be released then): give the slot back, with its list closed first so
    // that the give-back resets it and copies recorded for this model never run.
    if (!IsReady() && m_loaderSlot != kNoLoaderSlot && m_device && m_device->m_loaderSlots)
    {
        m_device->m_loaderSlots->CloseList(m_loaderSlot);
        m_device->m_loaderSlots->GiveBack(m_loaderSlot);
        m_loaderSlot = kNoLoaderSlot;
    }
    if (m_mainInstanceBuffer)
    {
        UnmapAndRelease(m_mainInstanceBuffer, m_mainInstances);
        UnmapAndRelease(m_shadowInstanceBuffer, m_shadowInstances);
    }
    if (m_modelData)
    {
        m_modelData->Clear();
        delete m_modelData;
    }
    if (m_mesh)
    {
        m_mesh->Release();
        delete m_mesh;
    }
    if (m_colliderSet)
    {
        m_colliderSet->Delete();
    }
}

void CModel::BuildFromModelData(int32_t slot, bool inUploadHeap, bool placed, bool skinned,
                                bool colliderAlways)
{
    CCommonDevice1* device = m_device;
    m_mesh = new CMesh(device->m_device, device->m_loaderSlots->m_lists[slot], slot);
    // The frame loop waits for the GPU at the end of every frame: its constant regions are free again.
    m_mesh->m_gpuWaits = &device->m_fenceValue;
    if (placed)
    {
        std::memcpy(m_mesh->m_position, m_position, sizeof m_position);
        std::memcpy(m_mesh->m_scale, m_scale, sizeof m_scale);
        std::memcpy(m_mesh->m_rotation, m_rotation, sizeof m_rotation);
    }
    if (inUploadHeap)
    {
        m_mesh->BuildInUploadHeap(m_modelData, device->m_descriptorPool, skinned);
    }
    else
    {
        m_mesh->BuildInDefaultHeap(m_modelData, device->m_descriptorPool, skinned);
    }
    m_mesh->Update();

    const bool named = m_modelData->colliderFileName[0] != 0;
    if (named || colliderAlways)
    {
        m_colliderSet = new CColliderSet();
    }
    if (named)
    {
        // A folder and file name that do not fit one path name no file: the set stays empty, as for a
        // file that cannot be opened.
        wchar_t path[kTextLength];
        const size_t folder = wcslen(m_modelData->folder);
        const size_t file = wcslen(m_modelData->colliderFileName);
        if (folder + file < size_t(kTextLength))
        {
            wcscpy(path, m_modelData->folder);
            wcscat(path, m_modelData->colliderFileName);
            m_colliderSet->Load(path);
        }
        m_colliderSet->BindToMesh(m_mesh);
        m_colliderSet->Update();
    }
    if (!colliderAlways)
    {
        m_hasCollider = m_colliderSet ? 1 : 0;
    }
}

bool CModel::Load(int32_t slot)
{
    const size_t length = wcslen(m_path);
    const bool dae = length > 4 && EndsWith(m_path, length, L".dae");
    if (!dae && !(length > 4 && EndsWith(m_path, length, L".mdl")))
    {
        // Nothing was recorded on the slot: give it back, or every failed attempt would keep one.
        m_device->m_loaderSlots->GiveBack(slot);
        m_loaderSlot = kNoLoaderSlot;
        return false;
    }
    m_loaderSlot = slot;
    m_modelData = new CModelData();
    if (dae)
    {
        m_modelData->LoadDae(m_path);
    }
    else
    {
        m_modelData->LoadMdl(m_path);
    }
    m_instanced = 0;
    const bool inUploadHeap = BuildInUploadHeap(
        VideoMemoryUsagePercent(m_device), m_device->m_videoMemoryThreshold, m_device->m_uma != 0, false);
    BuildFromModelData(slot, inUploadHeap, true, m_skinned != 0, false);
    // The loader thread ends before the frame thread clears this model: COM is balanced here, on the
    // thread that initialised it, now that the import and the texture decoding are done.
    m_modelData->UninitializeCom();
    m_loaded.store(1, std::memory_order_release);
    return true;
}

void CModel::DropModelData()
{
    m_modelData->Clear();
    delete m_modelData;
    m_modelData = nullptr;
}

int32_t CModel::TakeSlotWaiting(int attempts, unsigned long sleepMs)
{
    for (int i = 0; i < attempts; ++i)
    {
        const int32_t slot = m_device->m_loaderSlots->Take();
        if (slot != kNoLoaderSlot)
        {
            return slot;
        }
        Sleep(sleepMs);
    }
    return kNoLoaderSlot;
}

bool CModel::LoadFieldLow(CCommonDevice1* device)
{
    m_device = device;
    m_modelData = new CModelData();
    m_modelData->LoadMdl(kFieldLowPath);
    m_instanced = 0;
    const int32_t slot = TakeSlotWaiting(11, 1000);
    if (slot == kNoLoaderSlot)
    {
        DropModelData();
        return false;
    }
    m_loaderSlot = slot;
    const bool inUploadHeap = BuildInUploadHeap(VideoMemoryUsagePercent(device),
                                                device->m_videoMemoryThreshold, device->m_uma != 0, false);
    BuildFromModelData(slot, inUploadHeap, false, false, false);
    wcscpy(m_name, L"FIELD_LOW");
    m_loaded.store(1, std::memory_order_release);
    return true;
}

bool CModel::LoadCharacter(CCommonDevice1* device)
{
    m_device = device;
    m_modelData = new CModelData();
    if (!m_modelData->LoadMdl(kCharacterPath))
    {
        return false;
    }
    m_instanced = 0;
    const int32_t slot = TakeSlotWaiting(101, 50);
    if (slot == kNoLoaderSlot)
    {
        DropModelData();
        return false;
    }
    m_loaderSlot = slot;
    // An unmeasured budget sends the character to upload memory too, rather than dividing by zero.
    const bool inUploadHeap = BuildInUploadHeap(VideoMemoryUsagePercent(device),
                                                device->m_videoMemoryThreshold, device->m_uma != 0, true);
    BuildFromModelData(slot, inUploadHeap, false, true, true);
    wcscpy(m_name, m_modelData->id);
    m_loaded.store(1, std::memory_order_release);
    return true;
}

bool CModel::InitAsInstance(CCommonDevice1* device, CModel* master, const wchar_t* name,
                            const wchar_t* masterName)
{
    m_device = device;
    m_instanced.store(1);
    // The streaming passes the object's own names: nothing to copy then.
    if (name != m_name)
    {
        CopyText(m_name, name);
    }
    if (masterName != m_masterName)
    {
        CopyText(m_masterName, masterName);
    }
    master->m_referenceCount += 1;
    if (master->m_colliderSet)
    {
        // The copy is placed here, at this object's own placement, before the master pointer publishes
        // the instance: the frame thread collides with ready instances, and the master's mesh, which the
        // frame thread draws, is left where it is.
        m_colliderSet = master->m_colliderSet->CreateSharedCopy(master->m_mesh);
        float world[16];
        float rotation[16];
        PlacementMatrices(world, rotation, m_scale, m_rotation, m_position);
        m_colliderSet->Place(world, rotation);
    }
    m_master.store(master, std::memory_order_release);
    return true;
}

float* CModel::GetWorldMatrix(float* out) const
{
    return PlacementMatrices(out, nullptr, m_scale, m_rotation, m_position);
}

float* CModel::GetRotationMatrix(float* out) const
{
    PlacementMatrices(nullptr, out, m_scale, m_rotation, m_position);
    return out;
}

bool CModel::EnsureInstanceBuffers()
{
    if (m_instanced || !m_mesh)
    {
        return false;
    }
    const int32_t needed = 2 * m_referenceCount;
    if (needed >= m_instanceCapacity)
    {
        m_instanceCapacity = (needed / kInstanceCapacityStep + 1) * kInstanceCapacityStep;
    }
    else if (m_mainInstanceBuffer)
    {
        return true;
    }
    UnmapAndRelease(m_mainInstanceBuffer, m_mainInstances);
    UnmapAndRelease(m_shadowInstanceBuffer, m_shadowInstances);

    const uint64_t mainBytes = uint64_t(m_instanceCapacity) * sizeof(InstanceRecord);
    const uint64_t shadowBytes = mainBytes * kShadowRecordsPerInstance;
    ID3D12Device* d3d = m_device->m_device;
    m_mainInstanceBuffer = CreateUploadBuffer(d3d, mainBytes);
    m_shadowInstanceBuffer = CreateUploadBuffer(d3d, shadowBytes);
    // A buffer that could not be made is never mapped; both go, so callers find no buffers at all.
    if (!m_mainInstanceBuffer || !m_shadowInstanceBuffer)
    {
        if (m_mainInstanceBuffer)
        {
            m_mainInstanceBuffer->Release();
        }
        if (m_shadowInstanceBuffer)
        {
            m_shadowInstanceBuffer->Release();
        }
        m_mainInstanceBuffer = m_shadowInstanceBuffer = nullptr;
        m_mainInstanceView = m_shadowInstanceView = {};
        return false;
    }
    m_mainInstanceView = {m_mainInstanceBuffer->GetGPUVirtualAddress(), UINT(mainBytes),
                          UINT(sizeof(InstanceRecord))};
    m_shadowInstanceView = {m_shadowInstanceBuffer->GetGPUVirtualAddress(), UINT(shadowBytes),
                            UINT(sizeof(InstanceRecord))};
    const D3D12_RANGE noRead = {0, 0};
    m_mainInstanceBuffer->Map(0, &noRead, &m_mainInstances);
    m_shadowInstanceBuffer->Map(0, &noRead, &m_shadowInstances);
    return true;
}
