// Grid files around the player: read once a second, their plain objects loaded on loader threads and
// their instanced objects attached to shared masters (loaded first when missing); released on every
// 101st frame once complete and outside the keep window.

#include "field/CGridFile.h"
#include "field/CMainField.h"
#include "field/CModel.h"
#include "field/CModelManager.h"
#include "field/LoaderThreads.h"
#include "field/ModelWalk.h"
#include "field/StreamingMath.h"
#include "render/CCommonDevice.h"
#include "render/CLoaderSlots.h"

#include <shlwapi.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <unordered_set>
#include <vector>

namespace
{
// Plain objects and masters load exactly as tiles do.
constexpr auto GridObjectLoaderThreadProc = FieldTileLoaderThreadProc;

bool GridFileListed(CModelManager* lists, const wchar_t* path)
{
    std::lock_guard<std::mutex> hold(lists->m_lock);
    return FirstEntry<CGridFile>(lists->m_gridFiles,
                                 [&](CGridFile* file) { return wcscmp(file->m_path, path) == 0; });
}

CModel* FindMaster(CModelManager* lists, const wchar_t* masterName)
{
    std::lock_guard<std::mutex> hold(lists->m_lock);
    return FirstEntry<CModel>(lists->m_masters,
                              [&](CModel* master) { return wcscmp(master->m_name, masterName) == 0; });
}

// Calls visit(model) for every object of every group of every grid file, taking the model-list lock for
// each access alone, so that visit may take loader slots and start or wait for threads.
template <typename Visit> void ForEachGridObject(CModelManager* lists, Visit visit)
{
    for (int32_t f = 1;; ++f)
    {
        CGridFile* file = LockedEntry<CGridFile>(lists->m_lock, lists->m_gridFiles, f);
        if (!file)
        {
            return;
        }
        for (int32_t g = 0; g < file->GroupCount(); ++g)
        {
            for (int32_t k = 1;; ++k)
            {
                CModel* model = LockedEntry<CModel>(lists->m_lock, file->Group(g), k);
                if (!model)
                {
                    break;
                }
                visit(file, model);
            }
        }
    }
}

std::unordered_set<std::wstring> GridPaths(const StreamingWindow& window)
{
    std::unordered_set<std::wstring> paths;
    for (int32_t x = window.firstColumn; x <= window.lastColumn; ++x)
    {
        for (int32_t y = window.firstRow; y <= window.lastRow; ++y)
        {
            wchar_t path[kTextLength];
            GridFilePath(x, y, path);
            paths.insert(path);
        }
    }
    return paths;
}
} // namespace

bool CMainField::LoadGridFiles()
{
    CModelManager* lists = m_modelLists;
    const Float4 player = m_playerPosition;
    const StreamingWindow window = GridWindow(player.x, player.y, m_gridLoadRadius);
    for (int32_t x = window.firstColumn; x <= window.lastColumn; ++x)
    {
        for (int32_t y = window.firstRow; y <= window.lastRow; ++y)
        {
            wchar_t path[kTextLength];
            GridFilePath(x, y, path);
            if (GridFileListed(lists, path) || !PathFileExistsW(path))
            {
                continue;
            }
            CGridFile* file = new CGridFile(m_device);
            wcscpy(file->m_path, path);
            if (!file->ReadLines(path))
            {
                // Tried again on the next turn.
                file->Release(nullptr);
                delete file;
                continue;
            }
            // The groups are complete before the file enters the list the frame thread walks.
            file->Parse();
            LockedAdd(lists->m_lock, lists->m_gridFiles, file);
        }
    }
    LoadGridObjects();
    // The plain objects' loaders of this turn; masters load in the background.
    ForEachGridObject(lists, [](CGridFile*, CModel* model) { JoinLoaderThread(model); });
    return true;
}

bool CMainField::LoadGridObjects()
{
    CModelManager* lists = m_modelLists;
    CLoaderSlotTable* slots = m_device->m_loaderSlots;
    std::vector<CGridFile*> pending;
    for (int32_t f = 1;; ++f)
    {
        CGridFile* file = LockedEntry<CGridFile>(lists->m_lock, lists->m_gridFiles, f);
        if (!file)
        {
            break;
        }
        if (!file->IsComplete())
        {
            pending.push_back(file);
        }
    }
    for (CGridFile* file : pending)
    {
        bool complete = true;
        for (int32_t g = 0; g < file->GroupCount(); ++g)
        {
            for (int32_t k = 1;; ++k)
            {
                CModel* object = LockedEntry<CModel>(lists->m_lock, file->Group(g), k);
                if (!object)
                {
                    break;
                }
                if (object->m_instanced == 0)
                {
                    if (object->m_mesh || object->m_loaderThread)
                    {
                        continue;
                    }
                    complete = false;
                    // Once the scene stops, every loader started would only hold up the shutdown.
                    const int32_t slot = IsStopping() ? kNoLoaderSlot : slots->Take();
                    if (slot == kNoLoaderSlot)
                    {
                        continue;
                    }
                    object->m_loaderSlot = slot;
                    if (!StartLoaderThread(object, GridObjectLoaderThreadProc))
                    {
                        slots->GiveBack(slot);
                        object->m_loaderSlot = kNoLoaderSlot;
                    }
                    continue;
                }
                if (object->m_instanced != 1 || object->IsReady() || object->IsLoaded())
                {
                    continue;
                }
                CModel* master = FindMaster(lists, object->m_masterName);
                if (master && master->IsReady())
                {
                    master->m_type = object->m_type.load();
                    object->InitAsInstance(m_device, master, object->m_name, object->m_masterName);
                    object->m_loaded.store(1, std::memory_order_release);
                    object->m_ready.store(1, std::memory_order_release);
                    continue;
                }
                complete = false;
                if (master)
                {
                    continue;
                }
                const int32_t slot = IsStopping() ? kNoLoaderSlot : slots->Take();
                if (slot == kNoLoaderSlot)
                {
                    continue;
                }
                master = new CModel();
                master->m_device = m_device;
                wcscpy(master->m_path, object->m_path);
                wcscpy(master->m_name, object->m_masterName);
                std::memcpy(master->m_position, object->m_position, sizeof master->m_position);
                std::memcpy(master->m_scale, object->m_scale, sizeof master->m_scale);
                std::memcpy(master->m_rotation, object->m_rotation, sizeof master->m_rotation);
                master->m_loaderSlot = slot;
                // Only a master whose loader runs joins the list: one left there without a loader would
                // never load, and its instances' grid files would never complete. Without a thread the
                // master goes, and a later turn makes a new one.
                if (!StartLoaderThread(master, GridObjectLoaderThreadProc))
                {
                    slots->GiveBack(slot);
                    master->m_loaderSlot = kNoLoaderSlot;
                    delete master;
                    continue;
                }
                // Nobody waits for a master: its instances are attached on a later turn.
                CloseHandle(master->m_loaderThread);
                master->m_loaderThread = nullptr;
                LockedAdd(lists->m_lock, lists->m_masters, master);
            }
        }
        file->m_complete.store(complete ? 1 : 0, std::memory_order_release);
    }
    return true;
}

bool CMainField::UnloadGridFiles()
{
    CModelManager* lists = m_modelLists;
    const Float4 player = m_playerPosition;
    const std::unordered_set<std::wstring> keep =
        GridPaths(GridWindow(player.x, player.y, m_gridUnloadRadius));
    std::vector<CGridFile*> removed;
    {
        std::lock_guard<std::mutex> hold(lists->m_lock);
        for (int32_t k = 1; k <= lists->m_gridFiles->GetCount();)
        {
            CGridFile* file = static_cast<CGridFile*>(lists->m_gridFiles->GetAt(k)->data);
            // An incomplete file stays: its objects may still be loading.
            if (keep.count(file->m_path) || !file->IsComplete())
            {
                ++k;
                continue;
            }
            lists->m_gridFiles->RemoveAt(k);
            removed.push_back(file);
        }
    }
    for (CGridFile* file : removed)
    {
        file->Release(lists);
        delete file;
    }
    return true;
}
