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
