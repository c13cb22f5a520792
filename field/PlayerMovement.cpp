// The character SKELTON steered with the arrow keys: turning, walking with collision, turning around,
// falling and stepping, the WALK and STAND animations, and the camera behind it.

#include "field/CMainField.h"

#include "field/CColliderSet.h"
#include "field/CModel.h"
#include "field/CModelManager.h"
#include "render/CCamera.h"
#include "render/CMesh.h"

#include <cmath>
#include <cwchar>

namespace
{
const wchar_t* const kCharacterName = L"SKELTON";
constexpr float kPi = 3.14159f;
constexpr float kTurnRateStart = 0.1f;
constexpr float kTurnRateStep = 0.2f;
constexpr float kTurnRateLimit = 3.0f;
constexpr float kTurnAroundStep = 5.0f;
// Wider than the turn-around step, so a heading closing in on its target is caught before it can
// step past it.
constexpr float kTurnAroundSnap = 20.0f;
constexpr float kSpeedStep = 0.01f;
constexpr float kFallAcceleration = 0.8f;
constexpr float kStepUpLimit = 2.0f;
constexpr float kFloorClearance = 0.1f;
constexpr float kWallPush = 1.5f;
// Fall targets at or below this mean "none".
constexpr float kNoFallTarget = -9999.0f;

// The camera follow of this build: the second program is built with VELOSARI_CLOSE_CAMERA_FOLLOW.
#ifdef VELOSARI_CLOSE_CAMERA_FOLLOW
constexpr bool kCloseCameraFollow = true;
#else
constexpr bool kCloseCameraFollow = false;
#endif

// The values index m_arrowKeys, so they must stay within that array.
enum ArrowKey
{
    kLeft,
    kUp,
    kRight,
    kDown
};

// Gives -1 for every key that is not an arrow; callers must test for that before using the result
// as an index.
int ArrowIndex(uint32_t virtualKey)
{
    switch (virtualKey)
    {
    case VK_LEFT:
        return kLeft;
    case VK_UP:
        return kUp;
    case VK_RIGHT:
        return kRight;
    case VK_DOWN:
        return kDown;
    default:
        return -1;
    }
}

// Normalises (x, y); a zero vector stays zero.
void Normalise2(float& x, float& y)
{
    const float length = std::sqrt(x * x + y * y);
    if (length > 0.0f)
    {
        x /= length;
        y /= length;
    }
}

// The heading as a unit direction in the ground plane.
void HeadingDirection(float heading, float& x, float& y)
{
    // Heading 0 points along +x and 90 along +y, so a growing heading turns from x toward y.
    const float a = heading / 360.0f * 2.0f * kPi;
    x = float(std::cos(double(a)));
    y = float(std::sin(double(a)));
    Normalise2(x, y);
}

// Plays the mesh's first animation of that name when there is one.
void PlayAnimation(CModel* character, const wchar_t* name, float speed)
{
    CMesh* mesh = character->m_mesh;
    // A missing mesh ends the loop before it starts, and a name that is not found leaves the
    // current animation running.
    for (int32_t i = 0; mesh && i < mesh->AnimationCount(); ++i)
    {
        if (wcscmp(mesh->Animation(i)->name, name) == 0)
        {
            mesh->SetAnimation(i, speed);
            return;
        }
    }
}

// The step is added before the rate is used: the first held frame turns 0.3 degrees, the second
// 0.5, and the limit of 3 is reached on the fifteenth. Letting go drops the rate back to 0.1 at
// once.
void TurnRate(bool held, float& rate)
{
    rate = held ? std::fmin(rate + kTurnRateStep, kTurnRateLimit) : kTurnRateStart;
}
} // namespace

// Exactly 360 stays 360. One wrap is enough for the callers here, which change a heading by at
// most 180 degrees, as long as it starts within 0 to 360.
float WrapDegrees(float degrees)
{
    if (degrees > 360.0f)
    {
        return degrees - 360.0f;
    }
    if (degrees < 0.0f)
    {
        return degrees + 360.0f;
    }
    return degrees;
}

float FallStep(float z, float& fallTarget, float& fallSpeed, float ground)
{
    float next = z;
    if (fallTarget > kNoFallTarget && fallTarget > z)
    {
        next = fallTarget;
        fallTarget = kNoHeight;
    }
    else if (fallTarget > kNoFallTarget && fallTarget < z)
    {
        fallSpeed += kFallAcceleration;
        const float lower = z - fallSpeed;
        if (fallTarget > lower)
        {
            next = fallTarget;
            fallSpeed = 0.0f;
            fallTarget = kNoHeight;
        }
        else
        {
            next = lower;
        }
    }
    // The ground limit holds without a fall target too, so a character below the ground is lifted
    // onto it in one frame.
    return std::fmax(next, ground);
}

void CameraFollowPoints(const float* position, float heading, float speed, bool closeFollow, Float3& target,
                        Float3& eye)
{
    float dx = 0;
    float dy = 0;
    HeadingDirection(heading, dx, dy);
    target = {position[0], position[1], position[2] + 5.0f};
    float d = 0.0f;
    if (!closeFollow)
    {
        d = 20.0f;
        // Above half speed the extra distance shrinks from 20 to 0 at full speed. At 0.75 it is
        // 10, which puts the eye 25 behind and 18 above the character; up to 0.5 it is 35 behind
        // and 28 above, at full speed 15 and 8.
        if (speed > 0.5f)
        {
            d = 20.0f - (speed - 0.5f) * 20.0f * 2.0f;
            d = d > 0.0f ? d : 0.0f;
        }
    }
    eye = {position[0] - (d + 15.0f) * dx, position[1] - (d + 15.0f) * dy, position[2] + 8.0f + d};
}

void CMainField::OnKeyDown(uint32_t virtualKey, uint16_t, uint16_t)
{
    CModel* character = m_modelLists ? m_modelLists->FindModel(kCharacterName) : nullptr;
    // During a turn-around new presses are dropped, so they are not recorded in m_arrowKeys
    // either.
    if (!character || character->m_turningAround.load())
    {
        return;
    }
    character->m_keyHeld = 0;
    const int key = ArrowIndex(virtualKey);
    if (key >= 0)
    {
        m_arrowKeys[key] = 1;
        character->m_keyHeld = 1;
    }
}

void CMainField::OnKeyUp(uint32_t virtualKey, uint16_t, uint16_t)
{
    const int key = ArrowIndex(virtualKey);
    if (key >= 0)
    {
        // Recorded before the character is looked up, so a release counts even when there is no
        // character or it is turning around.
        m_arrowKeys[key] = 0;
    }
    CModel* character = m_modelLists ? m_modelLists->FindModel(kCharacterName) : nullptr;
    if (character && !m_arrowKeys[kLeft] && !m_arrowKeys[kUp] && !m_arrowKeys[kRight] && !m_arrowKeys[kDown])
    {
        character->m_keyHeld = 0;
    }
}

// Advances the character by one frame. The arrow states set heading and flags first; a turn-around
// then takes up the rest of the frame, otherwise a walking character moves with collision, and
// FallStep settles the height last.
bool CMainField::MovePlayer(CModel* character)
{
    CMesh* mesh = character ? character->m_mesh : nullptr;
    if (!mesh)
    {
        return true;
    }
    CColliderSet* set = character->m_colliderSet;
    PlayerMotion& motion = m_playerMotion;
    // Points into the mesh, so writing through it moves the mesh's position directly.
    float* position = mesh->m_position;
    // The mesh and collider follow each move before the collision test looks at them.
    auto place = [&]()
    {
        mesh->Update();
        if (set)
        {
            set->Update();
        }
    };
    auto savePrevious = [&]()
    {
        if (set)
        {
            set->SavePrevious();
        }
    };

    // The height starts as kNoHeight, which lies below any ordinary position and so does not limit
    // the fall.
    float groundResult[4] = {position[0], position[1], kNoHeight, 0.0f};
    m_modelLists->GetGroundHeight(position[0], position[1], groundResult);
    const float ground = groundResult[2];

    // Rebuilt from the arrow states every frame, replacing whatever the key handlers left.
    character->m_keyHeld = 0;
    const bool left = m_arrowKeys[kLeft] != 0;
    TurnRate(left, motion.leftTurnRate);
    if (left)
    {
        character->m_keyHeld = 1;
        character->m_heading = WrapDegrees(character->m_heading + motion.leftTurnRate);
        // With the target equal to the heading, a turn-around in progress ends this frame, because
        // one step stays within the snap range, unless Up or Down sets another target below.
        character->m_targetHeading = character->m_heading;
    }
    if (m_arrowKeys[kUp])
    {
        character->m_keyHeld = 1;
        character->m_targetHeading = WrapDegrees(character->m_heading - 180.0f);
        // WALK starts only on the change to walking; otherwise holding Up would restart it every
        // frame.
        if (!character->m_walking && character->IsReady())
        {
            PlayAnimation(character, L"WALK", 10.0f);
        }
        character->m_walking = 1;
    }
    const bool right = m_arrowKeys[kRight] != 0;
    TurnRate(right, motion.rightTurnRate);
    if (right)
    {
        character->m_keyHeld = 1;
        character->m_heading = WrapDegrees(character->m_heading - motion.rightTurnRate);
        character->m_targetHeading = character->m_heading;
    }
    if (m_arrowKeys[kDown])
    {
        character->m_keyHeld = 1;
        const float heading = character->m_heading;
        // The opposite heading is kept within 0 to 360: 90 gives 270 and 270 gives 90.
        character->m_targetHeading = heading > 180.0f ? heading - 180.0f : heading + 180.0f;
        character->m_turningAround = 1;
    }

    if (character->m_turningAround.load())
    {
        float& heading = character->m_heading;
        // A plain comparison picks the direction, so the turn never crosses the 0/360 seam. With
        // the target fixed at 270, a heading of 90 takes 33 steps to 255, then snaps.
        heading += heading < character->m_targetHeading ? kTurnAroundStep : -kTurnAroundStep;
        if (std::fabs(heading - character->m_targetHeading) < kTurnAroundSnap)
        {
            heading = character->m_targetHeading;
            character->m_turningAround = 0;
        }
        // Skips walking and FallStep, so the height holds still while turning around.
        return true;
    }

    // Tests the flag and not the key: walking goes on until IdlePlayer clears it.
    if (character->m_walking)
    {
        mesh->m_rotation[0] = 0.0f;
        mesh->m_rotation[1] = 0.0f;
        mesh->m_rotation[2] = character->m_heading + 90.0f;
        // From rest, full speed takes about 100 frames.
        character->m_speed = std::fmin(character->m_speed + kSpeedStep, 1.0f);
        const float speed = character->m_speed;
        float dx = 0;
        float dy = 0;
        HeadingDirection(character->m_heading, dx, dy);

        savePrevious();
        position[0] += dx * speed;
        position[1] += dy * speed;
        place();
        CheckCollisions();

        // Without a floor the character falls toward the ground. A floor less than 2 above it, or
        // anywhere below, becomes the target: at z = 10 a floor at 11.5 gives 11.6, while one at
        // 12 is too high and leaves the earlier target.
        if (!character->m_floor)
        {
            character->m_fallTarget = ground;
        }
        else if (character->m_floorPoint[2] - position[2] < kStepUpLimit)
        {
            character->m_fallTarget = character->m_floorPoint[2] + kFloorClearance;
        }

        if (character->m_wall)
        {
            // Back to where nothing blocked, then slide along the wall.
            savePrevious();
            position[0] = m_lastUnblockedPosition.x;
            position[1] = m_lastUnblockedPosition.y;
            position[2] = m_lastUnblockedPosition.z;
            // The height goes straight to the target here, without FallStep's gradual drop, so the
            // slide is tested at that height.
            if (character->m_fallTarget > kNoFallTarget)
            {
                position[2] = character->m_fallTarget;
            }
            place();

            float nx = character->m_wallNormal[0];
            float ny = character->m_wallNormal[1];
            Normalise2(nx, ny);
            // Removing the part of the direction along the normal leaves the part parallel to the
            // wall. Direction (0.6, 0.8) against normal (-1, 0) leaves (0, 0.8), normalised to (0,
            // 1), so the slide keeps full speed. Exactly head-on leaves zero, and no slide.
            const float along = nx * dx + ny * dy;
            float sx = dx - along * nx;
            float sy = dy - along * ny;
            Normalise2(sx, sy);

            savePrevious();
            position[0] += sx * speed;
            position[1] += sy * speed;
            place();
            CheckCollisions();
            if (!character->m_wall)
            {
                // Stored only after a test found no wall, since later blocked moves return here.
                m_lastUnblockedPosition = {position[0], position[1], position[2], position[3]};
            }
            else
            {
                // Pushed off the wall; when even that is blocked, back to the last free place.
                savePrevious();
                // A fixed distance added to the slid position, independent of speed.
                position[0] += nx * kWallPush;
                position[1] += ny * kWallPush;
                place();
                CheckCollisions();
                if (character->m_wall)
                {
                    position[0] = m_lastUnblockedPosition.x;
                    position[1] = m_lastUnblockedPosition.y;
                    position[2] = m_lastUnblockedPosition.z;
                }
                character->m_wall = 0;
            }
        }
        else
        {
            m_lastUnblockedPosition = {position[0], position[1], position[2], position[3]};
        }
    }

    // Reached when standing too, so a fall begun while walking continues after the character
    // stops.
    position[2] = FallStep(position[2], character->m_fallTarget, motion.fallSpeed, ground);
    return true;
}

// Ends walking without moving the character. STAND starts only on the frame where walking ends, so
// repeated idle frames do not restart it.
bool CMainField::IdlePlayer(CModel* character)
{
    if (!character)
    {
        return true;
    }
    if (character->m_walking && character->IsReady())
    {
        PlayAnimation(character, L"STAND", 3.0f);
    }
    character->m_walking = 0;
    // Speed fades instead of dropping to zero, so the main build's camera draws back gradually,
    // and walking again soon resumes from the speed that is left.
    character->m_speed = std::fmax(character->m_speed - kSpeedStep, 0.0f);
    return true;
}

// Writes the camera's target and eye in place from the character's current position, heading and
// speed; if character, mesh or camera is missing, the view stays as it was.
bool CMainField::FollowCamera()
{
    CModel* character = m_modelLists ? m_modelLists->FindModel(kCharacterName) : nullptr;
    if (!character || !character->m_mesh || !m_camera)
    {
        return true;
    }
    CameraFollowPoints(character->m_mesh->m_position, character->m_heading, character->m_speed,
                       kCloseCameraFollow, m_camera->m_target, m_camera->m_eye);
    return true;
}
