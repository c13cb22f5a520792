// The triangle tests, the ground height under a point (the MESH colliders of the terrain tiles) and the
// character's capsule against the MESH colliders of every grid file's collision group.

#include "field/CollisionQueries.h"

#include "field/CColliderSet.h"
#include "field/CGridFile.h"
#include "field/CMainField.h"
#include "field/CModel.h"
#include "field/CModelManager.h"
#include "field/ModelWalk.h"
#include "render/CMesh.h"

#include <cmath>
#include <cwchar>

namespace
{
// The floor segments span these heights whatever the capsule's size; the ground segment these.
constexpr float kFloorSegmentLow = -100.0f;
// A floor outside -100 to 100 is not found, because both segment ends then lie on the same side of
// it.
constexpr float kFloorSegmentHigh = 100.0f;
constexpr float kGroundSegmentHigh = 1000.0f;
// Triangles whose mean normal is steeper than this are walls.
constexpr double kWallNormalZ = 0.85;
// Crossings closer to zero than this are not stored as a ground height.
constexpr double kZeroHeight = 1e-9;

struct Vec3
{
    float x, y, z;
};

// Takes x, y and z and drops the fourth float, which in a sphere argument is the radius.
Vec3 Load3(const float* p)
{
    return {p[0], p[1], p[2]};
}
Vec3 Sub(Vec3 a, Vec3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 Cross(Vec3 a, Vec3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(Vec3 a, Vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// Sums in double so that squaring small float components loses less; callers test the result for
// zero before dividing by it.
double NormalLength(Vec3 n)
{
    return std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z);
}

// Distance of p from the plane through the centroid with normal n (n not zero).
float PlaneDistance(Vec3 p, Vec3 v0, Vec3 v1, Vec3 v2, Vec3 n)
{
    // The centroid anchors the plane because n may be a mean of vertex normals, or plain up,
    // rather than the true face normal; the plane then tilts about the centroid. The result is
    // unsigned, and dividing by the length of n means n need not be a unit vector.
    const Vec3 g = {(v0.x + v1.x + v2.x) / 3.0f, (v0.y + v1.y + v2.y) / 3.0f, (v0.z + v1.z + v2.z) / 3.0f};
    const Vec3 d = Sub(p, g);
    const double dot = double(d.x) * n.x + double(d.y) * n.y + double(d.z) * n.z;
    return float(std::fabs(dot) / NormalLength(n));
}

// True when p lies strictly inside the triangle seen along n: edges and corners are outside.
bool StrictlyInside(Vec3 p, Vec3 v0, Vec3 v1, Vec3 v2, Vec3 n)
{
    // Each value tells on which side of one edge p lies, and all three must share a sign, so
    // either winding works. For (0,0), (4,0), (0,4) with n up and p at (1,1) they are 4, 8 and 4,
    // which is inside; the reversed winding makes all three negative and still passes.
    const float e0 = Dot(n, Cross(Sub(v1, v0), Sub(p, v1)));
    const float e1 = Dot(n, Cross(Sub(v2, v1), Sub(p, v2)));
    const float e2 = Dot(n, Cross(Sub(v0, v2), Sub(p, v0)));
    return e0 * e1 > 0 && e2 * e1 > 0 && e2 * e0 > 0;
}

// Whether all three values lie strictly beyond the bound on one side.
bool AllAbove(float a, float b, float c, float bound)
{
    return a > bound && b > bound && c > bound;
}
bool AllBelow(float a, float b, float c, float bound)
{
    return a < bound && b < bound && c < bound;
}

// The triangle's outline holds the point's x and y (not all three vertices on one side of either).
bool OutlineHolds(const float* v0, const float* v1, const float* v2, float x, float y)
{
    // A cheap rejection by the triangle's bounding rectangle in x and y. A point on the
    // rectangle's border passes, and so may one outside the triangle, so StrictlyInside still has
    // to decide.
    return !AllAbove(v0[0], v1[0], v2[0], x) && !AllBelow(v0[0], v1[0], v2[0], x) &&
           !AllAbove(v0[1], v1[1], v2[1], y) && !AllBelow(v0[1], v1[1], v2[1], y);
}

// The triangle's extent overlaps the box on every axis.
bool ExtentOverlaps(const float* v0, const float* v1, const float* v2, const float* boxMin,
                    const float* boxMax)
{
    // One axis with all three vertices beyond the box is enough to reject. Touching the box counts
    // as overlap, since both comparisons are strict.
    for (int a = 0; a < 3; ++a)
    {
        if (AllBelow(v0[a], v1[a], v2[a], boxMin[a]) || AllAbove(v0[a], v1[a], v2[a], boxMax[a]))
        {
            return false;
        }
    }
    return true;
}

// The floor test of one capsule end: a vertical segment through the end's x, y.
void FloorTest(CModel* mover, const float* end, const float* v0, const float* v1, const float* v2,
               const float* n)
{
    if (!OutlineHolds(v0, v1, v2, end[0], end[1]))
    {
        return;
    }
    // The zero in the fourth place is the sphere radius, which turns the moving-sphere test into a
    // plain segment test.
    const float a[4] = {end[0], end[1], kFloorSegmentLow, 0.0f};
    const float b[4] = {end[0], end[1], kFloorSegmentHigh, 0.0f};
    float crossing[4];
    // The highest crossing wins over both capsule ends, all triangles and all calls since
    // ResetContactState, which starts the height at kNoHeight so that the first hit is taken.
    if (IntersectMovingSphereTriangle(a, b, v0, v1, v2, n, crossing) && crossing[2] > mover->m_floorHeight)
    {
        mover->m_floor = 1;
        mover->m_floorHeight = crossing[2];
        for (int c = 0; c < 4; ++c)
        {
            mover->m_floorPoint[c] = crossing[c];
        }
    }
}

// One wall test: the sphere of radius r at `from` moving to `to`; the distance is measured from `from`.
void WallTest(CModel* mover, const float* from, const float* to, float r, const float* v0, const float* v1,
              const float* v2, const float* n)
{
    // The radius travels in the fourth float of the start point; both intersection functions read
    // it from there, and the fourth float of the end point is not read.
    const float a[4] = {from[0], from[1], from[2], r};
    float crossing[4];
    if (!IntersectMovingSphereTriangle(a, to, v0, v1, v2, n, crossing))
    {
        return;
    }
    float d = 0.0f;
    // Called for the distance alone. Its result is ignored because the moving test has already
    // accepted the triangle, and d is written even when the sphere at the start point does not
    // touch it.
    IntersectSphereTriangle(a, v0, v1, v2, n, &d);
    // The nearest wall wins, starting from kNoWall. The stored normal is the mean of the vertex
    // normals as passed in, so its length can be below 1.
    if (d < mover->m_wallDistance)
    {
        mover->m_wall = 1;
        mover->m_wallDistance = d;
        mover->m_wallNormal[0] = n[0];
        mover->m_wallNormal[1] = n[1];
        mover->m_wallNormal[2] = n[2];
        mover->m_wallNormal[3] = 0.0f;
    }
}

void CollideCapsuleWithMesh(CModel* mover, const CColliderGeometry* capsule, float r,
                            const CColliderGeometry* mesh)
{
    const CColliderSet* moverSet = mover->m_colliderSet;
    const float* e0 = capsule->worldPoints[0].position;
    const float* e1 = capsule->worldPoints[1].position;
    const float* p0 = capsule->previousWorldPoints[0].position;
    const float* p1 = capsule->previousWorldPoints[1].position;
    // World vertices are not indexed: three in a row form a triangle. The bound drops an
    // incomplete tail, so 8 vertices give the triangles at 0 and 3 and leave the last two unused.
    for (int32_t k = 0; k + 2 < mesh->vertexCount; k += 3)
    {
        const ColliderVertex* t = &mesh->worldVertices[k];
        const float* v0 = t[0].position;
        const float* v1 = t[1].position;
        const float* v2 = t[2].position;
        float n[4];
        for (int c = 0; c < 3; ++c)
        {
            // The mean is not normalised again. Vertex normals that differ make it shorter, which
            // also lowers the z value that IsWallNormal compares; normals that cancel out give
            // zero, which the intersection tests reject.
            n[c] = (t[0].normal[c] + t[1].normal[c] + t[2].normal[c]) / 3.0f;
        }
        n[3] = 0.0f;
        FloorTest(mover, e0, v0, v1, v2, n);
        FloorTest(mover, e1, v0, v1, v2, n);
        // The floor tests above run for each triangle whatever its slope; this gate applies to the
        // wall tests alone. The box belongs to the mover's whole collider set, not to this one
        // capsule.
        if (IsWallNormal(n[2]) && ExtentOverlaps(v0, v1, v2, moverSet->m_boxMin, moverSet->m_boxMax))
        {
            // The first sweep runs along the capsule's axis and covers its body; the other two run
            // from each end back to its previous point, to catch a wall passed in between. They
            // start at the current points because WallTest measures its distance from the start.
            WallTest(mover, e0, e1, r, v0, v1, v2, n);
            WallTest(mover, e0, p0, r, v0, v1, v2, n);
            WallTest(mover, e1, p1, r, v0, v1, v2, n);
        }
    }
}

// Whether the two sets' bounding spheres overlap.
bool SpheresOverlap(const CColliderSet* a, const CColliderSet* b)
{
    double sum = 0.0;
    for (int c = 0; c < 3; ++c)
    {
        const double d = double(a->m_centre[c]) - double(b->m_centre[c]);
        sum += d * d;
    }
    // Touching spheres do not overlap: centres 5 apart with radii 2 and 3 compare 5 < 5 and fail.
    return float(std::sqrt(sum)) < a->m_radius + b->m_radius;
}
} // namespace

bool IsWallNormal(float normalZ)
{
    // For a unit normal the limit is a slope of about 32 degrees from level. Normals pointing down
    // have a negative z and therefore count as walls too.
    return double(normalZ) <= kWallNormalZ;
}

bool IntersectSphereTriangle(const float* sphere, const float* v0, const float* v1, const float* v2,
                             const float* normal, float* distance)
{
    const Vec3 n = Load3(normal);
    // A zero normal defines no plane and would make PlaneDistance divide by zero. The distance is
    // still written, so the caller never reads an unset value.
    if (NormalLength(n) == 0.0)
    {
        *distance = 0.0f;
        return false;
    }
    const Vec3 s = Load3(sphere);
    const Vec3 a = Load3(v0);
    const Vec3 b = Load3(v1);
    const Vec3 c = Load3(v2);
    *distance = PlaneDistance(s, a, b, c, n);
    // A hit needs the sphere's centre to project strictly inside the triangle, as well as the
    // plane to be nearer than the radius.
    return *distance < sphere[3] && StrictlyInside(s, a, b, c, n);
}

bool IntersectMovingSphereTriangle(const float* a, const float* b, const float* v0, const float* v1,
                                   const float* v2, const float* normal, float* crossing)
{
    const Vec3 n = Load3(normal);
    const float length = float(NormalLength(n));
    if (length == 0.0f)
    {
        return false;
    }
    const Vec3 unit = {n.x / length, n.y / length, n.z / length};
    const Vec3 pa = Load3(a);
    const Vec3 pb = Load3(b);
    const Vec3 t0 = Load3(v0);
    const Vec3 t1 = Load3(v1);
    const Vec3 t2 = Load3(v2);
    // Both distances are unsigned, so t splits the path in their ratio. With the ends on opposite
    // sides at distances 3 and 1, t is 0.75, the point on the plane. With both ends on one side
    // the same formula gives a point between them that is off the plane.
    const float dA = PlaneDistance(pa, t0, t1, t2, n);
    const float dB = PlaneDistance(pb, t0, t1, t2, n);
    // Both ends in the plane: the crossing is the start.
    const float t = dA + dB > 0.0f ? dA / (dA + dB) : 0.0f;
    // A miss needs both ends on the same side and the nearer one farther away than the radius. An
    // end in the plane makes the product zero and passes on to the inside test. The side is taken
    // from the first vertex, the distances from the centroid.
    if (Dot(unit, Sub(pb, t0)) * Dot(unit, Sub(pa, t0)) > 0 && std::fmin(dA, dB) > a[3])
    {
        return false;
    }
    const Vec3 p = {pa.x + (pb.x - pa.x) * t, pa.y + (pb.y - pa.y) * t, pa.z + (pb.z - pa.z) * t};
    // The crossing is written on success only; after false the caller's array is untouched.
    if (!StrictlyInside(p, t0, t1, t2, unit))
    {
        return false;
    }
    crossing[0] = p.x;
    crossing[1] = p.y;
    crossing[2] = p.z;
    crossing[3] = 0.0f;
    return true;
}

bool CModelManager::GetGroundHeight(float x, float y, float* result)
{
    result[2] = kNoHeight;
    bool found = false;
    const float a[4] = {x, y, kGroundSegmentHigh, 0.0f};
    const float b[4] = {x, y, -kGroundSegmentHigh, 0.0f};
    // With up as the normal, the tested plane is level through the triangle's centroid, so the
    // height found is the mean of its three vertex heights. For a mean of 10 the distances are 990
    // and 1010, t is 0.495, and 1000 - 2000 * 0.495 gives 10.
    const float up[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    std::lock_guard<std::mutex> hold(m_lock);
    ForEachEntry<CModel>(m_fieldTiles,
                         [&](CModel* tile)
                         {
                             // The set is the loader's to write until the model is ready.
                             if (!tile->IsReady())
                             {
                                 return;
                             }
                             const CColliderSet* set = tile->m_colliderSet;
                             if (!set)
                             {
                                 return;
                             }
                             for (int32_t g = 0; g < set->GeometryCount(); ++g)
                             {
                                 const CColliderGeometry* geometry = set->Geometry(g);
                                 // The box belongs to the whole set and is tested in x and y
                                 // alone. Its border is included, so a point on the edge shared by
                                 // two tiles is tried against both.
                                 if (geometry->colliderType != kColliderMesh || !geometry->worldVertices ||
                                     x < set->m_boxMin[0] || y < set->m_boxMin[1] || x > set->m_boxMax[0] ||
                                     y > set->m_boxMax[1])
                                 {
                                     continue;
                                 }
                                 for (int32_t k = 0; k + 2 < geometry->vertexCount; k += 3)
                                 {
                                     const float* v0 = geometry->worldVertices[k].position;
                                     const float* v1 = geometry->worldVertices[k + 1].position;
                                     const float* v2 = geometry->worldVertices[k + 2].position;
                                     float crossing[4];
                                     if (!OutlineHolds(v0, v1, v2, x, y) ||
                                         !IntersectMovingSphereTriangle(a, b, v0, v1, v2, up, crossing))
                                     {
                                         continue;
                                     }
                                     // Set before the height comparison: the return value reports
                                     // a hit, not that result was changed.
                                     found = true;
                                     // Keeps the highest ground where triangles or tiles lie over
                                     // one another, whatever order the list is in.
                                     if (crossing[2] > result[2] &&
                                         std::fabs(double(crossing[2])) > kZeroHeight)
                                     {
                                         result[0] = x;
                                         result[1] = y;
                                         result[2] = crossing[2];
                                         result[3] = 0.0f;
                                     }
                                 }
                             }
                         });
    return found;
}

// Takes no lock itself, so the caller must hold m_lock; CheckCollisions does, and locking the same
// std::mutex again here would be an error. Contacts add up over calls, so ResetContactState has to
// run before the first list.
bool CModelManager::CollideModel(CModel* mover, CLinkedList* list)
{
    if (!mover || !mover->m_colliderSet)
    {
        return false;
    }
    const CColliderSet* moverSet = mover->m_colliderSet;
    // The mesh's fourth scale component enlarges the capsule radius; a mover without a mesh uses
    // the radius as loaded.
    const float sW = mover->m_mesh ? mover->m_mesh->m_scale[3] : 1.0f;
    ForEachEntry<CModel>(list,
                         [&](CModel* other)
                         {
                             // An instance's set and names are written while it is attached, before its
                             // ready flag is set.
                             if (!other->IsReady())
                             {
                                 return;
                             }
                             const CColliderSet* set = other->m_colliderSet;
                             // Comparing names keeps the mover from colliding with itself, and
                             // also skips any other model of the same name. The sphere test comes
                             // last because it needs a non-null set; it spares distant models the
                             // triangle loops.
                             if (wcscmp(other->m_name, mover->m_name) == 0 || !set || !other->m_hasCollider ||
                                 !SpheresOverlap(moverSet, set))
                             {
                                 return;
                             }
                             for (int32_t g = 0; g < moverSet->GeometryCount(); ++g)
                             {
                                 const CColliderGeometry* capsule = moverSet->Geometry(g);
                                 if (capsule->colliderType != kColliderCapsule)
                                 {
                                     continue;
                                 }
                                 for (int32_t f = 0; f < set->GeometryCount(); ++f)
                                 {
                                     const CColliderGeometry* mesh = set->Geometry(f);
                                     if (mesh->colliderType == kColliderMesh && mesh->vertexCount > 0 &&
                                         mesh->worldVertices)
                                     {
                                         CollideCapsuleWithMesh(mover, capsule, sW * capsule->radius, mesh);
                                     }
                                 }
                             }
                         });
    return true;
}

// The starting values are extremes, so that the first floor found is higher and the first wall
// found is nearer.
void ResetContactState(CModel* model)
{
    model->m_floor = 0;
    model->m_floorHeight = kNoHeight;
    model->m_wall = 0;
    model->m_wallDistance = kNoWall;
    for (int c = 0; c < 4; ++c)
    {
        model->m_floorPoint[c] = 0.0f;
        model->m_wallNormal[c] = 0.0f;
    }
}

bool CMainField::CheckCollisions()
{
    CModelManager* lists = m_modelLists;
    std::lock_guard<std::mutex> hold(lists->m_lock);
    ForEachEntry<CModel>(lists->m_characters,
                         [&](CModel* model)
                         {
                             // A character that is not ready or has its collider switched off
                             // leaves before the reset and keeps its earlier contact values.
                             if (!model->IsReady() || !model->m_hasCollider)
                             {
                                 return;
                             }
                             // Reset once per character, ahead of all grid files, so that the best
                             // floor and wall are chosen across every file; resetting inside the
                             // inner walk would keep the last file's contacts alone.
                             ResetContactState(model);
                             ForEachEntry<CGridFile>(lists->m_gridFiles,
                                                     [&](CGridFile* file)
                                                     {
                                                         // Group 0 is the one tested for collisions; a file
                                                         // that has no groups yet is skipped before that
                                                         // group is asked for.
                                                         if (file->GroupCount() > 0)
                                                         {
                                                             lists->CollideModel(model, file->Group(0));
                                                         }
                                                     });
                         });
    return true;
}
