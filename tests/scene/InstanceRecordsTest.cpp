// The refill of the masters' instance records on a real device: records of the ready instances of
// complete grid files only, one main and three shadow records each, up to the master's capacity.

#include "SceneListsFixture.h"
#include "field/CGridFile.h"
#include "field/CMainField.h"
#include "field/CModel.h"
#include "field/CModelManager.h"
#include "modeldata/LinkedList.h"
#include "render/CMesh.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
class InstanceRecordsTest : public SceneListsFixture
{
protected:
    void SetUp() override
    {
        SceneListsFixture::SetUp();
        m_master = new CModel();
        m_master->m_device = &m_field.device;
        m_master->m_mesh = new CMesh(nullptr, nullptr, -1);
        m_master->m_mesh->m_uploadState = kUploadReady;
        m_master->m_ready.store(1);
        m_lists->m_masters->Add(m_master);
    }
    // A ready instance of the master at (x, y, 5), turned about z by x degrees.
    CModel* AddInstance(CGridFile* file, float x, float y, bool ready = true)
    {
        CModel* instance = new CModel();
        instance->m_instanced = 1;
        instance->m_position[0] = x;
        instance->m_position[1] = y;
        instance->m_position[2] = 5.0f;
        instance->m_rotation[2] = x;
        instance->m_ready.store(ready ? 1 : 0);
        m_master->m_referenceCount += 1;
        instance->m_master.store(m_master);
        file->AddToGroup(instance, 1);
        return instance;
    }
    // Runs frames until the refill happens (the counter is shared by every scene of the process).
    void Refill()
    {
        int frames = 0;
        while (!m_scene.FillInstanceBuffers() && ++frames < 100)
        {
        }
        ASSERT_LT(frames, 100);
    }
    const InstanceRecord& Main(int i) const
    {
        return static_cast<const InstanceRecord*>(m_master->m_mainInstances)[i];
    }
    const InstanceRecord& Shadow(int i) const
    {
        return static_cast<const InstanceRecord*>(m_master->m_shadowInstances)[i];
    }

    CModel* m_master = nullptr;
};
} // namespace

TEST_F(InstanceRecordsTest, ReadyInstancesOfCompleteGridFilesGetOneMainAndThreeShadowRecords)
{
    CGridFile* complete = AddGridFile(true);
    CModel* first = AddInstance(complete, 10, 20);
    AddInstance(complete, 30, 40, false);
    CModel* second = AddInstance(complete, 50, 60);
    CGridFile* incomplete = AddGridFile(false);
    AddInstance(incomplete, 70, 80);

    Refill();
    ASSERT_NE(m_master->m_mainInstances, nullptr);
    ASSERT_NE(m_master->m_shadowInstances, nullptr);
    EXPECT_EQ(m_master->m_mainInstanceCount, 2);
    EXPECT_EQ(m_master->m_shadowInstanceCount, 6);
    int index = 0;
    for (CModel* instance : {first, second})
    {
        float world[16];
        float rotation[16];
        instance->GetWorldMatrix(world);
        instance->GetRotationMatrix(rotation);
        const InstanceRecord& main = Main(index);
        EXPECT_EQ(main.position.x, instance->m_position[0]);
        EXPECT_EQ(main.position.y, instance->m_position[1]);
        EXPECT_EQ(main.position.w, 1.0f);
        EXPECT_EQ(main.data.x, 0.0f);
        EXPECT_EQ(std::memcmp(main.world.m, world, sizeof world), 0) << index;
        EXPECT_EQ(std::memcmp(main.normal.m, rotation, sizeof rotation), 0) << index;
        for (int slice = 0; slice < 3; ++slice)
        {
            const InstanceRecord& shadow = Shadow(index * 3 + slice);
            EXPECT_EQ(shadow.data.x, float(slice));
            EXPECT_EQ(shadow.position.x, instance->m_position[0]);
            EXPECT_EQ(std::memcmp(shadow.world.m, world, sizeof world), 0) << index << " " << slice;
        }
        ++index;
    }
}

TEST_F(InstanceRecordsTest, RecordsStayUntilTheNextRefill)
{
    CGridFile* file = AddGridFile(true);
    AddInstance(file, 1, 2);
    Refill();
    EXPECT_EQ(m_master->m_mainInstanceCount, 1);
    AddInstance(file, 3, 4);
    // The next 99 frames keep the old records; the 100th rebuilds them with the new instance.
    for (int frame = 1; frame < 100; ++frame)
    {
        EXPECT_FALSE(m_scene.FillInstanceBuffers()) << frame;
    }
    EXPECT_EQ(m_master->m_mainInstanceCount, 1);
    EXPECT_TRUE(m_scene.FillInstanceBuffers());
    EXPECT_EQ(m_master->m_mainInstanceCount, 2);
    EXPECT_EQ(Main(1).position.x, 3.0f);
}

TEST_F(InstanceRecordsTest, InstancesPastTheCapacityWaitForALaterRefill)
{
    CGridFile* file = AddGridFile(true);
    for (int i = 0; i < kInstanceCapacityStep + 5; ++i)
    {
        AddInstance(file, float(i), 0);
    }
    // The buffers are sized from the reference count: a count that has fallen behind leaves the
    // buffers too small for every instance, and the records stop at the capacity.
    m_master->m_referenceCount = 1;
    Refill();
    EXPECT_EQ(m_master->m_instanceCapacity, kInstanceCapacityStep);
    EXPECT_EQ(m_master->m_mainInstanceCount, kInstanceCapacityStep);
    EXPECT_EQ(m_master->m_shadowInstanceCount, 3 * kInstanceCapacityStep);
    EXPECT_EQ(Main(kInstanceCapacityStep - 1).position.x, float(kInstanceCapacityStep - 1));
    m_master->m_referenceCount = kInstanceCapacityStep + 5;
}

TEST_F(InstanceRecordsTest, MasterThatIsNotReadyGetsNoRecords)
{
    CGridFile* file = AddGridFile(true);
    AddInstance(file, 1, 2);
    m_master->m_ready.store(0);
    Refill();
    EXPECT_EQ(m_master->m_mainInstances, nullptr);
    EXPECT_EQ(m_master->m_mainInstanceCount, 0);
    m_master->m_ready.store(1);
}
