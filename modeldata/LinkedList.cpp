/*
 * Stores untyped pointers in a doubly linked list addressed by positions from 1, with one mutex
 * guarding the links, the count, the cursor and the remembered position. Calls that take an index
 * lock first, check its range and then use the Locked helpers, which must not lock again because
 * the mutex is not recursive. Adding and removing keep the cursor and the remembered position
 * matched to their indices, since later walks count from them.
 */
#include "modeldata/LinkedList.h"

#include <new>

// Frees no nodes itself; Destroy has done so before it deletes the object.
CLinkedList::~CLinkedList() = default;

CListNode* CLinkedList::Add(void* data)
{
    std::lock_guard<std::mutex> hold(m_lock);
    CListNode* node = new (std::nothrow) CListNode;
    if (!node)
    {
        // Nothing is linked yet, so a failed allocation leaves the list as it was.
        return nullptr;
    }
    node->data = data;
    node->prev = last;
    if (last)
    {
        last->next = node;
    }
    else
    {
        first = node;
        // The first node also becomes the cursor, so a list with nodes has a cursor to walk from.
        cursor = node;
        cursorIndex = 1;
    }
    last = node;
    ++count;
    return node;
}

// Walks from the cursor alone, unlike FindLocked: from 90, position 2 costs 88 steps, while
// position 1 is a jump that costs none. The caller must have checked the range, or a walk would
// run off an end.
void CLinkedList::SeekLocked(int32_t index)
{
    if (!cursor || index == 1)
    {
        cursor = first;
        cursorIndex = 1;
    }
    while (cursorIndex < index)
    {
        cursor = cursor->next;
        ++cursorIndex;
        ++m_steps;
    }
    while (cursorIndex > index)
    {
        cursor = cursor->prev;
        --cursorIndex;
        ++m_steps;
    }
}

bool CLinkedList::Seek(int32_t index)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (index < 1 || index > count)
    {
        return false;
    }
    SeekLocked(index);
    return true;
}

CListNode* CLinkedList::FindLocked(int32_t index)
{
    // Start from the nearest of the first node, the last node, the cursor and the last position found.
    CListNode* node = first;
    int32_t at = 1;
    int32_t distance = index - 1;
    auto consider = [&](CListNode* candidate, int32_t candidateIndex)
    {
        const int32_t d = candidateIndex > index ? candidateIndex - index : index - candidateIndex;
        // With 10 nodes, the cursor at 4 and 7 found last, position 8 starts at distance 7 from
        // the first node; the last node cuts that to 2, the cursor's 4 loses and the found node's
        // 1 wins.
        if (candidate && d < distance)
        {
            node = candidate;
            at = candidateIndex;
            distance = d;
        }
    };
    consider(last, count);
    consider(cursor, cursorIndex);
    if (m_foundIndex >= 1 && m_foundIndex <= count)
    {
        consider(m_found, m_foundIndex);
    }
    for (; at < index; ++at, ++m_steps)
    {
        node = node->next;
    }
    for (; at > index; --at, ++m_steps)
    {
        node = node->prev;
    }
    return node;
}

CListNode* CLinkedList::GetAt(int32_t index)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (index < 1 || index > count)
    {
        return nullptr;
    }
    CListNode* node = FindLocked(index);
    m_found = node;
    m_foundIndex = index;
    return node;
}

void* CLinkedList::RemoveAt(int32_t index)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (index < 1 || index > count)
    {
        return nullptr;
    }
    CListNode* node = FindLocked(index);
    void* data = node->data;
    // The cursor stays on its node; when that is the one removed, it goes to the node that takes its
    // place, or to the new last node when the last one goes.
    if (cursor == node)
    {
        if (node->next)
        {
            cursor = node->next;
        }
        else
        {
            cursor = node->prev;
            --cursorIndex;
        }
    }
    else if (cursorIndex > index)
    {
        --cursorIndex;
    }
    // Likewise the position GetAt remembers.
    if (m_foundIndex == index)
    {
        // Null when the last node goes; the index is then reset to 0 below.
        m_found = node->next;
    }
    else if (m_foundIndex > index)
    {
        --m_foundIndex;
    }
    if (!m_found)
    {
        m_foundIndex = 0;
    }
    // A node that is first and last at once takes both ends with it, and the list is empty.
    if (node->prev)
    {
        node->prev->next = node->next;
    }
    else
    {
        first = node->next;
    }
    if (node->next)
    {
        node->next->prev = node->prev;
    }
    else
    {
        last = node->prev;
    }
    delete node;
    --count;
    if (count == 0)
    {
        cursor = nullptr;
        cursorIndex = 0;
    }
    return data;
}

void CLinkedList::FreeNodesLocked()
{
    while (first)
    {
        CListNode* next = first->next;
        delete first;
        first = next;
        --count;
    }
    last = nullptr;
    cursor = nullptr;
    cursorIndex = 0;
    count = 0;
    m_found = nullptr;
    m_foundIndex = 0;
}

void CLinkedList::Destroy()
{
    {
        // The lock must be released before the delete: the mutex is a member, and unlocking it
        // afterwards would touch freed memory.
        std::lock_guard<std::mutex> hold(m_lock);
        FreeNodesLocked();
    }
    delete this;
}

int32_t CLinkedList::GetCount()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return count;
}

int64_t CLinkedList::StepCount()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_steps;
}
