/*
 * Builds a scene around real-device model lists for each test and empties those lists afterwards,
 * the fixture owning every model and grid file left in them.
 */
#include "SceneListsFixture.h"

#include "field/CGridFile.h"
#include "field/CModel.h"
#include "field/CModelManager.h"
#include "modeldata/LinkedList.h"

#include <initializer_list>

void SceneListsFixture::SetUp()
{
    ASSERT_TRUE(m_field.Create());
    m_lists = new CModelManager(&m_field.device);
    m_scene.m_device = &m_field.device;
    m_scene.m_modelLists = m_lists;
}

void SceneListsFixture::TearDown()
{
    // Grid files first: releasing them gives their masters the instances' references back.
    while (CGridFile* file = static_cast<CGridFile*>(m_lists->m_gridFiles->RemoveAt(1)))
    {
        file->Release(m_lists);
        delete file;
    }
    // Masters come last, after the grid files whose instances referred to them.
    for (CLinkedList* list : {m_lists->m_characters, m_lists->m_spare, m_lists->m_farTerrain,
                              m_lists->m_fieldTiles, m_lists->m_masters})
    {
        while (CModel* model = static_cast<CModel*>(list->RemoveAt(1)))
        {
            delete model;
        }
    }
    // The scene is a member and outlives this function, so its pointers are cleared before the
    // lists they refer to are deleted.
    m_scene.m_device = nullptr;
    m_scene.m_modelLists = nullptr;
    delete m_lists;
}

CGridFile* SceneListsFixture::AddGridFile(bool complete)
{
    CGridFile* file = new CGridFile(&m_field.device);
    file->m_complete = complete ? 1 : 0;
    m_lists->m_gridFiles->Add(file);
    return file;
}
