#pragma once

// Doubly linked list of untyped pointers with a cursor, indexed from 1. Every operation holds the list's
// own lock for its whole length; a walk over several operations is not atomic. The list never frees the
// data it holds.

#include <cstdint>
#include <mutex>

struct CListNode
{
    CListNode* next = nullptr;
    CListNode* prev = nullptr;
    void* data = nullptr;
};

class CLinkedList
{
public:
    CLinkedList() = default;
    CLinkedList(const CLinkedList&) = delete;
    CLinkedList& operator=(const CLinkedList&) = delete;

    // Appends data at the end and returns its node (null only when no node could be allocated).
    CListNode* Add(void* data);
    // Moves the cursor to position index; false (nothing changes) unless 1 <= index <= count.
    bool Seek(int32_t index);
    // The node at position index without moving the cursor, or null.
    CListNode* GetAt(int32_t index);
    // Unlinks the node at position index and returns its data (now owned by the caller), or null.
    void* RemoveAt(int32_t index);
    // Frees every node and then the list object itself (which must come from new).
    void Destroy();

    int32_t GetCount();

    CListNode* first = nullptr;
    CListNode* last = nullptr;
    CListNode* cursor = nullptr;
    int32_t cursorIndex = 0;
    int32_t count = 0;

private:
    ~CLinkedList();
    void SeekLocked(int32_t index);
    void FreeNodesLocked();

    std::mutex m_lock;
};
