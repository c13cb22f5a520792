// The scene's frame update as the frame thread runs it, on CPU-only models: the unload passes on every
// 101st frame, the player's move over the ground, the player position shared with the streaming, the
// animation clocks and model updates, the idle step once the key is let go, and the camera follow.

#include "../collision/CollisionFixtures.h"
#include "../modeldata/TestFiles.h"
#include "field/CGridFile.h"
#include "field/CMainField.h"
#include "field/CModel.h"
#include "field/CModelManager.h"
#include "field/StreamingMath.h"
#include "modeldata/LinkedList.h"
#include "render/CCamera.h"
#include "render/CMesh.h"

#include <gtest/gtest.h>

namespace
{
constexpr uint32_t kUpKey = 0x26;

class FrameUpdateTest : public JapaneseLocaleTest
{
protected:
    void SetUp() override
    {
        JapaneseLocaleTest::SetUp();
        m_scene.m_modelLists = m_lists;
        m_scene.m_camera = &m_camera;
    }
    void TearDown() override
    {
        while (CGridFile* file = static_cast<CGridFile*>(m_lists->m_gridFiles->RemoveAt(1)))
        {
            file->Release(m_lists);
            delete file;
        }
        for (CLinkedList* list : {m_lists->m_characters, m_lists->m_fieldTiles})
        {
            while (CModel* model = static_cast<CModel*>(list->RemoveAt(1)))
            {
                delete model;
            }
        }
        m_scene.m_modelLists = nullptr;
        m_scene.m_camera = nullptr;
        JapaneseLocaleTest::TearDown();
    }
    // A ready tile of the grid whose ground is a flat square at height 1 around the start (its diagonal
    // passes beside the start: a point on an edge finds no ground).
    CModel* AddTile(int32_t row, int32_t column)
    {
        wchar_t name[kTextLength];
        TileName(row, column, name);
        CModel* tile = MakeReadyModel(
            name, MeshColliderText({-50, -40, 1, 50, -40, 1, 50, 60, 1, -50, -40, 1, 50, 60, 1, -50, 60, 1},
                                   {0, 0, 1, 0, 0, 1}));
        m_lists->m_fieldTiles->Add(tile);
        return tile;
    }
    CGridFile* AddGridFile(int32_t cellX, int32_t cellY)
    {
        CGridFile* file = new CGridFile(nullptr);
        GridFilePath(cellX, cellY, file->m_path);
        file->m_complete = 1;
        m_lists->m_gridFiles->Add(file);
        return file;
    }
    bool HasTile(int32_t row, int32_t column)
    {
        wchar_t name[kTextLength];
        TileName(row, column, name);
        return m_lists->FindModel(name) != nullptr;
    }
    bool HasGridFile(CGridFile* file)
    {
        for (int32_t i = 1; i <= m_lists->m_gridFiles->GetCount(); ++i)
        {
            if (m_lists->m_gridFiles->GetAt(i)->data == file)
            {
                return true;
            }
        }
        return false;
    }
    // The character at (0, 0, 5), facing along +x.
    CModel* AddCharacter()
    {
        CModel* character = MakeReadyCharacter(0, 0, 5);
        m_lists->m_characters->Add(character);
        return character;
    }
    void ExpectCameraBehind(const float* p, float distance, float height)
    {
        EXPECT_FLOAT_EQ(m_camera.m_target.x, p[0]);
        EXPECT_FLOAT_EQ(m_camera.m_target.y, p[1]);
        EXPECT_FLOAT_EQ(m_camera.m_target.z, p[2] + 5);
        EXPECT_NEAR(m_camera.m_eye.x, p[0] - distance, 1e-3f);
        EXPECT_NEAR(m_camera.m_eye.y, p[1], 1e-3f);
        EXPECT_NEAR(m_camera.m_eye.z, p[2] + height, 1e-3f);
    }

    CModelManager* m_lists = new CModelManager(nullptr);
    CMainField m_scene;
    CCamera m_camera;
};
} // namespace

TEST_F(FrameUpdateTest, OneFrameAfterAnotherInTheOrderOfTheSteps)
{
    // The unload counter belongs to the frame thread and counts every update of the process; a far tile
    // shows where it stands: the update that removes it starts the count again.
    m_scene.m_playerPosition = {0, 0, 0, 1};
    AddTile(1, 1);
    int frames = 0;
    while (HasTile(1, 1) && frames < 101)
    {
        ASSERT_TRUE(m_scene.Update());
        ++frames;
    }
    ASSERT_FALSE(HasTile(1, 1)) << "no unload pass within 101 frames";
    // Without a character the streaming is told the origin.
    const Float4 none = m_scene.m_playerPosition;
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.w, 0.0f);

    // Kept: the tile under the start and a tile and a grid file only the keep windows hold. Gone on the
    // 101st frame: a tile and a grid file far away.
    CModel* ground = AddTile(14, 13);
    AddTile(9, 10);
    AddTile(26, 26);
    CGridFile* kept = AddGridFile(14, 0);
    CGridFile* distant = AddGridFile(40, 40);
    ground->m_mesh->m_position[0] = 7; // moved since its last update: the model updates place it again
    const int64_t groundClock = ground->m_mesh->m_animationClock;
    CModel* character = AddCharacter();
    CMesh* mesh = character->m_mesh;
    const float* p = mesh->m_position;

    m_scene.OnKeyDown(kUpKey, 1, 0);
    ASSERT_TRUE(m_scene.Update());
    // The first walking step along +x, falling towards the ground at height 1.
    EXPECT_NEAR(p[0], 0.01f, 1e-6f);
    EXPECT_EQ(p[1], 0.0f);
    EXPECT_NEAR(p[2], 5 - 0.8f, 1e-5f);
    EXPECT_EQ(character->m_walking, 1);
    EXPECT_EQ(mesh->m_currentAnimation, 0);
    EXPECT_FLOAT_EQ(mesh->m_animationSpeed, 10.0f);
    // The streaming reads where the character stands after this frame's move.
    Float4 shared = m_scene.m_playerPosition;
    EXPECT_EQ(shared.x, p[0]);
    EXPECT_EQ(shared.z, p[2]);
    EXPECT_EQ(shared.w, p[3]);
    // Clocks advance by the frame step before the models are updated; the character's mesh and collider
    // stand where it moved to.
    EXPECT_EQ(ground->m_mesh->m_animationClock, groundClock + 1);
    EXPECT_EQ(mesh->m_animationClock, 1);
    EXPECT_EQ(ground->m_mesh->m_worldMatrix[12], 7.0f);
    EXPECT_FLOAT_EQ(mesh->m_worldMatrix[12], p[0]);
    EXPECT_FLOAT_EQ(mesh->m_worldMatrix[14], p[2]);
    // Below half speed the camera stands 35 behind and 28 above.
    ExpectCameraBehind(p, 35, 28);

    for (int frame = 2; frame <= 100; ++frame)
    {
        ASSERT_TRUE(m_scene.Update());
    }
    EXPECT_TRUE(HasTile(26, 26)) << "unloaded before the 101st frame";
    EXPECT_TRUE(HasGridFile(distant)) << "released before the 101st frame";
    // On the ground by now, at full speed, with the camera closed in to 15 behind and 8 above.
    EXPECT_NEAR(p[2], 1.0f, 1e-5f);
    EXPECT_NEAR(character->m_speed, 1.0f, 1e-4f);
    ExpectCameraBehind(p, 15, 8);

    ASSERT_TRUE(m_scene.Update());
    EXPECT_FALSE(HasTile(26, 26));
    EXPECT_FALSE(HasGridFile(distant));
    EXPECT_TRUE(HasTile(14, 13));
    EXPECT_TRUE(HasTile(9, 10));
    EXPECT_TRUE(HasGridFile(kept));
    EXPECT_EQ(m_lists->FindModel(L"SKELTON"), character);

    // Let go: this frame still walks, then the idle step plays STAND and slows down, and the camera
    // steps back by 0.4 for the speed lost.
    m_scene.OnKeyUp(kUpKey, 1, 0);
    const float x = p[0];
    ASSERT_TRUE(m_scene.Update());
    EXPECT_GT(p[0], x);
    EXPECT_EQ(character->m_walking, 0);
    EXPECT_EQ(mesh->m_currentAnimation, 1);
    EXPECT_FLOAT_EQ(mesh->m_animationSpeed, 3.0f);
    EXPECT_NEAR(character->m_speed, 0.99f, 1e-4f);
    ExpectCameraBehind(p, 15.4f, 8.4f);
    const float still = p[0];
    ASSERT_TRUE(m_scene.Update());
    EXPECT_EQ(p[0], still);
    EXPECT_NEAR(character->m_speed, 0.98f, 1e-4f);
}
