// The player movement frame by frame on a CPU-only character: turn rates, turning around, walking and
// its animations, falling and stepping, sliding along and pushing off walls, and the camera follow.

#include "../collision/CollisionFixtures.h"
#include "../modeldata/TestFiles.h"
#include "field/CGridFile.h"
#include "field/CMainField.h"
#include "field/CModel.h"
#include "field/CModelManager.h"
#include "field/PlayerMovement.h"
#include "modeldata/Array.h"
#include "modeldata/LinkedList.h"
#include "render/CCamera.h"
#include "render/CMesh.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr uint32_t kLeftKey = 0x25;
constexpr uint32_t kUpKey = 0x26;
constexpr uint32_t kRightKey = 0x27;
constexpr uint32_t kDownKey = 0x28;

// A scene with the character SKELTON (a capsule of radius 0.5 from 0.5 to 1.5 over its feet, on a mesh
// with the animations WALK and STAND) in its character list, and one grid file for walls.
class PlayerMovementTest : public JapaneseLocaleTest
{
protected:
    void SetUp() override
    {
        JapaneseLocaleTest::SetUp();
        m_scene.m_modelLists = m_lists;
        m_character = MakeReadyCharacter();
        m_lists->m_characters->Add(m_character);
        m_lists->m_gridFiles->Add(&m_walls);
    }
    void TearDown() override
    {
        m_lists->m_characters->RemoveAt(1);
        m_lists->m_gridFiles->RemoveAt(1);
        m_walls.Release(nullptr);
        delete m_character;
        m_scene.m_modelLists = nullptr;
        JapaneseLocaleTest::TearDown();
    }
    void Frame() { m_scene.MovePlayer(m_character); }
    void Press(uint32_t key) { m_scene.OnKeyDown(key, 1, 0); }
    void Release(uint32_t key) { m_scene.OnKeyUp(key, 1, 0); }
    float* Position() { return m_character->m_mesh->m_position; }
    void PlaceAt(float x, float y, float z)
    {
        Position()[0] = x;
        Position()[1] = y;
        Position()[2] = z;
        m_character->m_mesh->Update();
        m_character->m_colliderSet->Update();
    }
    // A vertical wall in the plane x = 2 facing -x.
    void AddWall()
    {
        m_walls.AddToGroup(
            MakeReadyModel(L"Wall", MeshColliderText({2, -50, -50, 2, 50, -50, 2, 0, 50}, {-1, 0, 0})), 0);
    }

    CModelManager* m_lists = new CModelManager(nullptr);
    CMainField m_scene;
    CModel* m_character = nullptr;
    CGridFile m_walls{nullptr};
};
} // namespace

TEST(PlayerArithmeticTest, AnglesWrapOnce)
{
    const struct
    {
        float in, out;
    } cases[] = {{362, 2}, {-2, 358}, {360, 360}, {0, 0}, {725, 365}, {-400, -40}};
    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ(WrapDegrees(c.in), c.out) << c.in;
    }
}

TEST(PlayerArithmeticTest, FallsAccelerateAndLandOnTheTarget)
{
    float target = 0.0f;
    float speed = 0.0f;
    float z = 10.0f;
    const float heights[] = {9.2f, 7.6f, 5.2f, 2.0f, 0.0f};
    for (float expected : heights)
    {
        z = FallStep(z, target, speed, kNoHeight);
        EXPECT_NEAR(z, expected, 1e-5f);
    }
    EXPECT_EQ(speed, 0.0f);
    EXPECT_EQ(target, kNoHeight);

    const struct
    {
        const char* name;
        float z, target, ground, next, targetAfter;
    } cases[] = {
        {"a target above lifts at once", 1, 4, kNoHeight, 4, kNoHeight},
        {"a ground above lifts without a target", 1, kNoHeight, 3, 3, kNoHeight},
        {"no target keeps the height", 5, kNoHeight, kNoHeight, 5, kNoHeight},
        {"a target at the height keeps it", 5, 5, kNoHeight, 5, 5},
        {"never below the ground", 5, 0, 4.5f, 4.5f, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        float t = c.target;
        float s = 0.0f;
        EXPECT_FLOAT_EQ(FallStep(c.z, t, s, c.ground), c.next);
        EXPECT_FLOAT_EQ(t, c.targetAfter);
    }
}

TEST(PlayerArithmeticTest, CameraBehindTheCharacter)
{
    const float position[4] = {10, 20, 3, 1};
    const struct
    {
        float speed;
        bool close;
        float behind, above;
    } cases[] = {{0, false, 35, 28}, {0.5f, false, 35, 28}, {0.75f, false, 25, 18},
                 {1, false, 15, 8},  {0, true, 15, 8},      {0.75f, true, 15, 8}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.speed << (c.close ? " close" : " main"));
        Float3 target;
        Float3 eye;
        CameraFollowPoints(position, 90, c.speed, c.close, target, eye);
        EXPECT_FLOAT_EQ(target.x, 10);
        EXPECT_FLOAT_EQ(target.y, 20);
        EXPECT_FLOAT_EQ(target.z, 8);
        // Facing +y: the eye stands behind along -y.
        EXPECT_NEAR(eye.x, 10, 1e-4f);
        EXPECT_NEAR(eye.y, 20 - c.behind, 1e-4f);
        EXPECT_NEAR(eye.z, 3 + c.above, 1e-4f);
    }
}

TEST_F(PlayerMovementTest, HeldLeftTurnsFasterUpToThreeDegreesAndStartsOverAfterRelease)
{
    Press(kLeftKey);
    float previous = 0.0f;
    for (int frame = 1; frame <= 20; ++frame)
    {
        Frame();
        const float step = m_character->m_heading - previous;
        previous = m_character->m_heading;
        EXPECT_NEAR(step, frame < 15 ? 0.1f + 0.2f * frame : 3.0f, 1e-4f) << frame;
        EXPECT_EQ(m_character->m_keyHeld, 1);
    }
    Release(kLeftKey);
    EXPECT_EQ(m_character->m_keyHeld, 0);
    Frame();
    Press(kLeftKey);
    Frame();
    EXPECT_NEAR(m_character->m_heading - previous, 0.3f, 1e-4f);
}

TEST_F(PlayerMovementTest, LeftAndRightTogetherCancelButStayHeld)
{
    m_character->m_heading = 100;
    Press(kLeftKey);
    Press(kRightKey);
    for (int frame = 0; frame < 5; ++frame)
    {
        Frame();
        EXPECT_NEAR(m_character->m_heading, 100, 1e-4f);
        EXPECT_EQ(m_character->m_keyHeld, 1);
    }
}

TEST_F(PlayerMovementTest, TurnsWrapPastNorth)
{
    m_scene.m_playerMotion.leftTurnRate = 2.8f; // the next frame turns by 3
    m_character->m_heading = 359;
    Press(kLeftKey);
    Frame();
    EXPECT_NEAR(m_character->m_heading, 2, 1e-4f);
    Release(kLeftKey);

    m_scene.m_playerMotion.rightTurnRate = 2.8f;
    m_character->m_heading = 1;
    Press(kRightKey);
    Frame();
    EXPECT_NEAR(m_character->m_heading, 358, 1e-4f);
}

TEST_F(PlayerMovementTest, TurningAroundStepsFiveDegreesAndSnapsWithinTwenty)
{
    const struct
    {
        float heading, target;
        int frames;
        float before;
    } cases[] = {{90, 270, 33, 255}, {200, 20, 33, 35}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.heading);
        m_character->m_heading = c.heading;
        Press(kDownKey);
        Release(kDownKey);
        m_scene.m_arrowKeys[3] = 1; // the press is seen by the first frame only
        for (int frame = 1; frame <= c.frames; ++frame)
        {
            Frame();
            m_scene.m_arrowKeys[3] = 0;
            if (frame == c.frames - 1)
            {
                EXPECT_NEAR(m_character->m_heading, c.before + (c.heading < c.target ? -5 : 5), 1e-3f);
            }
        }
        EXPECT_FLOAT_EQ(m_character->m_heading, c.target);
        EXPECT_EQ(m_character->m_turningAround, 0);
    }
}

TEST_F(PlayerMovementTest, KeysDuringATurnAroundAreIgnoredButReleasesAreNot)
{
    m_character->m_turningAround = 1;
    Press(kUpKey);
    EXPECT_EQ(m_scene.m_arrowKeys[1], 0);
    m_scene.m_arrowKeys[0] = 1;
    Release(kLeftKey);
    EXPECT_EQ(m_scene.m_arrowKeys[0], 0);
    m_character->m_turningAround = 0;

    Press(kUpKey);
    EXPECT_EQ(m_character->m_keyHeld, 1);
    Press('A'); // another key clears the held flag until the next frame's movement
    EXPECT_EQ(m_character->m_keyHeld, 0);
    EXPECT_EQ(m_scene.m_arrowKeys[1], 1);
    Frame();
    EXPECT_EQ(m_character->m_keyHeld, 1);
}

TEST_F(PlayerMovementTest, WalkingSpeedsUpAlongTheHeadingAndPlaysWalkThenStand)
{
    m_character->m_heading = 90;
    Press(kUpKey);
    Frame();
    EXPECT_NEAR(Position()[0], 0, 1e-5f);
    EXPECT_NEAR(Position()[1], 0.01f, 1e-5f);
    EXPECT_EQ(m_character->m_walking, 1);
    EXPECT_EQ(m_character->m_mesh->m_currentAnimation, 0);
    EXPECT_FLOAT_EQ(m_character->m_mesh->m_animationSpeed, 10.0f);
    EXPECT_FLOAT_EQ(m_character->m_mesh->m_rotation[2], 180.0f);
    // The heading's opposite is where a turn-around would end.
    EXPECT_FLOAT_EQ(m_character->m_targetHeading, 270.0f);
    for (int frame = 2; frame <= 100; ++frame)
    {
        Frame();
    }
    EXPECT_NEAR(m_character->m_speed, 1.0f, 1e-4f);
    // Nothing under the character: it keeps its height; no wall: each position was free.
    EXPECT_EQ(Position()[2], 0.0f);
    EXPECT_FLOAT_EQ(m_scene.m_lastUnblockedPosition.y, Position()[1]);

    Release(kUpKey);
    Frame();
    EXPECT_EQ(m_character->m_keyHeld, 0);
    m_scene.IdlePlayer(m_character);
    EXPECT_EQ(m_character->m_walking, 0);
    EXPECT_EQ(m_character->m_mesh->m_currentAnimation, 1);
    EXPECT_FLOAT_EQ(m_character->m_mesh->m_animationSpeed, 3.0f);
    EXPECT_NEAR(m_character->m_speed, 0.99f, 1e-4f);
    for (int frame = 0; frame < 200; ++frame)
    {
        m_scene.IdlePlayer(m_character);
    }
    EXPECT_EQ(m_character->m_speed, 0.0f);
}

TEST_F(PlayerMovementTest, ACharacterNotYetReadyWalksWithoutChangingItsAnimation)
{
    m_character->m_ready = 0;
    m_character->m_mesh->m_currentAnimation = 1;
    Press(kUpKey);
    Frame();
    EXPECT_EQ(m_character->m_walking, 1);
    EXPECT_EQ(m_character->m_mesh->m_currentAnimation, 1);
}

TEST_F(PlayerMovementTest, WalkingOverGroundFallsToItAndStepsOntoFloors)
{
    CModel* tile = MakeReadyModel(L"Field1-1",
                                  MeshColliderText({-50, -50, 0.5f, 50, -50, 0.5f, 0, 50, 0.5f}, {0, 0, 1}));
    m_lists->m_fieldTiles->Add(tile);
    PlaceAt(0, 0, 10);
    Press(kUpKey);
    Frame(); // the fall target becomes the ground and the first fall step follows
    EXPECT_NEAR(Position()[2], 9.2f, 1e-4f);
    for (int frame = 0; frame < 10; ++frame)
    {
        Frame();
    }
    EXPECT_FLOAT_EQ(Position()[2], 0.5f);

    // A platform 1.5 above the feet is stepped onto (with a tenth of clearance).
    m_walls.AddToGroup(
        MakeReadyModel(L"Platform", MeshColliderText({-50, -50, 2, 50, -50, 2, 0, 50, 2}, {0, 0, 1})), 0);
    Frame();
    EXPECT_FLOAT_EQ(Position()[2], 2.1f);
    m_lists->m_fieldTiles->RemoveAt(1);
    delete tile;
}

TEST_F(PlayerMovementTest, AWallHitAtAnAngleIsSlidAlong)
{
    AddWall();
    m_character->m_heading = 45;
    m_scene.m_lastUnblockedPosition = {1.45f, 0, 0, 1};
    PlaceAt(1.55f, 0, 0);
    Press(kUpKey);
    Frame();
    // Back to the free place, then along the wall (+y) by the speed.
    EXPECT_NEAR(Position()[0], 1.45f, 1e-5f);
    EXPECT_NEAR(Position()[1], 0.01f, 1e-5f);
    EXPECT_NEAR(m_scene.m_lastUnblockedPosition.y, 0.01f, 1e-5f);
    EXPECT_EQ(m_character->m_wall, 0);
}

TEST_F(PlayerMovementTest, AWallHitHeadOnPushesBackOrReturnsToTheLastFreePlace)
{
    AddWall();
    m_scene.m_lastUnblockedPosition = {1.55f, 0, 0, 1};
    PlaceAt(1.55f, 0, 0);
    Press(kUpKey);
    Frame();
    // No slide straight into a wall: pushed 1.5 off it, the last free place unchanged.
    EXPECT_NEAR(Position()[0], 0.05f, 1e-5f);
    EXPECT_NEAR(m_scene.m_lastUnblockedPosition.x, 1.55f, 1e-5f);
    EXPECT_EQ(m_character->m_wall, 0);

    // A second wall behind: the push cannot get free either, so back to the last free place.
    m_walls.AddToGroup(
        MakeReadyModel(L"Back", MeshColliderText({0.3f, -50, -50, 0.3f, 0, 50, 0.3f, 50, -50}, {1, 0, 0})),
        0);
    PlaceAt(1.55f, 0, 0);
    Frame();
    EXPECT_NEAR(Position()[0], 1.55f, 1e-5f);
    EXPECT_NEAR(m_scene.m_lastUnblockedPosition.x, 1.55f, 1e-5f);
    EXPECT_EQ(m_character->m_wall, 0);
}

TEST_F(PlayerMovementTest, CameraFollowsTheCharacter)
{
    CCamera camera;
    m_scene.m_camera = &camera;
    PlaceAt(4, 5, 6);
    m_character->m_heading = 0;
    EXPECT_TRUE(m_scene.FollowCamera());
    EXPECT_FLOAT_EQ(camera.m_target.z, 11);
    EXPECT_NEAR(camera.m_eye.x, 4 - 35, 1e-4f);
    EXPECT_NEAR(camera.m_eye.z, 6 + 28, 1e-4f);
    m_scene.m_camera = nullptr;
}

TEST(PlayerWithoutCharacterTest, HandlersDoNothing)
{
    CModelManager* lists = new CModelManager(nullptr);
    CMainField scene;
    scene.m_modelLists = lists;
    scene.OnKeyDown(kUpKey, 1, 0);
    EXPECT_EQ(scene.m_arrowKeys[1], 0);
    scene.OnKeyUp(kUpKey, 1, 0);
    EXPECT_TRUE(scene.MovePlayer(nullptr));
    EXPECT_TRUE(scene.IdlePlayer(nullptr));
    EXPECT_TRUE(scene.FollowCamera());
    scene.m_modelLists = nullptr;
}
