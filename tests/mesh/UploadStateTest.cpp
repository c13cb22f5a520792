// The upload states of a mesh: which steps advance which state, and a video-memory mesh carried through
// its states with its copy list really executed.
#include "MeshTestSupport.h"

#include "modeldata/ModelData.h"

namespace
{
// One starting state with the return value and the following state expected from each of the two
// steps, tried separately.
struct StepCase
{
    int32_t before;
    bool finishAdvances;
    int32_t afterFinish;
    bool submitAdvances;
    int32_t afterSubmit;
};

class UploadStepTest : public MeshDeviceTest, public ::testing::WithParamInterface<StepCase>
{
};

TEST_P(UploadStepTest, EachStepMovesOnlyItsOwnState)
{
    const StepCase& c = GetParam();
    // Each step gets a mesh of its own, because the first call may already have moved the state
    // that the second has to start from.
    CMesh* finishing = NewMesh(0);
    finishing->m_uploadState = c.before;
    EXPECT_EQ(finishing->FinishUpload(), c.finishAdvances);
    EXPECT_EQ(finishing->m_uploadState, c.afterFinish);

    CMesh* submitting = NewMesh(1);
    submitting->m_uploadState = c.before;
    // The array stores list pointers by value, so At gives the address of a stored pointer and has
    // to be dereferenced once.
    CArray executionArray(sizeof(ID3D12CommandList*));
    EXPECT_EQ(submitting->SubmitUpload(&m_slots, &executionArray), c.submitAdvances);
    EXPECT_EQ(submitting->m_uploadState, c.afterSubmit);
    ASSERT_EQ(executionArray.count, c.submitAdvances ? 1 : 0);
    if (c.submitAdvances)
    {
        EXPECT_EQ(*executionArray.At<ID3D12CommandList*>(0), m_slots.m_lists[1]);
    }
}

// Read in order, the rows give the whole path: finish moves recorded to to-submit, submit moves
// that to submitted, and a second finish makes it ready. A new or ready mesh is moved by neither
// step.
INSTANTIATE_TEST_SUITE_P(
    States, UploadStepTest,
    ::testing::Values(StepCase{kUploadNew, false, kUploadNew, false, kUploadNew},
                      StepCase{kUploadRecorded, true, kUploadToSubmit, false, kUploadRecorded},
                      StepCase{kUploadToSubmit, false, kUploadToSubmit, true, kUploadSubmitted},
                      StepCase{kUploadSubmitted, true, kUploadReady, false, kUploadSubmitted},
                      StepCase{kUploadReady, false, kUploadReady, false, kUploadReady}));

TEST_F(MeshDeviceTest, VideoMemoryMeshBecomesReadyAfterItsListHasRun)
{
    ASSERT_TRUE(LoadFixture(L"textured.mdl"));
    const int32_t slot = m_slots.Take();
    ASSERT_EQ(slot, 0);
    CMesh* mesh = NewMesh(slot);
    ASSERT_TRUE(mesh->BuildInDefaultHeap(model, m_pool.get(), true));
    ASSERT_EQ(mesh->m_uploadState, kUploadRecorded);

    // Finish is called twice in a mesh's life: here to make the recorded list ready to submit, and
    // again after execution to free the upload buffers.
    EXPECT_TRUE(mesh->FinishUpload());
    CArray executionArray(sizeof(ID3D12CommandList*));
    EXPECT_TRUE(mesh->SubmitUpload(&m_slots, &executionArray));
    ASSERT_EQ(executionArray.count, 1);
    // The address of the stored pointer serves directly as an array of one list.
    m_bench.Queue()->ExecuteCommandLists(1, executionArray.At<ID3D12CommandList*>(0));
    // The bench's own list runs after the loader's on the same queue, so its wait covers both.
    ASSERT_TRUE(m_bench.Execute());
    // Submitting and executing free nothing. The buffers stay until the next finish, which
    // therefore has to come after the wait, as the GPU reads them while the list runs.
    EXPECT_EQ(mesh->m_pendingUploadBuffers->count, 6);

    EXPECT_TRUE(mesh->FinishUpload());
    EXPECT_EQ(mesh->m_uploadState, kUploadReady);
    EXPECT_EQ(mesh->m_pendingUploadBuffers->count, 0);
    EXPECT_EQ(mesh->m_pendingUploadBuffers->capacity, 100u);
    EXPECT_FALSE(mesh->FinishUpload());

    // Given back after the fence, the slot's list is open and empty for the next loader.
    m_slots.GiveBack(slot);
    EXPECT_FALSE(m_slots.IsTaken(slot));
    EXPECT_EQ(m_slots.Take(), slot);
    // Close fails on a list that is already closed, so success shows that the slot came back with
    // its list open.
    EXPECT_TRUE(SUCCEEDED(m_slots.m_lists[slot]->Close()));
}

TEST_F(MeshDeviceTest, ReleaseBeforeTheUploadFinishedFreesThePendingBuffers)
{
    ASSERT_TRUE(LoadFixture(L"textured.mdl"));
    CMesh* mesh = NewMesh();
    ASSERT_TRUE(mesh->BuildInDefaultHeap(model, m_pool.get(), true));
    ID3D12Resource* pending = mesh->m_pendingUploadBuffers->PointerAt<ID3D12Resource>(0);
    // This extra reference lets the count be read after the mesh has dropped its own.
    pending->AddRef();
    // The list was recorded but never executed, so no GPU work still needs these buffers. The mesh
    // object itself outlives the call and can be inspected.
    mesh->Release();
    EXPECT_EQ(mesh->m_pendingUploadBuffers->count, 0);
    // Only the reference taken here is left.
    EXPECT_EQ(pending->Release(), 0u);
}
} // namespace

namespace
{
TEST_F(MeshDeviceTest, AMeshWithoutAListSubmitsNothingAndStillBecomesReady)
{
    CMesh* mesh = new CMesh(m_bench.Device(), nullptr, 2);
    // Made without NewMesh so that its list can be null, then added to the fixture's meshes like
    // the others.
    m_meshes.push_back(mesh);
    ASSERT_TRUE(LoadMdlText("MODEL_ID\nBare\n"));
    ASSERT_TRUE(mesh->BuildInDefaultHeap(model, m_pool.get(), false));
    EXPECT_TRUE(mesh->FinishUpload());
    CArray executionArray(sizeof(ID3D12CommandList*));
    // True means only that the state advanced. Without a list nothing is appended, so a caller
    // must go by the array's count before executing.
    EXPECT_TRUE(mesh->SubmitUpload(&m_slots, &executionArray));
    EXPECT_EQ(executionArray.count, 0);
    EXPECT_TRUE(mesh->FinishUpload());
    EXPECT_EQ(mesh->m_uploadState, kUploadReady);
}
} // namespace
