// The scene's upload walks on a real device: a loaded mesh moves through its upload states over the
// frames, its loader slot's list is handed to the frame in the walk's order, the slot comes back once its
// model is ready, and instances follow their masters.

#include "SceneListsFixture.h"
#include "field/CGridFile.h"
#include "field/CMainField.h"
#include "field/CModel.h"
#include "field/CModelManager.h"
#include "modeldata/Array.h"
#include "modeldata/LinkedList.h"
#include "render/CMesh.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
class UploadWalkTest : public SceneListsFixture
{
protected:
    // A model holding a loader slot, with a mesh in the given upload state, published or not.
    CModel* NewModel(int32_t state, bool loaded)
    {
        CModel* model = new CModel();
        model->m_device = &m_field.device;
        const int32_t slot = m_field.slots.Take();
        EXPECT_NE(slot, kNoLoaderSlot);
        model->m_loaderSlot = slot;
        model->m_mesh =
            new CMesh(m_field.device.m_device, slot >= 0 ? m_field.slots.m_lists[slot] : nullptr, slot);
        model->m_mesh->m_uploadState = state;
        model->m_loaded.store(loaded ? 1 : 0, std::memory_order_release);
        return model;
    }
    CModel* AddModel(CLinkedList* list, int32_t state, bool loaded = true)
    {
        CModel* model = NewModel(state, loaded);
        list->Add(model);
        return model;
    }
    // An instance of master (attached when master is not null) in the file's group 0.
    CModel* AddInstance(CGridFile* file, CModel* master)
    {
        CModel* instance = new CModel();
        instance->m_instanced = 1;
        if (master)
        {
            master->m_referenceCount += 1;
            instance->m_master.store(master, std::memory_order_release);
        }
        file->AddToGroup(instance, 0);
        return instance;
    }
    // The collect walk of one frame, into a fresh execution array.
    void Collect()
    {
        m_executed.Reset();
        m_scene.CollectUploadCommandLists(&m_executed);
    }
    std::vector<ID3D12CommandList*> Executed() const
    {
        std::vector<ID3D12CommandList*> lists;
        for (int32_t i = 0; i < m_executed.count; ++i)
        {
            lists.push_back(*m_executed.At<ID3D12CommandList*>(i));
        }
        return lists;
    }
    ID3D12CommandList* SlotList(const CModel* model) const
    {
        return m_field.slots.m_lists[model->m_loaderSlot];
    }

    CArray m_executed{sizeof(ID3D12CommandList*)};
};

// What one frame's two walks leave behind for one model.
struct FrameStep
{
    int32_t stateAfterCollect;
    bool readyAfterCollect;
    bool submittedThisFrame;
    bool slotTaken;
    int32_t stateAfterFinish;
};
} // namespace

TEST_F(UploadWalkTest, VideoMemoryMeshBecomesReadyOnTheThirdCollectAndGivesItsSlotBack)
{
    CModel* tile = AddModel(m_lists->m_fieldTiles, kUploadRecorded);
    const int32_t slot = tile->m_loaderSlot;
    // Frame N is the first whose finish step sees the loaded flag; the model is drawn from frame N+3,
    // the first frame recorded after the collect step that set its ready flag.
    const FrameStep expected[] = {
        {kUploadRecorded, false, false, true, kUploadToSubmit},
        {kUploadSubmitted, false, true, true, kUploadReady},
        {kUploadReady, true, false, false, kUploadReady},
        {kUploadReady, true, false, false, kUploadReady},
    };
    int frame = 0;
    for (const FrameStep& step : expected)
    {
        Collect();
        EXPECT_EQ(tile->m_mesh->m_uploadState, step.stateAfterCollect) << "frame N+" << frame;
        EXPECT_EQ(tile->IsReady(), step.readyAfterCollect) << "frame N+" << frame;
        EXPECT_EQ(Executed(), step.submittedThisFrame ? std::vector<ID3D12CommandList*>{SlotList(tile)}
                                                      : std::vector<ID3D12CommandList*>{})
            << "frame N+" << frame;
        EXPECT_EQ(m_field.slots.IsTaken(slot), step.slotTaken) << "frame N+" << frame;
        m_scene.FinishUploads();
        EXPECT_EQ(tile->m_mesh->m_uploadState, step.stateAfterFinish) << "frame N+" << frame;
        ++frame;
    }
}

TEST_F(UploadWalkTest, UploadMemoryMeshIsReadyAtTheFirstCollect)
{
    CModel* character = AddModel(m_lists->m_characters, kUploadReady);
    const int32_t slot = character->m_loaderSlot;
    m_scene.FinishUploads();
    EXPECT_FALSE(character->IsReady());
    EXPECT_EQ(character->m_mesh->m_uploadState, kUploadReady);
    Collect();
    EXPECT_TRUE(character->IsReady());
    EXPECT_TRUE(Executed().empty());
    EXPECT_FALSE(m_field.slots.IsTaken(slot));
    // The freed slot now serves another loader: the ready model does not give it back a second time.
    EXPECT_EQ(m_field.slots.Take(), slot);
    Collect();
    EXPECT_TRUE(m_field.slots.IsTaken(slot));
    m_field.slots.GiveBack(slot);
}

TEST_F(UploadWalkTest, UnpublishedMeshIsLeftAlone)
{
    for (int32_t state : {kUploadRecorded, kUploadToSubmit, kUploadReady})
    {
        CModel* object = AddModel(m_lists->m_masters, state, false);
        for (int frame = 0; frame < 3; ++frame)
        {
            Collect();
            m_scene.FinishUploads();
        }
        EXPECT_EQ(object->m_mesh->m_uploadState, state);
        EXPECT_FALSE(object->IsReady());
        EXPECT_TRUE(Executed().empty());
        EXPECT_TRUE(m_field.slots.IsTaken(object->m_loaderSlot));
    }
}

TEST_F(UploadWalkTest, ListsDueTogetherRunInTheWalksOrder)
{
    // Made in the opposite order, so that slot numbers do not give the walk's order away.
    CGridFile* file = AddGridFile(true);
    CModel* gridObject = NewModel(kUploadToSubmit, true);
    file->AddToGroup(gridObject, 0);
    CModel* master = AddModel(m_lists->m_masters, kUploadToSubmit);
    CModel* tile = AddModel(m_lists->m_fieldTiles, kUploadToSubmit);
    CModel* farTerrain = AddModel(m_lists->m_farTerrain, kUploadToSubmit);
    CModel* character = AddModel(m_lists->m_characters, kUploadToSubmit);
    // A spare-list model is never walked.
    CModel* spare = AddModel(m_lists->m_spare, kUploadToSubmit);

    Collect();
    EXPECT_EQ(Executed(),
              (std::vector<ID3D12CommandList*>{SlotList(character), SlotList(farTerrain), SlotList(tile),
                                               SlotList(master), SlotList(gridObject)}));
    for (CModel* model : {character, farTerrain, tile, master, gridObject})
    {
        EXPECT_EQ(model->m_mesh->m_uploadState, kUploadSubmitted);
    }
    EXPECT_EQ(spare->m_mesh->m_uploadState, kUploadToSubmit);
}

TEST_F(UploadWalkTest, InstanceFollowsItsMasterInTheSameCollect)
{
    CModel* master = AddModel(m_lists->m_masters, kUploadSubmitted);
    CGridFile* file = AddGridFile(true);
    CModel* instance = AddInstance(file, master);
    CModel* detachedReady = AddInstance(file, nullptr);
    detachedReady->m_ready.store(1);
    CModel* detachedWaiting = AddInstance(file, nullptr);

    Collect();
    EXPECT_FALSE(master->IsReady());
    EXPECT_FALSE(instance->IsReady());
    m_scene.FinishUploads();
    Collect();
    EXPECT_TRUE(master->IsReady());
    EXPECT_TRUE(instance->IsReady());
    // Instances not yet attached keep whatever flag they had.
    EXPECT_TRUE(detachedReady->IsReady());
    EXPECT_FALSE(detachedWaiting->IsReady());
}

TEST_F(UploadWalkTest, IncompleteGridFilesAreWalkedToo)
{
    CGridFile* file = AddGridFile(false);
    CModel* object = NewModel(kUploadRecorded, true);
    file->AddToGroup(object, 3);
    const int32_t slot = object->m_loaderSlot;
    for (int frame = 0; frame < 3; ++frame)
    {
        Collect();
        m_scene.FinishUploads();
    }
    EXPECT_TRUE(object->IsReady());
    EXPECT_FALSE(m_field.slots.IsTaken(slot));
}

TEST_F(UploadWalkTest, EmptyListsLeaveTheExecutionArrayAsItWas)
{
    ID3D12CommandList* mainList = m_field.bench.List();
    m_executed.Add(&mainList);
    EXPECT_TRUE(m_scene.CollectUploadCommandLists(&m_executed));
    EXPECT_EQ(Executed(), std::vector<ID3D12CommandList*>{mainList});
    EXPECT_TRUE(m_scene.FinishUploads());
}

TEST_F(UploadWalkTest, SlotsGoBackOnlyAfterTheModelListLockIsLetGo)
{
    CModel* tile = AddModel(m_lists->m_fieldTiles, kUploadReady);
    std::atomic<bool> listLockFree{false};
    std::atomic<bool> holdingSlots{false};
    // Holds the slot table's lock, so the walk's give-back waits on it; meanwhile the model-list lock
    // must be free once the walk has marked the model ready.
    std::thread other(
        [&]
        {
            std::lock_guard<std::mutex> slots(m_field.slots.m_lock);
            holdingSlots = true;
            for (int i = 0; i < 500 && !tile->IsReady(); ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            for (int i = 0; i < 500 && !listLockFree; ++i)
            {
                if (m_lists->m_lock.try_lock())
                {
                    m_lists->m_lock.unlock();
                    listLockFree = true;
                }
                else
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            }
        });
    while (!holdingSlots)
    {
        std::this_thread::yield();
    }
    Collect();
    other.join();
    EXPECT_TRUE(tile->IsReady());
    EXPECT_TRUE(listLockFree.load());
    EXPECT_FALSE(m_field.slots.IsTaken(tile->m_loaderSlot));
}

TEST_F(UploadWalkTest, AModelDroppedBeforeItIsReadyGivesItsSlotBackAndItsCopiesNeverRun)
{
    GpuBench& bench = m_field.bench;
    const uint32_t copied = 0x12345678u;
    ComPtr<ID3D12Resource> source = bench.CreateUploadBuffer(&copied, sizeof copied);
    const CD3DX12_HEAP_PROPERTIES readback(D3D12_HEAP_TYPE_READBACK);
    const CD3DX12_RESOURCE_DESC desc = CD3DX12_RESOURCE_DESC::Buffer(sizeof copied);
    ComPtr<ID3D12Resource> destination;
    ASSERT_TRUE(SUCCEEDED(bench.Device()->CreateCommittedResource(&readback, D3D12_HEAP_FLAG_NONE, &desc,
                                                                  D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
                                                                  IID_PPV_ARGS(&destination))));
    ASSERT_TRUE(source);
    // Copies recorded on the slot's list, not yet submitted (upload states 1 and 2).
    for (int32_t state : {kUploadRecorded, kUploadToSubmit})
    {
        SCOPED_TRACE(state);
        CModel* model = NewModel(state, true);
        const int32_t slot = model->m_loaderSlot;
        m_field.slots.m_lists[slot]->CopyBufferRegion(destination.Get(), 0, source.Get(), 0, sizeof copied);
        delete model;
        EXPECT_FALSE(m_field.slots.IsTaken(slot));

        // The slot's next loader finds an empty list: running it does not run the dropped model's copy.
        ASSERT_EQ(m_field.slots.Take(), slot);
        m_field.slots.CloseList(slot);
        ID3D12CommandList* lists[] = {m_field.slots.m_lists[slot]};
        bench.Queue()->ExecuteCommandLists(1, lists);
        ASSERT_TRUE(bench.Execute()); // the same queue: done once the bench's own list is
        void* mapped = nullptr;
        const D3D12_RANGE all = {0, sizeof copied};
        ASSERT_TRUE(SUCCEEDED(destination->Map(0, &all, &mapped)));
        EXPECT_NE(*static_cast<const uint32_t*>(mapped), copied);
        const D3D12_RANGE none = {0, 0};
        destination->Unmap(0, &none);
        m_field.slots.GiveBack(slot);
    }
}
