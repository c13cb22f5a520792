#include "modeldata/LinkedList.h"

#include <new>

CLinkedList::~CLinkedList() = default;

CListNode* CLinkedList::Add(void* data)
{
    std::lock_guard<std::mutex> hold(m_lock);
    CListNode* node = new (std::nothrow) CListNode;
    if (!node)
    {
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
        cursor = node;
        cursorIndex = 1;
    }
    last = node;
    ++count;
    return node;
}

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
    }
    while (cursorIndex > index)
    {
        cursor = cursor->prev;
        --cursorIndex;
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

CListNode* CLinkedList::GetAt(int32_t index)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (index < 1 || index > count)
    {
        return nullptr;
    }
    CListNode* node = cursor;
    for (int32_t at = cursorIndex; at < index; ++at)
    {
        node = node->next;
    }
    for (int32_t at = cursorIndex; at > index; --at)
    {
        node = node->prev;
    }
    return node;
}

void* CLinkedList::RemoveAt(int32_t index)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (index < 1 || index > count)
    {
        return nullptr;
    }
    int32_t keep = cursorIndex;
    if (keep > index || keep == count)
    {
        --keep;
    }
    SeekLocked(index);
    CListNode* node = cursor;
    void* data = node->data;
    if (node == first)
    {
        // The only node is first and last at once: both ends go, and the list is empty.
        first = node->next;
        if (first)
        {
            first->prev = nullptr;
        }
        else
        {
            last = nullptr;
        }
        cursor = first;
    }
    else if (node == last)
    {
        last = node->prev;
        last->next = nullptr;
        cursor = last;
        --cursorIndex;
    }
    else
    {
        node->prev->next = node->next;
        node->next->prev = node->prev;
        cursor = node->prev;
        --cursorIndex;
    }
    delete node;
    --count;
    if (keep > 0)
    {
        SeekLocked(keep);
    }
    else
    {
        cursor = nullptr;
    }
    cursorIndex = keep;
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
}

void CLinkedList::Destroy()
{
    {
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
