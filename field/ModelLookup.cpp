/*
 * Finds a model by exact, case-sensitive name under the model-list lock; characters are searched
 * first, then spare, field tiles and far terrain.
 */
#include "field/CModel.h"
#include "field/CModelManager.h"
#include "field/ModelWalk.h"

#include <cwchar>

CModel* CModelManager::FindModel(const wchar_t* name)
{
    std::lock_guard<std::mutex> hold(m_lock);
    for (CLinkedList* list : {m_characters, m_spare, m_fieldTiles, m_farTerrain})
    {
        if (CModel* model = FirstEntry<CModel>(list, [&](CModel* m) { return wcscmp(m->m_name, name) == 0; }))
        {
            return model;
        }
    }
    return nullptr;
}
