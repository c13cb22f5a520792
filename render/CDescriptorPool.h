// The one shader-visible CBV/SRV/UAV heap, handed out as single slots and runs of consecutive slots under
// one lock. A reservation that cannot be met fails and marks nothing: no slot is ever taken from another
// owner.
#pragma once

#include "render/D3D12Headers.h"

#include <cstdint>
#include <mutex>

constexpr int32_t kDescriptorPoolSlots = 20000;
// The widest descriptor table of the root signature (t32..t47). The heap holds this many descriptors past
// the last slot, so a table bound at any slot stays inside the heap.
constexpr int32_t kWidestDescriptorTable = 16;

class CDescriptorPool
{
public:
    CDescriptorPool();
    CDescriptorPool(const CDescriptorPool&) = delete;
    CDescriptorPool& operator=(const CDescriptorPool&) = delete;

    // Creates the shader-visible heap and reads the descriptor increment. False when the heap cannot be
    // made; the bookkeeping works without one (handles are then offsets from zero).
    bool CreateHeap(ID3D12Device* device);

    // Reserves the first free slot. False, with nothing marked and the outputs untouched, when all are taken.
    bool Allocate(uint64_t* index, D3D12_CPU_DESCRIPTOR_HANDLE* cpuHandle);
    // Reserves the lowest run of count free slots. count 0 succeeds and reserves nothing. False, with
    // nothing marked and the outputs untouched, when no such run exists or count is negative.
    bool AllocateRange(uint64_t* firstIndex, D3D12_CPU_DESCRIPTOR_HANDLE* cpuHandle, int32_t count);
    // Gives slots first .. first + count - 1 back. Slots outside the pool are ignored.
    void Free(uint64_t first, int32_t count);

    D3D12_CPU_DESCRIPTOR_HANDLE CpuHandle(uint64_t index) const;
    D3D12_GPU_DESCRIPTOR_HANDLE GpuHandle(uint64_t index) const;
    // 0 = free, otherwise the first slot of the reservation holding it, plus one.
    int32_t UsedMark(uint64_t index) const;

    int32_t m_usedMarks[kDescriptorPoolSlots];
    ID3D12DescriptorHeap* m_heap = nullptr;
    uint32_t m_increment = 0;
    std::mutex m_lock;

private:
    D3D12_CPU_DESCRIPTOR_HANDLE m_cpuStart = {};
    D3D12_GPU_DESCRIPTOR_HANDLE m_gpuStart = {};
};
