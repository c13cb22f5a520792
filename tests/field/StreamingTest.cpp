// One streaming turn after another on a real device, with the turns driven by hand: tiles created and
// loaded while loader slots last, grid files read, their plain objects loaded and their instances
// attached to a master loaded in the background, and the unload passes that keep what is still loading.
// Runs in the test folder, whose gridfile/lod0 holds p0p0.gmf (objects), m1p0.gmf (a plain object that
// cannot load), m2p0.gmf (instances of a master that cannot load) and, away from the start, p40p0.gmf
// (one plain object), p60p0.gmf (one plain object with a texture) and p90p0.gmf (instances of a master
// with a texture); no tile file exists, so tiles get empty meshes.

#include "../modeldata/TestFiles.h"
#include "FieldDevice.h"
#include "field/CColliderSet.h"
#include "field/CGridFile.h"
#include "field/CMainField.h"
#include "field/CModel.h"
#include "field/CModelManager.h"
#include "field/StreamingMath.h"
#include "modeldata/LinkedList.h"
#include "render/CCommonDevice.h"
#include "render/CDescriptorPool.h"
#include "render/CLoaderSlots.h"
#include "render/CMesh.h"

#include <gtest/gtest.h>

#include <mmsystem.h>

#include <atomic>
#include <cfloat>
#include <limits>
#include <mutex>
#include <thread>
#include <set>
#include <string>

namespace
{
class StreamingTest : public JapaneseLocaleTest
{
protected:
    void SetUp() override
    {
        JapaneseLocaleTest::SetUp();
        ASSERT_TRUE(m_field.Create());
        m_lists = new CModelManager(&m_device);
        m_scene.m_device = &m_device;
        m_scene.m_modelLists = m_lists;
        m_scene.m_playerPosition = {0, 0, 0, 1};
    }
    void TearDown() override
    {
        while (CGridFile* file = static_cast<CGridFile*>(m_lists->m_gridFiles->RemoveAt(1)))
        {
            file->Release(m_lists);
            delete file;
        }
        for (CLinkedList* list : {m_lists->m_fieldTiles, m_lists->m_masters})
        {
            while (CModel* model = static_cast<CModel*>(list->RemoveAt(1)))
            {
                delete model;
            }
        }
        m_scene.m_device = nullptr;
        m_scene.m_modelLists = nullptr;
        JapaneseLocaleTest::TearDown();
    }
    std::set<std::wstring> TileNames()
    {
        std::set<std::wstring> names;
        for (int32_t i = 1; i <= m_lists->m_fieldTiles->GetCount(); ++i)
        {
            names.insert(Tile(i)->m_name);
        }
        return names;
    }
    CModel* Tile(int32_t i) { return static_cast<CModel*>(m_lists->m_fieldTiles->GetAt(i)->data); }
    CGridFile* GridFile(const wchar_t* path)
    {
        for (int32_t i = 1; i <= m_lists->m_gridFiles->GetCount(); ++i)
        {
            CGridFile* file = static_cast<CGridFile*>(m_lists->m_gridFiles->GetAt(i)->data);
            if (std::wstring(file->m_path) == path)
            {
                return file;
            }
        }
        return nullptr;
    }
    CModel* Master(const wchar_t* name)
    {
        for (int32_t i = 1; i <= m_lists->m_masters->GetCount(); ++i)
        {
            CModel* master = static_cast<CModel*>(m_lists->m_masters->GetAt(i)->data);
            if (std::wstring(master->m_name) == name)
            {
                return master;
            }
        }
        return nullptr;
    }
    int TakenSlots()
    {
        int taken = 0;
        for (int32_t s = 0; s < kLoaderSlotCount; ++s)
        {
            taken += m_slots.IsTaken(s) ? 1 : 0;
        }
        return taken;
    }
    // What the upload walk does for a loaded upload-memory model: slot back, ready.
    void MakeReady(CModel* model)
    {
        ASSERT_TRUE(model->IsLoaded());
        m_slots.GiveBack(model->m_loaderSlot);
        model->m_ready = 1;
    }

    FieldDevice m_field;
    CLoaderSlotTable& m_slots = m_field.slots;
    CCommonDevice1& m_device = m_field.device;
    CModelManager* m_lists = nullptr;
    CMainField m_scene;
};

CModel* ObjectAt(CGridFile* file, int32_t group, int32_t index)
{
    return static_cast<CModel*>(file->Group(group)->GetAt(index)->data);
}
} // namespace

TEST_F(StreamingTest, TilesLoadWhileSlotsLastAndUnloadOnlyWhenReady)
{
    ASSERT_TRUE(m_scene.LoadFieldTiles());
    std::set<std::wstring> expected;
    for (int row = 11; row <= 15; ++row)
    {
        for (int column = 12; column <= 16; ++column)
        {
            expected.insert(L"Field" + std::to_wstring(row) + L"-" + std::to_wstring(column));
        }
    }
    EXPECT_EQ(TileNames(), expected);
    int loaded = 0;
    for (int32_t i = 1; i <= 25; ++i)
    {
        EXPECT_EQ(Tile(i)->m_loaderThread, nullptr);
        loaded += Tile(i)->IsLoaded() ? 1 : 0;
    }
    // Sixteen slots: the other tiles wait for a later turn.
    EXPECT_EQ(loaded, kLoaderSlotCount);
    EXPECT_EQ(TakenSlots(), kLoaderSlotCount);
    EXPECT_STREQ(Tile(1)->m_path, L"./model/main_field/field/11-12.mdl");

    for (int32_t i = 1; i <= 25; ++i)
    {
        if (Tile(i)->IsLoaded())
        {
            MakeReady(Tile(i));
        }
    }
    ASSERT_TRUE(m_scene.LoadFieldTiles());
    EXPECT_EQ(m_lists->m_fieldTiles->GetCount(), 25);
    for (int32_t i = 1; i <= 25; ++i)
    {
        EXPECT_TRUE(Tile(i)->IsLoaded());
    }

    // Far away: the ready tiles go, the nine still uploading stay.
    m_scene.m_playerPosition = {10000, 0, 0, 1};
    ASSERT_TRUE(m_scene.UnloadFieldTiles());
    EXPECT_EQ(m_lists->m_fieldTiles->GetCount(), 25 - kLoaderSlotCount);
    // Nothing of the load window is valid out there.
    ASSERT_TRUE(m_scene.LoadFieldTiles());
    EXPECT_EQ(m_lists->m_fieldTiles->GetCount(), 25 - kLoaderSlotCount);
    for (int32_t i = 1; i <= m_lists->m_fieldTiles->GetCount(); ++i)
    {
        MakeReady(Tile(i));
    }
    ASSERT_TRUE(m_scene.UnloadFieldTiles());
    EXPECT_EQ(m_lists->m_fieldTiles->GetCount(), 0);
    EXPECT_EQ(TakenSlots(), 0);
}

TEST_F(StreamingTest, TilesKeptInTheKeepWindowAndTilesFoundElsewhereAreNotMadeAgain)
{
    CModel* namesake = new CModel();
    wcscpy(namesake->m_name, L"Field13-14");
    m_lists->m_characters->Add(namesake);
    m_scene.m_playerPosition = {2000, 2000, 0, 1};
    ASSERT_TRUE(m_scene.LoadFieldTiles());
    EXPECT_EQ(TileNames(), (std::set<std::wstring>{L"Field1-25", L"Field1-26", L"Field2-25", L"Field2-26"}));
    for (int32_t i = 1; i <= 4; ++i)
    {
        MakeReady(Tile(i));
    }
    ASSERT_TRUE(m_scene.UnloadFieldTiles());
    EXPECT_EQ(m_lists->m_fieldTiles->GetCount(), 4);

    m_scene.m_playerPosition = {0, 0, 0, 1};
    ASSERT_TRUE(m_scene.LoadFieldTiles());
    EXPECT_EQ(TileNames().count(L"Field13-14"), 0u);
    EXPECT_EQ(m_lists->m_fieldTiles->GetCount(), 4 + 24);
    m_lists->m_characters->RemoveAt(1);
    delete namesake;
}

TEST_F(StreamingTest, GridObjectsLoadAttachAndReleaseWithTheirMaster)
{
    ASSERT_TRUE(m_scene.LoadGridFiles());
    ASSERT_EQ(m_lists->m_gridFiles->GetCount(), 3);
    CGridFile* ghosts = GridFile(L"./gridfile/lod0/m2p0.gmf");
    ASSERT_NE(ghosts, nullptr);
    CGridFile* objects = GridFile(L"./gridfile/lod0/p0p0.gmf");
    CGridFile* broken = GridFile(L"./gridfile/lod0/m1p0.gmf");
    ASSERT_NE(objects, nullptr);
    ASSERT_NE(broken, nullptr);
    ASSERT_EQ(objects->GroupCount(), 2);
    CModel* rock = ObjectAt(objects, 0, 1);
    EXPECT_TRUE(rock->IsLoaded());
    EXPECT_EQ(rock->m_loaderThread, nullptr);
    EXPECT_FALSE(objects->m_complete);
    // The master is loading in the background; its instances wait.
    ASSERT_EQ(m_lists->m_masters->GetCount(), 2);
    CModel* master = Master(L"tree_m");
    ASSERT_NE(master, nullptr);
    EXPECT_STREQ(master->m_path, L"fixtures/tile.mdl");
    EXPECT_EQ(master->m_position[0], 10.0f);
    EXPECT_EQ(master->m_loaderThread, nullptr);
    // The broken object's and the ghost master's failed loads gave their slots back: rock and master hold
    // the only two.
    CModel* brokenObject = ObjectAt(broken, 0, 1);
    EXPECT_EQ(brokenObject->m_mesh, nullptr);
    for (int i = 0; i < 2000 && !master->IsLoaded(); ++i)
    {
        Sleep(10);
    }
    ASSERT_TRUE(master->IsLoaded());
    for (int i = 0; i < 2000 && TakenSlots() != 2; ++i)
    {
        Sleep(10); // the ghost master's loader, which nobody waits for, gives its slot back as it fails
    }
    EXPECT_EQ(TakenSlots(), 2);

    MakeReady(rock);
    // A master still uploading keeps its instances waiting and the file incomplete.
    ASSERT_TRUE(m_scene.LoadGridFiles());
    EXPECT_EQ(m_lists->m_gridFiles->GetCount(), 3);
    EXPECT_FALSE(objects->m_complete);
    EXPECT_EQ(ObjectAt(objects, 0, 2)->Master(), nullptr);

    MakeReady(master);
    ASSERT_TRUE(m_scene.LoadGridFiles());
    EXPECT_EQ(master->m_referenceCount, 3);
    EXPECT_EQ(master->m_type, 4);
    const float expectedX[] = {10, 20, 30};
    CModel* trees[] = {ObjectAt(objects, 0, 2), ObjectAt(objects, 1, 1), ObjectAt(objects, 1, 2)};
    for (int t = 0; t < 3; ++t)
    {
        EXPECT_EQ(trees[t]->Master(), master);
        EXPECT_TRUE(trees[t]->IsReady());
        EXPECT_TRUE(trees[t]->IsLoaded());
        EXPECT_EQ(trees[t]->m_mesh, nullptr);
        ASSERT_NE(trees[t]->m_colliderSet, nullptr);
        EXPECT_FLOAT_EQ(trees[t]->m_colliderSet->Geometry(0)->worldVertices[1].position[0],
                        expectedX[t] + 10);
    }
    // Complete once a pass finds nothing left to do; the broken file never completes.
    ASSERT_TRUE(m_scene.LoadGridFiles());
    EXPECT_TRUE(objects->m_complete);
    EXPECT_FALSE(broken->m_complete);
    // A master that never loads is made once and keeps its instances waiting.
    EXPECT_FALSE(ghosts->m_complete);
    EXPECT_EQ(m_lists->m_masters->GetCount(), 2);
    EXPECT_EQ(ObjectAt(ghosts, 0, 1)->Master(), nullptr);
    EXPECT_FALSE(Master(L"ghost_m")->IsLoaded());

    // Far away: the complete file goes with its master, the incomplete ones stay.
    m_scene.m_playerPosition = {-10000, 10000, 0, 1};
    ASSERT_TRUE(m_scene.UnloadGridFiles());
    EXPECT_EQ(m_lists->m_gridFiles->GetCount(), 2);
    EXPECT_EQ(GridFile(L"./gridfile/lod0/m1p0.gmf"), broken);
    EXPECT_EQ(GridFile(L"./gridfile/lod0/p0p0.gmf"), nullptr);
    EXPECT_EQ(m_lists->m_masters->GetCount(), 1);
    EXPECT_EQ(Master(L"tree_m"), nullptr);
    EXPECT_EQ(TakenSlots(), 0);
}

TEST_F(StreamingTest, TimerTurnSkipsBusyTilesAndDoesNothingOnceStopped)
{
    m_scene.m_stop = 1;
    StreamingTimerProc(0, 0, reinterpret_cast<DWORD_PTR>(&m_scene), 0, 0);
    EXPECT_EQ(m_lists->m_fieldTiles->GetCount(), 0);
    EXPECT_EQ(m_lists->m_gridFiles->GetCount(), 0);

    m_scene.m_stop = 0;
    m_scene.m_tileBusy = 1;
    m_scene.m_playerPosition = {-2100, 0, 0, 1}; // grid cell (-43, 0): no grid file nearby
    StreamingTimerProc(0, 0, reinterpret_cast<DWORD_PTR>(&m_scene), 0, 0);
    EXPECT_EQ(m_lists->m_fieldTiles->GetCount(), 0);
    EXPECT_EQ(m_scene.m_tileBusy, 1);
    EXPECT_EQ(m_scene.m_gridBusy, 0);

    m_scene.m_tileBusy = 0;
    m_scene.m_playerPosition = {0, 0, 0, 1};
    m_scene.m_gridBusy = 1;
    StreamingTimerProc(0, 0, reinterpret_cast<DWORD_PTR>(&m_scene), 0, 0);
    EXPECT_EQ(m_lists->m_fieldTiles->GetCount(), 25);
    EXPECT_EQ(m_lists->m_gridFiles->GetCount(), 0);
    EXPECT_EQ(m_scene.m_tileBusy, 0);
}

TEST_F(StreamingTest, APlayerFarAwayOrNowhereStreamsNothingAndEveryPassEnds)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float v : {inf, -inf, nan, 1e11f, -1e11f, FLT_MAX})
    {
        for (const Float4& position : {Float4{v, v, 0, 1}, Float4{v, 0, 0, 1}, Float4{0, v, 0, 1}})
        {
            SCOPED_TRACE(testing::Message() << position.x << ", " << position.y);
            m_scene.m_playerPosition = position;
            ASSERT_TRUE(m_scene.LoadFieldTiles());
            ASSERT_TRUE(m_scene.LoadGridFiles());
            ASSERT_TRUE(m_scene.UnloadFieldTiles());
            ASSERT_TRUE(m_scene.UnloadGridFiles());
            EXPECT_EQ(m_lists->m_fieldTiles->GetCount(), 0);
            EXPECT_EQ(m_lists->m_gridFiles->GetCount(), 0);
            EXPECT_EQ(TakenSlots(), 0);
        }
    }
    // Back at the start the streaming goes on as usual.
    m_scene.m_playerPosition = {0, 0, 0, 1};
    ASSERT_TRUE(m_scene.LoadFieldTiles());
    EXPECT_EQ(m_lists->m_fieldTiles->GetCount(), 25);
    // A position that is not finite keeps nothing: the ready tiles go, as for a player far outside.
    for (int32_t i = 1; i <= m_lists->m_fieldTiles->GetCount(); ++i)
    {
        if (Tile(i)->IsLoaded())
        {
            MakeReady(Tile(i));
        }
    }
    m_scene.m_playerPosition = {nan, 0, 0, 1};
    ASSERT_TRUE(m_scene.UnloadFieldTiles());
    EXPECT_EQ(m_lists->m_fieldTiles->GetCount(), 25 - kLoaderSlotCount);
}

TEST_F(StreamingTest, AGridFileReleasedWhileItsObjectStillUploadsGivesTheObjectsSlotBack)
{
    m_scene.m_playerPosition = {2010, 0, 0, 1}; // grid cell (40, 0)
    ASSERT_TRUE(m_scene.LoadGridFiles());
    CGridFile* file = GridFile(L"./gridfile/lod0/p40p0.gmf");
    ASSERT_NE(file, nullptr);
    CModel* stone = ObjectAt(file, 0, 1);
    EXPECT_TRUE(stone->IsLoaded());
    EXPECT_FALSE(stone->IsReady());
    EXPECT_EQ(TakenSlots(), 1);
    // The object has its mesh, so the next pass finds nothing left to start: the file is complete
    // although no upload walk has made the object ready yet.
    ASSERT_TRUE(m_scene.LoadGridFiles());
    EXPECT_TRUE(file->m_complete);
    EXPECT_FALSE(stone->IsReady());

    m_scene.m_playerPosition = {0, 0, 0, 1};
    ASSERT_TRUE(m_scene.UnloadGridFiles());
    EXPECT_EQ(GridFile(L"./gridfile/lod0/p40p0.gmf"), nullptr);
    EXPECT_EQ(TakenSlots(), 0);
}

TEST_F(StreamingTest, StopEndsInTimeWhileATurnStillWaitsForItsLoaders)
{
    m_scene.m_playerPosition = {3010, 0, 0, 1}; // grid cell (60, 0): one plain object with a texture
    // Every mesh build with a texture waits here, as a loader that takes long would.
    std::unique_lock<std::mutex> pool(m_field.pool.m_lock);
    m_scene.m_streamingTimer = timeSetEvent(10, 1, StreamingTimerProc, reinterpret_cast<DWORD_PTR>(&m_scene),
                                            TIME_PERIODIC | TIME_KILL_SYNCHRONOUS);
    ASSERT_NE(m_scene.m_streamingTimer, 0u);
    for (int i = 0; i < 6000 && TakenSlots() == 0; ++i)
    {
        Sleep(10);
    }
    ASSERT_EQ(TakenSlots(), 1); // the turn has started the object's loader and waits for it

    std::atomic<int> stopped{-1};
    std::thread stopper([&] { stopped = m_scene.Stop(500) ? 1 : 0; });
    for (int i = 0; i < 6000 && stopped.load() < 0; ++i)
    {
        Sleep(10);
    }
    const int whileLoading = stopped.load();
    pool.unlock();
    stopper.join();
    // The stop gave up while the loader and the turn still ran, and said so.
    EXPECT_EQ(whileLoading, 0);

    // Let go, the loader and the turn end: the next stop finds everything ended.
    EXPECT_TRUE(m_scene.Stop(60000));
    CGridFile* file = GridFile(L"./gridfile/lod0/p60p0.gmf");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(ObjectAt(file, 0, 1)->IsLoaded());
}

TEST_F(StreamingTest, StopWaitsForTheLoadersOfMastersToo)
{
    m_scene.m_playerPosition = {4510, 0, 0, 1}; // grid cell (90, 0): instances of a master with a texture
    std::unique_lock<std::mutex> pool(m_field.pool.m_lock);
    ASSERT_TRUE(m_scene.LoadGridFiles()); // the master loads in the background: the turn does not wait
    CModel* master = Master(L"crate_m");
    ASSERT_NE(master, nullptr);
    EXPECT_FALSE(master->IsLoaded());
    EXPECT_FALSE(m_scene.Stop(200)); // its loader still runs

    pool.unlock();
    EXPECT_TRUE(m_scene.Stop(60000));
    EXPECT_TRUE(master->IsLoaded());
}

TEST_F(StreamingTest, AStoppingTurnStartsNoLoader)
{
    m_scene.m_stop = 1;
    ASSERT_TRUE(m_scene.LoadFieldTiles());
    m_scene.m_playerPosition = {2010, 0, 0, 1};
    ASSERT_TRUE(m_scene.LoadGridFiles());
    m_scene.m_playerPosition = {4510, 0, 0, 1};
    ASSERT_TRUE(m_scene.LoadGridFiles());
    EXPECT_EQ(TakenSlots(), 0);
    EXPECT_EQ(m_lists->m_masters->GetCount(), 0);
    // What was found waits, unfinished.
    EXPECT_EQ(m_lists->m_fieldTiles->GetCount(), 25);
    ASSERT_EQ(m_lists->m_gridFiles->GetCount(), 2);
    EXPECT_FALSE(GridFile(L"./gridfile/lod0/p40p0.gmf")->IsComplete());
    EXPECT_FALSE(GridFile(L"./gridfile/lod0/p90p0.gmf")->IsComplete());
}

TEST_F(StreamingTest, KeepWindowsHoldMoreThanTheLoadWindowsAndTheRestGoes)
{
    // Player at (0, 0): tiles load in columns 12 to 16 and rows 11 to 15 and are kept in columns 10 to 18
    // and rows 9 to 17; grid files load for x cells -9 to 11 and y cells -11 to 9 and are kept for x cells
    // -14 to 16 and y cells -16 to 14. Both windows lie off centre, so each edge is tried on both sides.
    m_scene.m_playerPosition = {0, 0, 0, 1};
    struct Place
    {
        int32_t a, b; // tile: row and column; grid file: x cell and y cell
        bool kept;
    };
    const Place tiles[] = {
        {14, 13, true},  {13, 14, true}, {9, 10, true},   {17, 18, true}, {9, 14, true},   {17, 14, true},
        {14, 10, true},  {14, 18, true}, {10, 17, true},  {8, 14, false}, {18, 14, false}, {14, 9, false},
        {14, 19, false}, {8, 9, false},  {18, 19, false}, {1, 1, false},  {26, 26, false},
    };
    const Place grids[] = {
        {0, 0, true},   {-14, -16, true},  {16, 14, true},  {-14, 14, true}, {16, -16, true}, {12, 0, true},
        {-10, 0, true}, {0, 10, true},     {0, -12, true},  {-15, 0, false}, {17, 0, false},  {0, -17, false},
        {0, 15, false}, {-15, -17, false}, {17, 15, false}, {-1, 0, true},   {40, 40, false},
    };
    for (const Place& p : tiles)
    {
        CModel* tile = new CModel();
        TileName(p.a, p.b, tile->m_name);
        tile->m_mesh = new CMesh(nullptr, nullptr, -1);
        tile->m_mesh->m_uploadState = kUploadReady;
        tile->m_ready = 1;
        m_lists->m_fieldTiles->Add(tile);
    }
    for (const Place& p : grids)
    {
        CGridFile* file = new CGridFile(&m_device);
        GridFilePath(p.a, p.b, file->m_path);
        file->m_complete = 1;
        m_lists->m_gridFiles->Add(file);
    }
    ASSERT_TRUE(m_scene.UnloadFieldTiles());
    ASSERT_TRUE(m_scene.UnloadGridFiles());

    std::set<std::wstring> tilesLeft = TileNames(), gridsLeft;
    for (int32_t i = 1; i <= m_lists->m_gridFiles->GetCount(); ++i)
    {
        gridsLeft.insert(static_cast<CGridFile*>(m_lists->m_gridFiles->GetAt(i)->data)->m_path);
    }
    for (const Place& p : tiles)
    {
        wchar_t name[kTextLength];
        TileName(p.a, p.b, name);
        EXPECT_EQ(tilesLeft.count(name), p.kept ? 1u : 0u) << "tile row " << p.a << " column " << p.b;
    }
    for (const Place& p : grids)
    {
        wchar_t path[kTextLength];
        GridFilePath(p.a, p.b, path);
        EXPECT_EQ(gridsLeft.count(path), p.kept ? 1u : 0u) << "grid cell " << p.a << ", " << p.b;
    }
}
