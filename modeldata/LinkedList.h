#pragma once

// Doubly linked list of untyped pointers with a cursor, indexed from 1. Every operation holds the list's
// own lock for its whole length; a walk over several operations is not atomic. The list never frees the
// data it holds. GetAt leaves the cursor where it is but remembers the last position it found, and
// starts from whichever of the ends, the cursor and that position lies nearest: a loop over the indices
// 1 to count costs one step per index instead of steps growing with the index.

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
    // Nodes stepped over by all positioning so far (Seek, GetAt, RemoveAt).
    int64_t StepCount();

    CListNode* first = nullptr;
    CListNode* last = nullptr;
    CListNode* cursor = nullptr;
    int32_t cursorIndex = 0;
    int32_t count = 0;

private:
    ~CLinkedList();
    void SeekLocked(int32_t index);
    // The node at index (1 <= index <= count), walked from the nearest known position.
    CListNode* FindLocked(int32_t index);
    void FreeNodesLocked();

    std::mutex m_lock;
    // The position GetAt found last (0 = none).
    CListNode* m_found = nullptr;
    int32_t m_foundIndex = 0;
    int64_t m_steps = 0;
};
