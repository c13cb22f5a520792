/*
 * Hands out descriptor slots by scanning an array of marks, one per slot, in which zero means
 * free. Reservation and release change the marks under the lock, while handles are computed
 * without it from the start addresses and increment that CreateHeap stores. CreateHeap therefore
 * has to succeed before a handle can be used to reach a descriptor.
 */
#include "render/CDescriptorPool.h"

#include <cstring>

CDescriptorPool::CDescriptorPool()
{
    std::memset(m_usedMarks, 0, sizeof m_usedMarks);
}

bool CDescriptorPool::CreateHeap(ID3D12Device* device)
{
    D3D12_DESCRIPTOR_HEAP_DESC desc = {};
    desc.Type = D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV;
    desc.NumDescriptors = kDescriptorPoolSlots + kWidestDescriptorTable;
    desc.Flags = D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE;
    desc.NodeMask = 0;
    if (!device || FAILED(device->CreateDescriptorHeap(&desc, IID_PPV_ARGS(&m_heap))))
    {
        m_heap = nullptr;
        return false;
    }
    m_increment = device->GetDescriptorHandleIncrementSize(D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    m_cpuStart = CpuStart(m_heap);
    m_gpuStart = GpuStart(m_heap);
    return true;
}

bool CDescriptorPool::Allocate(uint64_t* index, D3D12_CPU_DESCRIPTOR_HANDLE* cpuHandle)
{
    return AllocateRange(index, cpuHandle, 1);
}

bool CDescriptorPool::AllocateRange(uint64_t* firstIndex, D3D12_CPU_DESCRIPTOR_HANDLE* cpuHandle,
                                    int32_t count)
{
    if (count < 0 || count > kDescriptorPoolSlots)
    {
        return false;
    }
    if (count == 0)
    {
        // Neither output is written here, so a caller asking for zero slots must not read them.
        return true;
    }
    std::lock_guard<std::mutex> hold(m_lock);
    int32_t runStart = 0;
    int32_t runLength = 0;
    // First fit: with slots 0 and 2 taken and count 2, the run restarts at 1, then at 3, and slots
    // 3 and 4 are reserved.
    for (int32_t i = 0; i < kDescriptorPoolSlots; ++i)
    {
        if (m_usedMarks[i] != 0)
        {
            runLength = 0;
            runStart = i + 1;
            continue;
        }
        if (++runLength == count)
        {
            for (int32_t k = runStart; k < runStart + count; ++k)
            {
                // The added one keeps a run that starts at slot 0 distinct from free; a run at
                // slots 3 and 4 stores 4 in both.
                m_usedMarks[k] = runStart + 1;
            }
            *firstIndex = uint64_t(runStart);
            *cpuHandle = CpuHandle(uint64_t(runStart));
            return true;
        }
    }
    return false;
}

// Marks are cleared whichever reservation they belong to, so a caller must pass only slots it
// still holds.
void CDescriptorPool::Free(uint64_t first, int32_t count)
{
    std::lock_guard<std::mutex> hold(m_lock);
    for (int64_t i = int64_t(first); count > 0 && i < int64_t(first) + count; ++i)
    {
        if (i >= 0 && i < kDescriptorPoolSlots)
        {
            m_usedMarks[i] = 0;
        }
    }
}

D3D12_CPU_DESCRIPTOR_HANDLE CDescriptorPool::CpuHandle(uint64_t index) const
{
    D3D12_CPU_DESCRIPTOR_HANDLE handle = m_cpuStart;
    handle.ptr += SIZE_T(index) * m_increment;
    return handle;
}

D3D12_GPU_DESCRIPTOR_HANDLE CDescriptorPool::GpuHandle(uint64_t index) const
{
    D3D12_GPU_DESCRIPTOR_HANDLE handle = m_gpuStart;
    handle.ptr += index * m_increment;
    return handle;
}

int32_t CDescriptorPool::UsedMark(uint64_t index) const
{
    return index < uint64_t(kDescriptorPoolSlots) ? m_usedMarks[index] : 0;
}
