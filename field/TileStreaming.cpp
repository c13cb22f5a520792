// Terrain tiles around the player: created and loaded on loader threads once a second, removed on every
// 101st frame once they are ready and outside the keep window.

#include "field/CMainField.h"

#include "field/CModel.h"
#include "field/CModelManager.h"
#include "field/LoaderThreads.h"
#include "field/ModelWalk.h"
#include "field/StreamingMath.h"
#include "render/CCommonDevice.h"
#include "render/CLoaderSlots.h"

#include <cwchar>
#include <string>
#include <unordered_set>
#include <vector>

namespace
{
// The names of the valid tiles of a window.
std::unordered_set<std::wstring> TileNames(const StreamingWindow& window, int32_t columns, int32_t rows)
{
    std::unordered_set<std::wstring> names;
    for (int32_t i = window.firstColumn; i <= window.lastColumn; ++i)
    {
        for (int32_t j = window.firstRow; j <= window.lastRow; ++j)
        {
            if (i >= 1 && i <= columns && j >= 1 && j <= rows)
            {
                wchar_t name[kTextLength];
                TileName(j, i, name);
                names.insert(name);
            }
        }
    }
    return names;
}
} // namespace

unsigned __stdcall FieldTileLoaderThreadProc(void* argument)
{
    CModel* model = static_cast<CModel*>(argument);
    model->Load(model->m_loaderSlot);
    return 1;
}

void CALLBACK StreamingTimerProc(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    CMainField* scene = reinterpret_cast<CMainField*>(user);
    // A turn that starts after the scene began to stop would create models nobody uploads any more.
    if (scene->m_stop.load())
    {
        return;
    }
    if (TryTakeBusyFlag(scene->m_tileBusy))
    {
        scene->LoadFieldTiles();
        ReleaseBusyFlag(scene->m_tileBusy);
    }
    if (TryTakeBusyFlag(scene->m_gridBusy))
    {
        scene->LoadGridFiles();
        ReleaseBusyFlag(scene->m_gridBusy);
    }
}

bool CMainField::LoadFieldTiles()
{
    CModelManager* lists = m_modelLists;
    const Float4 player = m_playerPosition;
    const StreamingWindow window =
        TileWindow(player.x, player.y, m_tileColumns, m_tileRows, m_tileLoadRadius, true);
    for (int32_t i = window.firstColumn; i <= window.lastColumn; ++i)
    {
        for (int32_t j = window.firstRow; j <= window.lastRow; ++j)
        {
            if (i < 1 || i > m_tileColumns || j < 1 || j > m_tileRows)
            {
                continue;
            }
            wchar_t name[kTextLength];
            TileName(j, i, name);
            if (lists->FindModel(name))
            {
                continue;
            }
            CModel* tile = new CModel();
            tile->m_device = m_device;
            wcscpy(tile->m_name, name);
            TilePath(j, i, tile->m_path);
            LockedAdd(lists->m_lock, lists->m_fieldTiles, tile);
        }
    }

    // Every tile still without a mesh gets a loader while slots last; the rest wait for a later turn.
    std::vector<CModel*> started;
    for (int32_t k = 1;; ++k)
    {
        CModel* tile = LockedEntry<CModel>(lists->m_lock, lists->m_fieldTiles, k);
        if (!tile)
        {
            break;
        }
        // Once the scene stops, every loader started would only hold up the shutdown.
        if (tile->IsReady() || tile->m_mesh || tile->m_loaderThread || IsStopping())
        {
            continue;
        }
        const int32_t slot = m_device->m_loaderSlots->Take();
        if (slot == kNoLoaderSlot)
        {
            continue;
        }
        tile->m_loaderSlot = slot;
        if (StartLoaderThread(tile, FieldTileLoaderThreadProc))
        {
            started.push_back(tile);
        }
        else
        {
            m_device->m_loaderSlots->GiveBack(slot);
            tile->m_loaderSlot = kNoLoaderSlot;
        }
    }
    for (CModel* tile : started)
    {
        JoinLoaderThread(tile);
    }
    return true;
}

bool CMainField::UnloadFieldTiles()
{
    CModelManager* lists = m_modelLists;
    const Float4 player = m_playerPosition;
    const std::unordered_set<std::wstring> keep =
        TileNames(TileWindow(player.x, player.y, m_tileColumns, m_tileRows, m_tileUnloadRadius, false),
                  m_tileColumns, m_tileRows);
    std::vector<CModel*> removed;
    {
        std::lock_guard<std::mutex> hold(lists->m_lock);
        for (int32_t k = 1; k <= lists->m_fieldTiles->GetCount();)
        {
            CModel* tile = static_cast<CModel*>(lists->m_fieldTiles->GetAt(k)->data);
            // A tile still loading stays until a later pass finds it ready.
            if (keep.count(tile->m_name) || !tile->IsReady())
            {
                ++k;
                continue;
            }
            lists->m_fieldTiles->RemoveAt(k);
            removed.push_back(tile);
        }
    }
    for (CModel* tile : removed)
    {
        delete tile;
    }
    return true;
}
