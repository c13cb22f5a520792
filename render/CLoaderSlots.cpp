/*
 * Lends out pairs of command allocator and list: Create builds them, Take marks one as used,
 * CloseList ends its recording and GiveBack reopens it for the next taker. The in-use marks are
 * guarded by the lock; the closed flags are not, and rely on one holder working on a slot at a
 * time.
 */
#include "render/CLoaderSlots.h"

bool CLoaderSlotTable::Create(ID3D12Device* device)
{
    if (!device)
    {
        return false;
    }
    for (int32_t i = 0; i < kLoaderSlotCount; ++i)
    {
        if (FAILED(device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT,
                                                  IID_PPV_ARGS(&m_allocators[i]))))
        {
            m_allocators[i] = nullptr;
            return false;
        }
        m_allocators[i]->Reset();
        if (FAILED(device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, m_allocators[i], nullptr,
                                             IID_PPV_ARGS(&m_lists[i]))))
        {
            m_lists[i] = nullptr;
            return false;
        }
        // Reset accepts only a closed list, and a newly created one is already recording.
        m_lists[i]->Close();
        m_lists[i]->Reset(m_allocators[i], nullptr);
        m_closed[i] = false;
        m_inUse[i] = 0;
    }
    return true;
}

int32_t CLoaderSlotTable::Take()
{
    std::lock_guard<std::mutex> hold(m_lock);
    for (int32_t i = 0; i < kLoaderSlotCount; ++i)
    {
        if (m_inUse[i] == 0)
        {
            m_inUse[i] = 1;
            return i;
        }
    }
    return kNoLoaderSlot;
}

void CLoaderSlotTable::CloseList(int32_t slot)
{
    // The flag turns a second call into a no-op, since closing a closed list is an error.
    if (slot < 0 || slot >= kLoaderSlotCount || m_closed[slot])
    {
        return;
    }
    if (m_lists[slot])
    {
        m_lists[slot]->Close();
    }
    m_closed[slot] = true;
}

void CLoaderSlotTable::GiveBack(int32_t slot)
{
    if (slot < 0 || slot >= kLoaderSlotCount || !IsTaken(slot))
    {
        return;
    }
    // Reset while the slot is still marked taken, so no loader receives a list that is not yet open.
    if (m_closed[slot] && m_allocators[slot] && m_lists[slot])
    {
        // The GPU must have finished the list by now, because resetting the allocator reclaims the
        // memory its commands occupy.
        m_allocators[slot]->Reset();
        m_lists[slot]->Reset(m_allocators[slot], nullptr);
    }
    m_closed[slot] = false;
    // Locked only from here on, because IsTaken above locks the same non-recursive mutex.
    std::lock_guard<std::mutex> hold(m_lock);
    m_inUse[slot] = 0;
}

bool CLoaderSlotTable::IsTaken(int32_t slot)
{
    if (slot < 0 || slot >= kLoaderSlotCount)
    {
        return false;
    }
    std::lock_guard<std::mutex> hold(m_lock);
    return m_inUse[slot] != 0;
}
