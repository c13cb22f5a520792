// The 16 loader slots: command allocator and list pairs on which model loaders record their copies. A free
// slot's list is open and empty. Taking and giving back serialise on the table lock.
#pragma once

#include "render/D3D12Headers.h"

#include <cstdint>
#include <mutex>

constexpr int32_t kLoaderSlotCount = 16;
constexpr int32_t kNoLoaderSlot = -1;

class CLoaderSlotTable
{
public:
    CLoaderSlotTable() = default;
    CLoaderSlotTable(const CLoaderSlotTable&) = delete;
    CLoaderSlotTable& operator=(const CLoaderSlotTable&) = delete;

    // Makes the 16 allocator/list pairs, each list left open. False when one cannot be made.
    bool Create(ID3D12Device* device);

    // The first free slot, now taken, or kNoLoaderSlot when all 16 are taken.
    int32_t Take();
    // Closes the slot's list before it is executed; a list closed this way is reset when given back.
    void CloseList(int32_t slot);
    // Makes the slot's list open and empty again (when it was closed) and clears its mark. Indexes outside
    // the table and slots not taken are ignored.
    void GiveBack(int32_t slot);

    bool IsTaken(int32_t slot);

    ID3D12CommandAllocator* m_allocators[kLoaderSlotCount] = {};
    ID3D12GraphicsCommandList* m_lists[kLoaderSlotCount] = {};
    std::mutex m_lock;
    int32_t m_inUse[kLoaderSlotCount] = {};

private:
    bool m_closed[kLoaderSlotCount] = {};
};
