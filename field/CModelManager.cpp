/*
 * Creates the six empty object lists and runs two passes over the models in them: AdvanceClocks
 * moves animation clocks on by a step, and UpdateModels refreshes meshes and collider sets. Both
 * hold m_lock for the whole walk, going through the plain lists first and the grid files after. A
 * model is touched once its ready flag is set, so one still loading is passed over. The spare list
 * gets clock steps but no updates, and the master list is in neither pass.
 */
#include "field/CModelManager.h"

#include "field/CColliderSet.h"
#include "field/CGridFile.h"
#include "field/CModel.h"
#include "field/ModelWalk.h"
#include "field/SceneWalks.h"
#include "modeldata/LinkedList.h"
#include "render/CMesh.h"

#include <initializer_list>

namespace
{
// Every plain (not instanced) ready object of every group of every grid file.
template <typename Visit> void ForEachReadyGridObject(CLinkedList* gridFiles, Visit visit)
{
    ForEachGridObject(gridFiles, false,
                      [&](CModel* model)
                      {
                          // Both visitors dereference m_mesh without a null test. An instance has
                          // no mesh of its own, so it has to be filtered out here.
                          if (model->IsReady() && model->m_instanced == 0)
                          {
                              visit(model);
                          }
                      });
}

void UpdateModel(CModel* model)
{
    // A ready model must have a mesh; the collider set is optional.
    model->m_mesh->Update();
    if (model->m_colliderSet)
    {
        model->m_colliderSet->Update();
    }
}
} // namespace

CModelManager::CModelManager(CCommonDevice1* device)
    : m_device(device), m_characters(new CLinkedList), m_spare(new CLinkedList),
      m_fieldTiles(new CLinkedList), m_farTerrain(new CLinkedList), m_gridFiles(new CLinkedList),
      m_masters(new CLinkedList)
{
}

bool CModelManager::AdvanceClocks(int32_t step)
{
    std::lock_guard<std::mutex> hold(m_lock);
    for (CLinkedList* list : {m_characters, m_spare, m_fieldTiles, m_farTerrain})
    {
        ForEachEntry<CModel>(list,
                             [&](CModel* model)
                             {
                                 if (model->IsReady())
                                 {
                                     model->m_mesh->m_animationClock += step;
                                 }
                             });
    }
    ForEachReadyGridObject(m_gridFiles, [&](CModel* model) { model->m_mesh->m_animationClock += step; });
    return true;
}

bool CModelManager::UpdateModels()
{
    std::lock_guard<std::mutex> hold(m_lock);
    for (CLinkedList* list : {m_characters, m_fieldTiles, m_farTerrain})
    {
        ForEachEntry<CModel>(list,
                             [&](CModel* model)
                             {
                                 if (model->IsReady())
                                 {
                                     UpdateModel(model);
                                 }
                             });
    }
    ForEachReadyGridObject(m_gridFiles, UpdateModel);
    return true;
}
