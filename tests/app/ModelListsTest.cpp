// The frame's walks over the scene's model lists: which models get their animation clock advanced and
// their mesh updated.
#include "field/CGridFile.h"
#include "field/CModel.h"
#include "field/CModelManager.h"
#include "modeldata/LinkedList.h"
#include "render/CMesh.h"

#include <gtest/gtest.h>

namespace
{
// Models with CPU-only meshes (no device): the walks touch only their clocks and placement.
class ModelLists : public ::testing::Test
{
protected:
    CModel* Model(bool ready, bool withMesh = true)
    {
        CModel* model = new CModel();
        if (withMesh)
        {
            model->m_mesh = new CMesh(nullptr, nullptr, -1);
            model->m_mesh->m_position[0] = 5.0f;
            model->m_mesh->m_position[1] = 6.0f;
            model->m_mesh->m_position[2] = 7.0f;
        }
        model->m_ready = ready ? 1 : 0;
        return model;
    }
    static bool Placed(const CModel* model)
    {
        // The world matrix's translation row once the mesh has been updated.
        const float* m = model->m_mesh->m_worldMatrix;
        return m[12] == 5.0f && m[13] == 6.0f && m[14] == 7.0f;
    }

    CModelManager m_lists{nullptr};
};
} // namespace

TEST_F(ModelLists, WalksSkipModelsThatAreNotReadyInstancesAndMasters)
{
    CModel* character = Model(true);
    CModel* loading = Model(false);
    CModel* tile = Model(true);
    CModel* farTerrain = Model(true);
    CModel* spare = Model(true);
    CModel* master = Model(true);
    m_lists.m_characters->Add(character);
    m_lists.m_characters->Add(loading);
    m_lists.m_fieldTiles->Add(tile);
    m_lists.m_farTerrain->Add(farTerrain);
    m_lists.m_spare->Add(spare);
    m_lists.m_masters->Add(master);

    CGridFile* file = new CGridFile(nullptr);
    CModel* plain = Model(true);
    CModel* plainLoading = Model(false);
    CModel* instance = Model(true, false); // an instance has no mesh of its own
    instance->m_instanced = 1;
    ASSERT_TRUE(file->AddToGroup(plain, 2));
    ASSERT_TRUE(file->AddToGroup(plainLoading, 0));
    ASSERT_TRUE(file->AddToGroup(instance, 0));
    m_lists.m_gridFiles->Add(file);

    EXPECT_TRUE(m_lists.AdvanceClocks(1));
    EXPECT_TRUE(m_lists.AdvanceClocks(1));
    struct Clock
    {
        CModel* model;
        int64_t clock;
    };
    for (Clock c : {Clock{character, 2}, Clock{loading, 0}, Clock{tile, 2}, Clock{farTerrain, 2},
                    Clock{spare, 2}, Clock{master, 0}, Clock{plain, 2}, Clock{plainLoading, 0}})
    {
        EXPECT_EQ(c.model->m_mesh->m_animationClock, c.clock);
    }

    EXPECT_TRUE(m_lists.UpdateModels());
    struct Update
    {
        CModel* model;
        bool placed;
    };
    // The spare list and the masters are not updated by the walk.
    for (Update u :
         {Update{character, true}, Update{loading, false}, Update{tile, true}, Update{farTerrain, true},
          Update{spare, false}, Update{master, false}, Update{plain, true}, Update{plainLoading, false}})
    {
        EXPECT_EQ(Placed(u.model), u.placed);
    }
}

TEST_F(ModelLists, EmptyListsWalkWithoutWork)
{
    EXPECT_TRUE(m_lists.AdvanceClocks(1));
    EXPECT_TRUE(m_lists.UpdateModels());
    EXPECT_EQ(m_lists.FindModel(L"SKELTON"), nullptr);
}
