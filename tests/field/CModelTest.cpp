// Scene models on a real device: what each loader builds, the failures that give their loader slot back,
// instances of a master with their own collider copy, placement matrices and the instance buffers.

#include "../collision/CollisionFixtures.h"
#include "../modeldata/TestFiles.h"
#include "FieldDevice.h"
#include "field/CColliderSet.h"
#include "field/CModel.h"
#include "modeldata/ModelData.h"
#include "render/CCommonDevice.h"
#include "render/CDescriptorPool.h"
#include "render/CLoaderSlots.h"
#include "render/CMesh.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace
{
// A device object that carries a real Direct3D device, descriptor pool and loader slots, and no adapter,
// so the video memory reads as unmeasured and meshes go to upload memory.
class ModelDeviceTest : public JapaneseLocaleTest
{
protected:
    // A fatal failure in here skips the test body but still runs TearDown, which then finds an
    // empty model list.
    void SetUp() override
    {
        JapaneseLocaleTest::SetUp();
        ASSERT_TRUE(m_field.Create());
    }
    // The models go while m_field, a member of the fixture, still holds the device they were built
    // on. They are deleted in list order, so a test with instances has to reorder m_models to put
    // them before their master.
    void TearDown() override
    {
        for (CModel* model : m_models)
        {
            delete model;
        }
        JapaneseLocaleTest::TearDown();
    }
    // The fixture owns the model from here on, so a test that stops at a failed assertion still
    // frees it.
    CModel* NewModel(const wchar_t* path)
    {
        CModel* model = new CModel();
        model->m_device = &m_device;
        CopyText(model->m_path, path);
        m_models.push_back(model);
        return model;
    }
    // Takes a slot as the streaming code does, then loads the model on it.
    bool LoadOnSlot(CModel* model, int32_t& slot)
    {
        slot = m_slots.Take();
        // Not an ASSERT, because gtest's fatal assertions return without a value and so do not
        // compile in a function that returns bool.
        EXPECT_NE(slot, kNoLoaderSlot);
        // Set before the load, so a refused path can be seen to put the field back to
        // kNoLoaderSlot.
        model->m_loaderSlot = slot;
        return model->Load(slot);
    }

    // Declared ahead of the two references below, which bind to its members.
    FieldDevice m_field;
    CLoaderSlotTable& m_slots = m_field.slots;
    CCommonDevice1& m_device = m_field.device;
    std::vector<CModel*> m_models;
};

// For a buffer resource the description's width is its size in bytes.
uint64_t Width(ID3D12Resource* buffer)
{
    D3D12_RESOURCE_DESC desc;
    buffer->GetDesc(&desc); // the form MinGW's headers give the call
    return desc.Width;
}

} // namespace

TEST(CModelTest, ConstructorValues)
{
    CModel model;
    EXPECT_EQ(model.m_ready, 0);
    EXPECT_EQ(model.m_loaderSlot, -1);
    EXPECT_EQ(model.m_type, -1);
    EXPECT_EQ(model.m_instanceCapacity, 256);
    EXPECT_EQ(model.m_hasCollider, 1);
    EXPECT_EQ(model.m_fallTarget, -10000.0f);
    EXPECT_EQ(model.m_position[3], 1.0f);
    EXPECT_EQ(model.m_scale[0], 1.0f);
    EXPECT_EQ(model.m_rotation[3], 1.0f);
    EXPECT_EQ(model.Master(), nullptr);
    EXPECT_FALSE(model.IsLoaded());
    EXPECT_STREQ(model.m_name, L"");
}

// Usage is compared with a threshold of 100: exactly 100 still counts as room, 100.5 does not, and
// -1 stands for no budget. Shared memory sends a mesh to the upload heap even at 50, except a
// character's. That exception does not outweigh the other two rules: a character at 120 or at -1
// still goes to upload memory.
TEST(CModelTest, MemoryChoiceOfTheMeshBuild)
{
    const struct
    {
        const char* name;
        float usage;
        bool uma;
        bool character;
        bool upload;
    } cases[] = {
        {"room in video memory", 50, false, false, false},
        {"at the threshold", 100, false, false, false},
        {"over the threshold", 100.5f, false, false, true},
        {"no budget reported", -1, false, false, true},
        {"shared memory", 50, true, false, true},
        {"character on shared memory", 50, true, true, false},
        {"character over the threshold", 120, true, true, true},
        {"character without a budget", -1, false, true, true},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(BuildInUploadHeap(c.usage, 100.0f, c.uma, c.character), c.upload) << c.name;
    }
}

TEST(CModelTest, WorldAndRotationMatrices)
{
    CModel model;
    model.m_position[0] = 1;
    model.m_position[1] = 2;
    model.m_position[2] = 3;
    float world[16];
    EXPECT_EQ(model.GetWorldMatrix(world), world);
    // Row-vector layout: the translation sits in elements 12 to 14, so the position (1, 2, 3)
    // fills the last row and not the last column.
    const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_NEAR(world[i], expected[i], 1e-6f) << i;
    }
    // Angles are in degrees, and index 2 turns about z.
    model.m_rotation[2] = 90;
    float rotation[16];
    EXPECT_EQ(model.GetRotationMatrix(rotation), rotation);
    // The row vector (1, 0, 0) turns into (0, 1, 0); the rotation has no translation.
    ExpectXyz(&rotation[0], 0, 1, 0);
    ExpectXyz(&rotation[12], 0, 0, 0);
    model.GetWorldMatrix(world);
    ExpectXyz(&world[0], 0, 1, 0);
    // The turn leaves the translation alone, so the model rotates about its own origin and is
    // moved afterwards.
    ExpectXyz(&world[12], 1, 2, 3);
}

TEST_F(ModelDeviceTest, TileWithAColliderFileLoadsEverythingAndIsLoadedLast)
{
    CModel* tile = NewModel(L"fixtures/tile.mdl");
    // Set before the load, because loading hands the position to the mesh and places the collider
    // from it.
    tile->m_position[0] = 5;
    int32_t slot = 0;
    ASSERT_TRUE(LoadOnSlot(tile, slot));
    EXPECT_TRUE(tile->IsLoaded());
    EXPECT_EQ(tile->m_loaderSlot, slot);
    EXPECT_TRUE(m_slots.IsTaken(slot)); // given back by the upload walk once the tile is ready
    ASSERT_NE(tile->m_modelData, nullptr);
    EXPECT_STREQ(tile->m_modelData->id, L"Tile");
    ASSERT_NE(tile->m_mesh, nullptr);
    EXPECT_EQ(tile->m_mesh->m_uploadState, kUploadReady); // unmeasured video memory: upload memory
    EXPECT_EQ(tile->m_mesh->m_position[0], 5.0f);
    ASSERT_NE(tile->m_colliderSet, nullptr);
    EXPECT_EQ(tile->m_hasCollider, 1);
    EXPECT_STREQ(tile->m_colliderSet->m_name, L"TileCollider");
    ASSERT_EQ(tile->m_colliderSet->GeometryCount(), 1);
    // Placed with the mesh at once, since an upload-memory mesh is ready.
    ExpectXyz(tile->m_colliderSet->Geometry(0)->worldVertices[1].position, 15, 0, 1);
    // The world vertices were already brought up to date during the load: local (10, 0, 1) moved
    // by 5 along x gives the (15, 0, 1) above.
    EXPECT_EQ(tile->m_colliderSet->m_dirty, 0);
}

TEST_F(ModelDeviceTest, LoaderThreadEndsWithItsComBalanced)
{
    // A streamed model is loaded on a thread of its own, and cleared later on another thread.
    for (const wchar_t* path : {L"fixtures/tile.mdl", L"fixtures/missing.dae"})
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(path)));
        CModel* model = NewModel(path);
        const int32_t slot = m_slots.Take();
        ASSERT_NE(slot, kNoLoaderSlot);
        model->m_loaderSlot = slot;
        bool loaded = false;
        // Starts as a failure, so the S_OK expected below can only come from the CoInitialize call
        // on the loader thread.
        HRESULT left = E_FAIL;
        // CoInitialize returns S_FALSE on a thread where COM is already initialised, so a missing
        // CoUninitialize in the load would show up as S_FALSE instead of S_OK. The check has to
        // run on the loader thread itself, since COM initialisation is counted per thread.
        std::thread loader(
            [&]
            {
                loaded = model->Load(slot);
                // S_OK: nothing of the load is left initialised on this thread.
                left = CoInitialize(nullptr);
                // S_FALSE passes this test too, and rightly so: each successful CoInitialize,
                // S_FALSE included, needs its own CoUninitialize.
                if (SUCCEEDED(left))
                {
                    CoUninitialize();
                }
            });
        // The lambda writes loaded and left by reference, so they may be read only after the join.
        loader.join();
        EXPECT_TRUE(loaded);
        EXPECT_EQ(left, S_OK);
    }
}

TEST_F(ModelDeviceTest, ModelWithoutColliderFileHasNoColliderSet)
{
    CModel* rock = NewModel(L"fixtures/rock.mdl");
    int32_t slot = 0;
    ASSERT_TRUE(LoadOnSlot(rock, slot));
    EXPECT_EQ(rock->m_colliderSet, nullptr);
    // The constructor starts this at 1; the load clears it when it finds no collider for the
    // model.
    EXPECT_EQ(rock->m_hasCollider, 0);
    EXPECT_NE(rock->m_mesh, nullptr);
}

// A missing file is not a failed load: the path has a supported extension, so the model ends up
// loaded with a mesh of zero draw groups. Code that uses a loaded model must cope with that empty
// mesh.
TEST_F(ModelDeviceTest, MissingModelFileStillGivesAnEmptyMeshAndLoads)
{
    CModel* missing = NewModel(L"fixtures/missing.mdl");
    int32_t slot = 0;
    ASSERT_TRUE(LoadOnSlot(missing, slot));
    EXPECT_TRUE(missing->IsLoaded());
    ASSERT_NE(missing->m_mesh, nullptr);
    EXPECT_EQ(missing->m_mesh->DrawGroupCount(), 0);
    EXPECT_EQ(missing->m_hasCollider, 0);
}

// These paths are refused by their text, before mesh or model data exist. The extension match is
// case-sensitive, so tile.MDL fails where tile.mdl loads, and .mdl with nothing in front of the
// dot is no model path either.
TEST_F(ModelDeviceTest, PathsThatAreNotLoadedGiveTheirSlotBack)
{
    const wchar_t* paths[] = {L"a.b", L".mdl", L"", L"fixtures/tile.MDL", L"fixtures/tile.obj"};
    for (const wchar_t* path : paths)
    {
        SCOPED_TRACE(testing::PrintToString(std::wstring(path)));
        CModel* model = NewModel(path);
        int32_t slot = 0;
        EXPECT_FALSE(LoadOnSlot(model, slot));
        EXPECT_FALSE(model->IsLoaded());
        EXPECT_EQ(model->m_mesh, nullptr);
        EXPECT_EQ(model->m_modelData, nullptr);
        // Both sides must let go: the model forgets its slot number here, and the table marks the
        // slot free below.
        EXPECT_EQ(model->m_loaderSlot, kNoLoaderSlot);
        // Otherwise each failed turn of the streaming would lose a slot for good.
        EXPECT_FALSE(m_slots.IsTaken(slot));
    }
}

TEST_F(ModelDeviceTest, InstanceGetsItsOwnColliderCopyAtItsOwnPlacement)
{
    CModel* master = NewModel(L"fixtures/tile.mdl");
    int32_t slot = 0;
    ASSERT_TRUE(LoadOnSlot(master, slot));
    CModel* instance = NewModel(L"");
    instance->m_instanced = 1;
    instance->m_position[0] = 100;
    instance->m_position[1] = 50;
    // The instance takes its placement from its own position, which is therefore set first. The
    // master's local vertex (10, 0, 1) moved by (100, 50, 0) gives the (110, 50, 1) expected
    // below.
    EXPECT_TRUE(instance->InitAsInstance(&m_device, master, L"tree1", L"tree_m"));
    EXPECT_EQ(instance->Master(), master);
    EXPECT_EQ(master->m_referenceCount, 1);
    EXPECT_STREQ(instance->m_name, L"tree1");
    EXPECT_STREQ(instance->m_masterName, L"tree_m");
    ASSERT_NE(instance->m_colliderSet, nullptr);
    ASSERT_NE(instance->m_colliderSet, master->m_colliderSet);
    CColliderGeometry* copy = instance->m_colliderSet->Geometry(0);
    EXPECT_EQ(copy->shared, 1);
    // The same pointer, not equal contents: the local vertices are the master's, while the world
    // vertices belong to the copy.
    EXPECT_EQ(copy->localVertices, master->m_colliderSet->Geometry(0)->localVertices);
    ExpectXyz(copy->worldVertices[1].position, 110, 50, 1);
    // The master's mesh, which the frame thread draws, and its collider data stay where they were.
    EXPECT_EQ(master->m_mesh->m_position[0], 0.0f);
    ExpectXyz(master->m_colliderSet->Geometry(0)->worldVertices[1].position, 10, 0, 1);

    CModel* second = NewModel(L"");
    second->m_instanced = 1;
    second->InitAsInstance(&m_device, master, L"tree2", L"tree_m");
    EXPECT_EQ(master->m_referenceCount, 2);

    // Instances are destroyed before their master, as the grid-file release does.
    m_models = {instance, second, master};
}

// A master without a collider set is no error: the instance still initialises and still counts as
// a reference.
TEST_F(ModelDeviceTest, InstanceOfAMasterWithoutColliderHasNone)
{
    CModel* master = NewModel(L"fixtures/rock.mdl");
    int32_t slot = 0;
    ASSERT_TRUE(LoadOnSlot(master, slot));
    CModel* instance = NewModel(L"");
    EXPECT_TRUE(instance->InitAsInstance(&m_device, master, L"r1", L"rock_m"));
    EXPECT_EQ(instance->m_colliderSet, nullptr);
    EXPECT_EQ(master->m_referenceCount, 1);
    // Same order as for any instance: it must be deleted before the master it points to.
    m_models = {instance, master};
}

// Capacity rises by 256 until it exceeds twice the references: 127 gives 254 and stays at 256, 128
// gives exactly 256 and moves on to 512, and 300 gives 600 and needs 768. It does not shrink, so
// 10 references keep 768. The cases share one master and depend on their order.
TEST_F(ModelDeviceTest, InstanceBuffersGrowInStepsOf256ToTwiceTheInstances)
{
    CModel* master = NewModel(L"fixtures/rock.mdl");
    int32_t slot = 0;
    ASSERT_TRUE(LoadOnSlot(master, slot));
    const struct
    {
        int32_t references;
        int32_t capacity;
    } cases[] = {{0, 256}, {127, 256}, {128, 512}, {300, 768}, {10, 768}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.references);
        master->m_referenceCount = c.references;
        ASSERT_TRUE(master->EnsureInstanceBuffers());
        EXPECT_EQ(master->m_instanceCapacity, c.capacity);
        ASSERT_NE(master->m_mainInstanceBuffer, nullptr);
        ASSERT_NE(master->m_mainInstances, nullptr);
        ASSERT_NE(master->m_shadowInstances, nullptr);
        EXPECT_EQ(Width(master->m_mainInstanceBuffer), uint64_t(c.capacity) * 160);
        // Three records of 160 bytes for each instance, against one in the main buffer: at
        // capacity 256 that is 122880 bytes against 40960. The stride is 160 in both views.
        EXPECT_EQ(Width(master->m_shadowInstanceBuffer), uint64_t(c.capacity) * 480);
        EXPECT_EQ(master->m_mainInstanceView.SizeInBytes, uint32_t(c.capacity) * 160);
        EXPECT_EQ(master->m_mainInstanceView.StrideInBytes, 160u);
        EXPECT_EQ(master->m_shadowInstanceView.SizeInBytes, uint32_t(c.capacity) * 480);
        EXPECT_EQ(master->m_shadowInstanceView.StrideInBytes, 160u);
        // A view holds a plain address, so it has to be rewritten whenever growth replaces the
        // buffer.
        EXPECT_EQ(master->m_mainInstanceView.BufferLocation,
                  master->m_mainInstanceBuffer->GetGPUVirtualAddress());
    }
    // The counts above were forced by hand; no instance refers to this master.
    master->m_referenceCount = 0;

    CModel* instance = NewModel(L"");
    instance->m_instanced = 1;
    // A model flagged as an instance gets no buffers of its own, and neither does one without a
    // mesh.
    EXPECT_FALSE(instance->EnsureInstanceBuffers());
    EXPECT_EQ(instance->m_mainInstanceBuffer, nullptr);
    CModel* meshless = NewModel(L"");
    EXPECT_FALSE(meshless->EnsureInstanceBuffers());
}
