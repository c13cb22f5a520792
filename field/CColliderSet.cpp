/*
 * Turns the raw arrays of a collider into flat vertex or point records and moves those into world
 * space, with a bounding box, centre and radius around the result. BindToMesh resolves index
 * lists, float arrays and influences into local data; Place then runs the records through
 * SkinPoint and rebuilds the bounds, and Update calls Place only when that is due. Instance copies
 * borrow the master's local data and own just their world data, so the master is bound before it
 * is copied and has to live for as long as a copy is still placed.
 */
#include "field/CColliderSet.h"

#include "modeldata/Array.h"
#include "render/CMesh.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
// Box bounds before any geometry has contributed.
constexpr float kBoxStart = 100000.0f;
// Slightly inside kBoxStart, so a bound that still holds its start value is recognised without an
// exact float comparison: 100000 is above 99999.9. Positions have to stay within this range for
// the box to count as set.
constexpr float kBoxUnset = 99999.9f;
// Influences this light or lighter do not move a point.
constexpr float kMinimumWeight = 1e-7f;

// Element index of a float array as up to three floats into out (zero where the element has fewer, or
// when there is no such element).
void ElementXyz(const CFloatArray* array, int32_t index, float* out)
{
    out[0] = out[1] = out[2] = 0.0f;
    if (!array || !array->elements || index < 0 || index >= array->elements->count)
    {
        return;
    }
    const float* element = array->elements->At<float>(index);
    const int64_t components = int64_t(array->elements->elementSize / sizeof(float));
    for (int64_t c = 0; c < components && c < 3; ++c)
    {
        out[c] = element[c];
    }
}

void ClearInfluences(ColliderVertex& vertex)
{
    for (BoneWeight& influence : vertex.influences)
    {
        influence = BoneWeight{};
    }
}

// The first 8 influences of weights-table row `row` into the vertex (zero when there is no such row).
void CopyInfluences(const CColliderGeometry* geometry, int32_t row, ColliderVertex& vertex)
{
    ClearInfluences(vertex);
    if (!geometry->weights || row < 0 || row >= geometry->weightedVertexCount)
    {
        return;
    }
    for (int s = 0; s < kWeightSlots; ++s)
    {
        const BoneWeight* slot = geometry->weights[row][s];
        if (slot)
        {
            vertex.influences[s] = *slot;
        }
    }
}

// A list shorter than its partner yields index 0 past its end: with 6 vertex indices and 4 normal
// indices, the last two corners take normal element 0.
int32_t IndexAt(const CArray* list, int64_t k)
{
    return k < list->count ? *list->At<int32_t>(int32_t(k)) : 0;
}

// Widens the box to hold a sphere around p: p = 10 and radius = 2 extend the axis to at least 8
// and 12. fmin and fmax ignore a NaN operand, so a NaN coordinate leaves its axis as it was.
void Grow(float* boxMin, float* boxMax, const float* p, float radius)
{
    for (int a = 0; a < 3; ++a)
    {
        boxMin[a] = std::fmin(boxMin[a], p[a] - radius);
        boxMax[a] = std::fmax(boxMax[a], p[a] + radius);
    }
}
} // namespace

float* Vector4Transform(float* out, const float* v, const float* m)
{
    // Collected in a local first because SkinPoint passes one array as both input and output;
    // writing straight to out would spoil v[0] before the later columns read it.
    float r[4];
    for (int j = 0; j < 4; ++j)
    {
        r[j] = v[0] * m[j] + v[1] * m[4 + j] + v[2] * m[8 + j] + v[3] * m[12 + j];
    }
    std::memcpy(out, r, sizeof r);
    return out;
}

CColliderPolygonData::CColliderPolygonData()
    : vertexId{}, normalId{}, vertexIndices(new CArray(sizeof(int32_t))),
      normalIndices(new CArray(sizeof(int32_t)))
{
}

void CColliderPolygonData::Delete()
{
    delete vertexIndices;
    delete normalIndices;
    delete this;
}

CColliderGeometry::CColliderGeometry()
    : shared(0), localVertices(nullptr), worldVertices(nullptr),
      polygonLists(new CArray(sizeof(void*))), localPoints{}, worldPoints{}, previousWorldPoints{},
      colliderType(kColliderNone), radius(0.0f)
{
}

int32_t CColliderGeometry::PolygonListCount() const
{
    return polygonLists ? int32_t(polygonLists->count) : 0;
}

CColliderPolygonData* CColliderGeometry::PolygonList(int32_t i) const
{
    return polygonLists->PointerAt<CColliderPolygonData>(i);
}

void CColliderGeometry::Release()
{
    free(worldVertices);
    worldVertices = nullptr;
    if (shared)
    {
        // Everything else belongs to the master's geometry; only the record's own empty lists go.
        delete polygonData;
        delete materialSymbols;
        polygonData = materialSymbols = nullptr;
        // The borrowed pointers are dropped without a free, because the master's geometry still
        // uses these blocks and so may other copies. The early return also keeps
        // CGeometry::Release from running on a copy.
        floatArrays = polygonLists = nullptr;
        weights = nullptr;
        localVertices = nullptr;
        return;
    }
    free(localVertices);
    localVertices = nullptr;
    for (int32_t i = 0; i < PolygonListCount(); ++i)
    {
        if (CColliderPolygonData* list = PolygonList(i))
        {
            list->Delete();
        }
    }
    delete polygonLists;
    polygonLists = nullptr;
    CGeometry::Release();
}

CColliderGeometry* CColliderGeometry::CreateSharedCopy(const CColliderGeometry* master)
{
    CColliderGeometry* copy = new CColliderGeometry();
    delete copy->floatArrays;
    delete copy->polygonLists;
    copy->shared = 1;
    std::memcpy(copy->id, master->id, sizeof copy->id);
    std::memcpy(copy->bindShapeMatrix, master->bindShapeMatrix, sizeof copy->bindShapeMatrix);
    copy->vertexCount = master->vertexCount;
    std::memcpy(copy->localPoints, master->localPoints, sizeof copy->localPoints);
    std::memcpy(copy->worldPoints, master->worldPoints, sizeof copy->worldPoints);
    copy->weightedVertexCount = master->weightedVertexCount;
    copy->colliderType = master->colliderType;
    copy->radius = master->radius;
    // The pointers are taken as they stand at this moment: a master that is bound later would not
    // pass its local vertices on to this copy.
    copy->localVertices = master->localVertices;
    copy->floatArrays = master->floatArrays;
    copy->polygonLists = master->polygonLists;
    copy->weights = master->weights;
    if (master->vertexCount > 0)
    {
        copy->worldVertices =
            static_cast<ColliderVertex*>(calloc(size_t(master->vertexCount), sizeof(ColliderVertex)));
        if (!copy->worldVertices)
        {
            copy->vertexCount = 0;
        }
    }
    return copy;
}

CColliderSet::CColliderSet()
    : m_name{}, m_mesh(nullptr), m_geometries(new CArray(sizeof(void*))), m_centre{}, m_boxMax{}, m_boxMin{},
      m_radius(0.0f), m_dirty(1)
{
}

int32_t CColliderSet::GeometryCount() const
{
    return int32_t(m_geometries->count);
}

CColliderGeometry* CColliderSet::Geometry(int32_t i) const
{
    return m_geometries->PointerAt<CColliderGeometry>(i);
}

void CColliderSet::Delete()
{
    for (int32_t i = 0; i < GeometryCount(); ++i)
    {
        if (CColliderGeometry* geometry = Geometry(i))
        {
            geometry->Release();
            delete geometry;
        }
    }
    delete m_geometries;
    delete this;
}

CColliderSet* CColliderSet::CreateSharedCopy(CMesh* mesh) const
{
    // The constructor leaves the copy dirty, so its world data is still due: the box copied below
    // is the master's until Place or Update has run on the copy.
    CColliderSet* copy = new CColliderSet();
    std::memcpy(copy->m_name, m_name, sizeof m_name);
    copy->m_mesh = mesh;
    for (int32_t i = 0; i < GeometryCount(); ++i)
    {
        CColliderGeometry* geometry = CColliderGeometry::CreateSharedCopy(Geometry(i));
        copy->m_geometries->Add(&geometry);
    }
    std::memcpy(copy->m_centre, m_centre, sizeof m_centre);
    std::memcpy(copy->m_boxMax, m_boxMax, sizeof m_boxMax);
    std::memcpy(copy->m_boxMin, m_boxMin, sizeof m_boxMin);
    copy->m_radius = m_radius;
    return copy;
}

bool CColliderSet::BindToMesh(CMesh* mesh)
{
    if (!mesh)
    {
        return false;
    }
    m_mesh = mesh;
    for (int32_t g = 0; g < GeometryCount(); ++g)
    {
        CColliderGeometry* geometry = Geometry(g);
        // No polygon lists means a shape given by points: elements 0 and 1 of the first float
        // array become localPoints, with the influences of weights rows 0 and 1. A missing second
        // element leaves that point zeroed.
        if (geometry->PolygonListCount() == 0)
        {
            const CFloatArray* points = geometry->floatArrays->PointerAt<CFloatArray>(0);
            for (int32_t k = 0; k < 2; ++k)
            {
                ColliderVertex& point = geometry->localPoints[k];
                point = ColliderVertex{};
                if (!points || !points->elements || k >= points->elements->count)
                {
                    continue;
                }
                ElementXyz(points, k, point.position);
                CopyInfluences(geometry, k, point);
            }
            continue;
        }
        // Allocated only while there is no block yet. A repeated bind refills the same memory,
        // which keeps the pointers already handed to shared copies valid.
        if (!geometry->localVertices)
        {
            // Each corner gets a record of its own: lists of 6 and 3 indices make 9 records, the
            // first list filling 0 to 5 and the second 6 to 8. The 64-bit sum lets the check below
            // see a total beyond the int32 range.
            int64_t total = 0;
            for (int32_t i = 0; i < geometry->PolygonListCount(); ++i)
            {
                total += geometry->PolygonList(i)->vertexIndices->count;
            }
            geometry->localVertices =
                static_cast<ColliderVertex*>(calloc(size_t(total), sizeof(ColliderVertex)));
            geometry->worldVertices =
                static_cast<ColliderVertex*>(calloc(size_t(total), sizeof(ColliderVertex)));
            if (total > INT32_MAX || !geometry->localVertices || !geometry->worldVertices)
            {
                free(geometry->localVertices);
                free(geometry->worldVertices);
                geometry->localVertices = geometry->worldVertices = nullptr;
                geometry->vertexCount = 0;
                continue;
            }
            geometry->vertexCount = int32_t(total);
        }
        int32_t next = 0;
        for (int32_t i = 0; i < geometry->PolygonListCount(); ++i)
        {
            const CColliderPolygonData* list = geometry->PolygonList(i);
            const CFloatArray* positions = geometry->FindFloatArray(list->vertexId);
            const CFloatArray* normals = geometry->FindFloatArray(list->normalId);
            for (int64_t k = 0; k < list->vertexIndices->count && next < geometry->vertexCount; ++k)
            {
                ColliderVertex& vertex = geometry->localVertices[next++];
                const int32_t index = IndexAt(list->vertexIndices, k);
                ElementXyz(positions, index, vertex.position);
                if (positions)
                {
                    CopyInfluences(geometry, index, vertex);
                }
                else
                {
                    ClearInfluences(vertex);
                }
                ElementXyz(normals, IndexAt(list->normalIndices, k), vertex.normal);
            }
        }
    }
    return true;
}

ColliderVertex CColliderSet::SkinPoint(const ColliderVertex& vertex, const float* bindShapeMatrix) const
{
    return SkinPoint(vertex, bindShapeMatrix, m_mesh->m_worldMatrix, m_mesh->m_rotationMatrix);
}

ColliderVertex CColliderSet::SkinPoint(const ColliderVertex& vertex, const float* bindShapeMatrix,
                                       const float* worldMatrix, const float* rotationMatrix) const
{
    // w is 1 for the position and 0 for the normal, so translations move the point and leave the
    // direction alone.
    float p[4] = {vertex.position[0], vertex.position[1], vertex.position[2], 1.0f};
    float n[4] = {vertex.normal[0], vertex.normal[1], vertex.normal[2], 0.0f};
    Vector4Transform(p, p, bindShapeMatrix);
    Vector4Transform(n, n, bindShapeMatrix);

    float skinnedP[4] = {};
    float skinnedN[4] = {};
    bool moved = false;
    const int32_t bones = m_mesh ? m_mesh->BoneCount() : 0;
    for (const BoneWeight& influence : vertex.influences)
    {
        // Bone 0 never moves a point; the comparison in float keeps odd values (NaN, huge) out of the
        // integer conversion.
        if (!(influence.boneIndex >= 1.0f && influence.boneIndex < float(bones)) ||
            !(influence.weight > kMinimumWeight))
        {
            continue;
        }
        const int32_t b = int32_t(influence.boneIndex);
        if (b >= bones)
        {
            continue;
        }
        const float* bone = m_mesh->Bone(b)->finalMatrix;
        float q[4];
        Vector4Transform(q, p, bone);
        float m[4];
        Vector4Transform(m, n, bone);
        for (int c = 0; c < 4; ++c)
        {
            // The sums are not divided by the total weight, so the weights used have to add up to
            // 1. With 0.75 and 0.25 and affine bones w stays 1; a smaller total would also shrink
            // the world translation.
            skinnedP[c] += q[c] * influence.weight;
            skinnedN[c] += m[c] * influence.weight;
        }
        moved = true;
    }
    // A point without a usable influence keeps its bind-shape position instead of collapsing to
    // the zero sum.
    if (moved)
    {
        std::memcpy(p, skinnedP, sizeof p);
        std::memcpy(n, skinnedN, sizeof n);
    }
    Vector4Transform(p, p, worldMatrix);
    Vector4Transform(n, n, rotationMatrix);

    ColliderVertex out = {};
    std::memcpy(out.position, p, sizeof out.position);
    std::memcpy(out.normal, n, sizeof out.normal);
    return out;
}

bool CColliderSet::Update()
{
    // A skinned mesh is due on each call because its bones can move without the dirty flag being
    // set. While the mesh is not ready the flag stays set, so a later call does the work.
    if (!m_mesh || m_mesh->m_uploadState != kUploadReady || !(m_dirty || m_mesh->m_skinned))
    {
        return false;
    }
    return Place(m_mesh->m_worldMatrix, m_mesh->m_rotationMatrix);
}

bool CColliderSet::Place(const float* worldMatrix, const float* rotationMatrix)
{
    m_dirty = 0;
    for (int a = 0; a < 3; ++a)
    {
        m_boxMin[a] = kBoxStart;
        m_boxMax[a] = -kBoxStart;
    }
    for (int32_t g = 0; g < GeometryCount(); ++g)
    {
        CColliderGeometry* geometry = Geometry(g);
        switch (geometry->colliderType)
        {
        case kColliderSphere:
        case kColliderBox:
        case kColliderCapsule:
        case kColliderRect:
        {
            // Relies on the order of the type constants: sphere 1 and box 2 use one point, capsule
            // 3 and rect 4 use two. Renumbering them changes which points are moved.
            const int points = geometry->colliderType >= kColliderCapsule ? 2 : 1;
            for (int k = 0; k < points; ++k)
            {
                geometry->worldPoints[k] = SkinPoint(geometry->localPoints[k], geometry->bindShapeMatrix,
                                                     worldMatrix, rotationMatrix);
                Grow(m_boxMin, m_boxMax, geometry->worldPoints[k].position, geometry->radius);
            }
            break;
        }
        case kColliderMesh:
            // worldVertices is null when the geometry was never bound or its allocation failed;
            // the mesh then adds nothing to the box.
            for (int32_t j = 0; geometry->worldVertices && j < geometry->vertexCount; ++j)
            {
                geometry->worldVertices[j] = SkinPoint(geometry->localVertices[j], geometry->bindShapeMatrix,
                                                       worldMatrix, rotationMatrix);
                Grow(m_boxMin, m_boxMax, geometry->worldVertices[j].position, 0.0f);
            }
            break;
        default:
            break;
        }
    }
    // One axis left at its start value is enough to call the box empty. It then shrinks to the
    // origin, which gives a radius of 0 rather than bounds of 100000.
    bool empty = false;
    for (int a = 0; a < 3; ++a)
    {
        empty = empty || m_boxMin[a] > kBoxUnset || m_boxMax[a] < -kBoxUnset;
    }
    if (empty)
    {
        for (int a = 0; a < 3; ++a)
        {
            m_boxMin[a] = m_boxMax[a] = 0.0f;
        }
    }
    double sum = 0.0;
    for (int a = 0; a < 3; ++a)
    {
        m_centre[a] = (m_boxMax[a] + m_boxMin[a]) / 2.0f;
        const double extent = double(m_boxMax[a] - m_boxMin[a]);
        sum += extent * extent;
    }
    // Half the diagonal of the box, so the sphere around the centre encloses it: extents of 6, 8
    // and 0 give sqrt(100) / 2 = 5.
    m_radius = float(0.5 * std::sqrt(sum));
    return true;
}

bool CColliderSet::SavePrevious()
{
    for (int32_t g = 0; g < GeometryCount(); ++g)
    {
        CColliderGeometry* geometry = Geometry(g);
        // Takes the points of the last Place, so it has to run before the next one overwrites
        // them. Mesh vertices have no previous copy.
        geometry->previousWorldPoints[0] = geometry->worldPoints[0];
        geometry->previousWorldPoints[1] = geometry->worldPoints[1];
    }
    return true;
}
