// The player's movement values that persist between frames, and the pieces of the movement and camera
// follow that are plain arithmetic.
#pragma once

#include "render/GpuFormats.h"

// Turn rates in degrees per frame and the current fall step.
struct PlayerMotion
{
    float leftTurnRate = 0.1f;
    float rightTurnRate = 0.1f;
    float fallSpeed = 0.0f;
};

// An angle wrapped once: above 360 loses 360, below 0 gains 360.
float WrapDegrees(float degrees);

// The fall of one frame from height z toward fallTarget (-10000 = none): a target above is taken at
// once, one below is approached with a step that grows by 0.8 per frame; never below the ground.
// Returns the new height and updates the target and fall speed.
float FallStep(float z, float& fallTarget, float& fallSpeed, float ground);

// Camera target and eye behind a character at position facing heading (degrees) at speed. The main
// build closes in from half speed on; the close build keeps the near position at any speed.
void CameraFollowPoints(const float* position, float heading, float speed, bool closeFollow, Float3& target,
                        Float3& eye);
