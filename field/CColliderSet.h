// The collision geometry of one scene model: the geometries of its collider file, kept in the model's
// local space and moved into world space from the model's mesh (its placement and, for a skinned mesh,
// its bones). The collision queries read the world data: the triangles of MESH geometries and the two
// ends of a CAPSULE.
#pragma once

#include "modeldata/ModelRecords.h"

#include <cstdint>

class CArray;
class CLineReader;
class CMesh;

// Collider types as the collider file names them.
constexpr int32_t kColliderNone = 0;
constexpr int32_t kColliderSphere = 1;
constexpr int32_t kColliderBox = 2;
constexpr int32_t kColliderCapsule = 3;
constexpr int32_t kColliderRect = 4;
constexpr int32_t kColliderMesh = 5;

// One collider vertex or point.
struct ColliderVertex
{
    float position[3];
    float normal[3];
    BoneWeight influences[kWeightSlots]; // bone index (a whole number) and weight
};
static_assert(sizeof(ColliderVertex) == 22 * sizeof(float), "22 floats");

// One polygon list: parallel vertex and normal index lists (32-bit ints), a triangle list.
struct CColliderPolygonData
{
    CColliderPolygonData();
    // Frees both index lists and the record.
    void Delete();

    wchar_t vertexId[kTextLength];
    wchar_t normalId[kTextLength];
    CArray* vertexIndices;
    CArray* normalIndices;
};

// One collider. It keeps its float arrays, weights table, id and bind-shape matrix in the geometry record
// of the model file, whose blocks the collider file shares; vertexCount counts the local vertices.
struct CColliderGeometry : CGeometry
{
    CColliderGeometry();

    // Frees what the geometry owns: everything when it is its own, only its world vertices when it is an
    // instance's copy that shares the rest with its master's geometry. The caller deletes the record.
    void Release();
    // A copy for an instance: shares the master geometry's local vertices, float arrays, polygon lists
    // and weights table, owns zeroed world vertices of its own.
    static CColliderGeometry* CreateSharedCopy(const CColliderGeometry* master);

    int32_t PolygonListCount() const;
    CColliderPolygonData* PolygonList(int32_t i) const;

    int32_t shared;                // 1: a copy that owns only its world vertices
    ColliderVertex* localVertices; // vertexCount records
    ColliderVertex* worldVertices; // vertexCount records; 0-2, 3-5, ... are the triangles
    CArray* polygonLists;          // CColliderPolygonData*
    ColliderVertex localPoints[2];
    ColliderVertex worldPoints[2];
    ColliderVertex previousWorldPoints[2];
    int32_t colliderType;
    float radius;
};

class CColliderSet
{
public:
    CColliderSet();
    CColliderSet(const CColliderSet&) = delete;
    CColliderSet& operator=(const CColliderSet&) = delete;

    // Reads a collider file into the set. False, set unchanged, when the file cannot be opened.
    bool Load(const wchar_t* path);
    // Binds the set to the mesh and builds each geometry's local vertices or points. False, nothing done,
    // for a null mesh.
    bool BindToMesh(CMesh* mesh);
    // Recomputes the world data when the mesh is ready and the set is dirty or the mesh skinned; false
    // (nothing changed) when not due.
    bool Update();
    // Recomputes the world data now, with the given placement instead of the mesh's (the mesh still
    // gives the bones): an instance's copy is placed once this way at its own placement.
    bool Place(const float* worldMatrix, const float* rotationMatrix);
    // Remembers the world points before a move.
    bool SavePrevious();
    // One vertex into world space: bind-shape matrix, bones, then the mesh's placement.
    ColliderVertex SkinPoint(const ColliderVertex& vertex, const float* bindShapeMatrix) const;
    // Releases every geometry, then the set itself (which must come from new).
    void Delete();

    // A copy for an instance: the same name, box and geometries (each a shared copy), linked to mesh.
    CColliderSet* CreateSharedCopy(CMesh* mesh) const;

    int32_t GeometryCount() const;
    CColliderGeometry* Geometry(int32_t i) const;

    wchar_t m_name[kTextLength];
    CMesh* m_mesh;
    CArray* m_geometries; // CColliderGeometry*, owned
    float m_centre[3];
    float m_boxMax[4];
    float m_boxMin[4];
    float m_radius;
    uint8_t m_dirty;

private:
    ~CColliderSet() = default;
    void ReadGeometry(CLineReader& file);
    ColliderVertex SkinPoint(const ColliderVertex& vertex, const float* bindShapeMatrix,
                             const float* worldMatrix, const float* rotationMatrix) const;
};

// out = the row vector v (4 floats) times the row-major 4x4 matrix m; returns out.
float* Vector4Transform(float* out, const float* v, const float* m);
