// The scene's two upload walks. A model's loader publishes its mesh through the loaded flag (read with
// acquire ordering here); from then on only the frame thread moves the mesh through its upload states.
// Loader slots are given back only after the model-list lock is let go: the slot table has a lock of
// its own, and no two locks are ever held together.
#include "field/CMainField.h"
#include "field/CModel.h"
#include "field/CModelManager.h"
#include "field/SceneWalks.h"
#include "modeldata/Array.h"
#include "render/CCommonDevice.h"
#include "render/CLoaderSlots.h"
#include "render/CMesh.h"

#include <initializer_list>

namespace
{
// The slots a collect walk frees; a slot is freed once, when its model becomes ready, so at most one
// entry per slot of the table.
struct SlotsToGiveBack
{
    int32_t slots[kLoaderSlotCount];
    int32_t count = 0;

    void Add(int32_t slot)
    {
        if (slot >= 0 && slot < kLoaderSlotCount && count < kLoaderSlotCount)
        {
            slots[count++] = slot;
        }
    }
    void GiveBack(CLoaderSlotTable* table) const
    {
        for (int32_t i = 0; table && i < count; ++i)
        {
            table->GiveBack(slots[i]);
        }
    }
};

void CollectModel(CModel* model, CArray* executionArray, CLoaderSlotTable* table, SlotsToGiveBack& freed)
{
    if (model->m_instanced == 1)
    {
        // An instance has no mesh; it is drawable exactly when its master is.
        if (CModel* master = model->Master())
        {
            model->m_ready.store(master->IsReady() ? 1 : 0, std::memory_order_release);
        }
        return;
    }
    if (!model->IsLoaded() || !model->m_mesh)
    {
        return;
    }
    CMesh* mesh = model->m_mesh;
    mesh->SubmitUpload(table, executionArray);
    if (mesh->m_uploadState == kUploadReady && !model->IsReady())
    {
        freed.Add(model->m_loaderSlot);
        model->m_ready.store(1, std::memory_order_release);
    }
}

void FinishModel(CModel* model)
{
    // The mesh pointer is the loader's to write until the loaded flag publishes it.
    if (model->IsLoaded() && model->m_mesh)
    {
        model->m_mesh->FinishUpload();
    }
}

CLoaderSlotTable* SlotTable(CCommonDevice1* device)
{
    return device ? device->m_loaderSlots : nullptr;
}
} // namespace

bool CModelManager::CollectUploads(CArray* executionArray, CLinkedList* list)
{
    CLoaderSlotTable* table = SlotTable(m_device);
    SlotsToGiveBack freed;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        ForEachEntry<CModel>(list, [&](CModel* model) { CollectModel(model, executionArray, table, freed); });
    }
    freed.GiveBack(table);
    return true;
}

bool CModelManager::CollectGroupUploads(CArray* executionArray, CLinkedList* gridFiles)
{
    CLoaderSlotTable* table = SlotTable(m_device);
    SlotsToGiveBack freed;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        ForEachGridObject(gridFiles, false,
                          [&](CModel* model) { CollectModel(model, executionArray, table, freed); });
    }
    freed.GiveBack(table);
    return true;
}

bool CModelManager::FinishUploads()
{
    std::lock_guard<std::mutex> hold(m_lock);
    for (CLinkedList* list : {m_characters, m_farTerrain, m_fieldTiles, m_masters})
    {
        ForEachEntry<CModel>(list, FinishModel);
    }
    ForEachGridObject(m_gridFiles, false, FinishModel);
    return true;
}

bool CMainField::CollectUploadCommandLists(CArray* executionArray)
{
    if (!m_modelLists)
    {
        return true;
    }
    CModelManager* lists = m_modelLists;
    for (CLinkedList* list :
         {lists->m_characters, lists->m_farTerrain, lists->m_fieldTiles, lists->m_masters})
    {
        lists->CollectUploads(executionArray, list);
    }
    lists->CollectGroupUploads(executionArray, lists->m_gridFiles);
    return true;
}

bool CMainField::FinishUploads()
{
    if (m_modelLists)
    {
        m_modelLists->FinishUploads();
    }
    return true;
}
