// Walks of the scene's lists. The caller holds the model-list lock, under which every append and removal
// happens, so the nodes stay in place while they are visited.
#pragma once

#include "modeldata/LinkedList.h"

// Calls visit(T*) for every entry of the list, from the first.
template <typename T, typename Visit> void ForEachEntry(CLinkedList* list, Visit visit)
{
    for (CListNode* node = list ? list->first : nullptr; node; node = node->next)
    {
        visit(static_cast<T*>(node->data));
    }
}

#include <mutex>

// The first entry for which match(T*) holds, or null; the caller holds the model-list lock.
template <typename T, typename Match> T* FirstEntry(CLinkedList* list, Match match)
{
    for (CListNode* node = list ? list->first : nullptr; node; node = node->next)
    {
        if (match(static_cast<T*>(node->data)))
        {
            return static_cast<T*>(node->data);
        }
    }
    return nullptr;
}

// Entry index (from 1) of the list under the model-list lock, for walks that let the lock go between
// entries (they wait for threads or take other locks); null past the end.
template <typename T> T* LockedEntry(std::mutex& lock, CLinkedList* list, int32_t index)
{
    std::lock_guard<std::mutex> hold(lock);
    CListNode* node = list->GetAt(index);
    return node ? static_cast<T*>(node->data) : nullptr;
}

inline void LockedAdd(std::mutex& lock, CLinkedList* list, void* entry)
{
    std::lock_guard<std::mutex> hold(lock);
    list->Add(entry);
}
