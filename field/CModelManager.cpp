#include "field/CModelManager.h"

#include "modeldata/LinkedList.h"

CModelManager::CModelManager(CCommonDevice1* device)
    : m_device(device), m_characters(new CLinkedList), m_spare(new CLinkedList),
      m_fieldTiles(new CLinkedList), m_farTerrain(new CLinkedList), m_gridFiles(new CLinkedList),
      m_masters(new CLinkedList)
{
}
