// Writers of the game's text formats for the demo models: triangle meshes as model-file geometries and
// as MESH colliders, capsule colliders, bone records and animation channels.
#pragma once

#include <string>
#include <vector>

namespace demogen
{
struct Vec3
{
    float x, y, z;
};

// A triangle list: every three positions make a triangle; one normal and texture coordinate per corner,
// and optionally one bone per corner (weight 1).
struct TriangleMesh
{
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;
    std::vector<float> uvs; // two per corner
    std::vector<int> bones;

    void AddTriangle(Vec3 a, Vec3 b, Vec3 c, Vec3 na, Vec3 nb, Vec3 nc, int bone = 0);
    // A flat-shaded triangle, normal from the winding (counter-clockwise seen from outside).
    void AddFlat(Vec3 a, Vec3 b, Vec3 c, int bone = 0);
    // An axis-aligned box from lo to hi with outward faces.
    void AddBox(Vec3 lo, Vec3 hi, int bone = 0);
    void Append(const TriangleMesh& other);
};

// Text of floats separated by single spaces, each in the shortest form that reads back exactly.
std::string Numbers(const std::vector<float>& values);

// A whole model file: MODEL_ID, optional COLLIDER_FILE_PATH, one material and one geometry holding the
// mesh (positions, normals, texture coordinates, and skin weights when the mesh has bones). extraTop goes
// after the collider path (top-level keys), extraGeometry into the geometry block, tail at the end. A
// texture file (next to the model file) gives the material its texture.
std::string ModelFileText(const std::string& id, const std::string& colliderFile, const TriangleMesh& mesh,
                          const float diffuse[4], const std::string& extraTop = "",
                          const std::string& extraGeometry = "", const std::string& tail = "",
                          const std::string& textureFile = "");
// A collider file with one MESH geometry made of the mesh's triangles.
std::string MeshColliderText(const std::string& id, const TriangleMesh& mesh);
// A collider file with one CAPSULE from a to b of radius r.
std::string CapsuleColliderText(const std::string& id, Vec3 a, Vec3 b, float radius);

// Writes text to gameDir + "/" + relativePath, making the folders; false when it cannot.
bool WriteTextFile(const std::string& gameDir, const std::string& relativePath, const std::string& text);
} // namespace demogen
