// The two triangle tests the collision queries rest on. Points and triangle vertices are read as x, y, z
// (a fourth float, when there is one, is ignored); a sphere is a centre x, y, z with its radius in the
// fourth float; a normal need not be of unit length.
#pragma once

// The distance d of the sphere's centre from the plane through the triangle's centroid with normal n;
// true when d is below the radius and the centre lies strictly inside the triangle seen along n. A zero
// normal has no plane: false, with d = 0.
bool IntersectSphereTriangle(const float* sphere, const float* v0, const float* v1, const float* v2,
                             const float* normal, float* distance);

// A sphere of a's radius moving from a to b against the triangle: true when the segment crosses the
// plane through the centroid at a point strictly inside the triangle (edges and corners are outside),
// which goes to crossing as (x, y, z, 0). Not written otherwise. A zero normal hits nothing.
bool IntersectMovingSphereTriangle(const float* a, const float* b, const float* v0, const float* v1,
                                   const float* v2, const float* normal, float* crossing);

class CModel;

// Whether a triangle of this mean-normal z is a wall: z <= 0.85 compared in double precision, so the float
// nearest to 0.85, which lies just above it, is no wall.
bool IsWallNormal(float normalZ);

// No floor, no wall: floor height -10000, wall distance 10000, floor point and wall normal zero.
void ResetContactState(CModel* model);
