/*
 * Builds triangle meshes and turns them into keyword-based text for models and colliders. Boxes
 * are split into flat triangles, and each triangle adds three corners of its own to parallel
 * arrays of positions, normals, texture coordinates and bones. The text builders rely on those
 * arrays staying in step, because they write one running corner number for every attribute. They
 * only return strings; WriteTextFile puts a string on disk.
 */
#include "ModelText.h"

#include "Image.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace demogen
{
namespace
{
Vec3 Sub(Vec3 a, Vec3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Vec3 Unit(Vec3 v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero-length vector comes back unchanged, so a triangle without area gets a zero normal
    // instead of NaN.
    return length > 0 ? Vec3{v.x / length, v.y / length, v.z / length} : v;
}

std::string Number(float v)
{
    char text[32];
    v = v == 0.0f ? 0.0f : v; // no "-0"
    // Takes the fewest digits that read back as the same float: 0.1 stops at six and prints as
    // "0.1". Nine significant digits are enough for any finite float.
    for (int precision = 6; precision <= 9; ++precision)
    {
        std::snprintf(text, sizeof text, "%.*g", precision, double(v));
        if (std::strtof(text, nullptr) == v)
        {
            break;
        }
    }
    return text;
}

std::string FloatArray(const std::string& id, int components, const std::vector<float>& values)
{
    std::ostringstream out;
    // The count is in elements, not floats: six values with 3 components give a count of 2.
    out << "FLOAT_ARRAY_BEGIN\nFLOAT_ARRAY_ID " << id << "\nFLOAT_ARRAY_FLOAT_COUNT " << components
        << "\nFLOAT_ARRAY_COUNT " << values.size() / size_t(components) << "\nFLOAT_ARRAY\n"
        << Numbers(values) << "\nFLOAT_ARRAY_END\n";
    return out.str();
}

std::vector<float> Flatten(const std::vector<Vec3>& points)
{
    std::vector<float> values;
    values.reserve(points.size() * 3);
    for (const Vec3& p : points)
    {
        values.insert(values.end(), {p.x, p.y, p.z});
    }
    return values;
}
} // namespace

void TriangleMesh::AddTriangle(Vec3 a, Vec3 b, Vec3 c, Vec3 na, Vec3 nb, Vec3 nc, int bone)
{
    for (const Vec3& p : {a, b, c})
    {
        positions.push_back(p);
        // Texture coordinates follow the ground plane, so the textures tile across neighbours.
        uvs.push_back(p.x / 16.0f);
        // Adding z makes the texture advance with height too; without it, v would stay constant up
        // a vertical wall.
        uvs.push_back(p.y / 16.0f + p.z / 16.0f);
        bones.push_back(bone);
    }
    normals.insert(normals.end(), {na, nb, nc});
}

void TriangleMesh::AddFlat(Vec3 a, Vec3 b, Vec3 c, int bone)
{
    const Vec3 u = Sub(b, a);
    const Vec3 v = Sub(c, a);
    // The cross product ties the normal to the corner order: (0,0,0), (1,0,0), (0,1,0) gives
    // (0,0,1). Swapping two corners turns it round.
    const Vec3 n = Unit({u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x});
    AddTriangle(a, b, c, n, n, n, bone);
}

void TriangleMesh::AddBox(Vec3 lo, Vec3 hi, int bone)
{
    const Vec3 p[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                       {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    // Corners 0 to 3 go round the bottom and 4 to 7 lie above them. Each face is ordered so that
    // its normal points outwards, which holds only while lo is below hi on every axis.
    const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                             {2, 3, 7, 6}, {1, 2, 6, 5}, {3, 0, 4, 7}};
    for (const auto& f : faces)
    {
        AddFlat(p[f[0]], p[f[1]], p[f[2]], bone);
        AddFlat(p[f[0]], p[f[2]], p[f[3]], bone);
    }
}

void TriangleMesh::Append(const TriangleMesh& other)
{
    // All four arrays must grow together, or later corners would pick up another corner's normal
    // or bone.
    positions.insert(positions.end(), other.positions.begin(), other.positions.end());
    normals.insert(normals.end(), other.normals.begin(), other.normals.end());
    uvs.insert(uvs.end(), other.uvs.begin(), other.uvs.end());
    bones.insert(bones.end(), other.bones.begin(), other.bones.end());
}

std::string Numbers(const std::vector<float>& values)
{
    std::string text;
    for (size_t i = 0; i < values.size(); ++i)
    {
        if (i)
        {
            text += ' ';
        }
        text += Number(values[i]);
    }
    return text;
}

// The extra texts and the tail are inserted as they are, so a non-empty one has to bring its own
// closing line break.
std::string ModelFileText(const std::string& id, const std::string& colliderFile, const TriangleMesh& mesh,
                          const float diffuse[4], const std::string& extraTop,
                          const std::string& extraGeometry, const std::string& tail,
                          const std::string& textureFile)
{
    std::ostringstream out;
    out << "MODEL_ID\n" << id << "\n";
    if (!colliderFile.empty())
    {
        out << "COLLIDER_FILE_PATH\n" << colliderFile << "\n";
    }
    out << extraTop;
    out << "MATERIAL_BEGIN\nMATERIAL_NAME " << id << "Material\n";
    if (!textureFile.empty())
    {
        out << "TEXTURE_NAME " << id << "Texture\n";
    }
    // Ambient is 40% of the diffuse colour with alpha fixed at 1, so a diffuse red of 0.5 gives
    // 0.2.
    out << "DIFFUSE\n"
        << Numbers({diffuse[0], diffuse[1], diffuse[2], diffuse[3]}) << "\nAMBIENT\n"
        << Numbers({diffuse[0] * 0.4f, diffuse[1] * 0.4f, diffuse[2] * 0.4f, 1})
        << "\nSPECULAR\n0.1 0.1 0.1 1\n"
        << "EMMITION\n0 0 0 1\nMATERIAL_END\n";
    if (!textureFile.empty())
    {
        out << "TEXTURE_BEGIN\nTEXTURE_ID " << id << "Texture\nTEXTURE_NAME " << textureFile
            << "\nTEXTURE_END\n";
    }
    const size_t corners = mesh.positions.size();
    out << "GEOMETRY_BEGIN\nGEOMETRY_ID " << id << "Mesh\nVERTEX_COUNT " << corners << "\n" << extraGeometry;
    out << FloatArray(id + "Position", 3, Flatten(mesh.positions));
    out << FloatArray(id + "Normal", 3, Flatten(mesh.normals));
    out << FloatArray(id + "Uv", 2, mesh.uvs);
    out << "POLYGON_DATA_BEGIN\nMATERIAL_ID " << id << "Material\nVERTEX_ID " << id << "Position\nNORMAL_ID "
        << id << "Normal\nTEX_ID 1\n"
        << id << "Uv\nVERTEX_OFFSET 0\nNORMAL_OFFSET 1\nTEX_OFFSET 2\nPOLYGON_INDEX_COUNT " << corners * 3
        << "\n";
    // Position, normal and texture coordinate share one index, hence three numbers per corner: a
    // single triangle writes "0 0 0 1 1 1 2 2 2", matching the count of 9 above.
    for (size_t k = 0; k < corners; ++k)
    {
        out << (k ? " " : "") << k << ' ' << k << ' ' << k;
    }
    out << "\nPOLYGON_DATA_END\n";
    // A mesh that lies wholly on bone 0 gets no weights block; one corner on another bone is
    // enough to write weights for all corners.
    bool skinned = false;
    for (int bone : mesh.bones)
    {
        skinned = skinned || bone != 0;
    }
    if (skinned)
    {
        out << "WEIGHTS_BEGIN\nWEIGHTS_SIZE " << corners << "\nAPPLY_BONE_NUM 1\n";
        for (size_t k = 0; k < corners; ++k)
        {
            // Each corner follows a single bone with full weight, as announced by APPLY_BONE_NUM
            // 1.
            out << (k ? " " : "") << mesh.bones[k] << " 1";
        }
        out << "\nWEIGHTS_END\n";
    }
    out << "GEOMETRY_END\n" << tail;
    return out.str();
}

std::string MeshColliderText(const std::string& id, const TriangleMesh& mesh)
{
    std::ostringstream out;
    out << "MODEL_ID\n"
        << id << "\nGEOMETRY_BEGIN\nGEOMETRY_ID " << id << "Ground\nCOLLIDER_TYPE COLLIDER_TYPE_MESH\n";
    out << FloatArray("P", 3, Flatten(mesh.positions)) << FloatArray("N", 3, Flatten(mesh.normals));
    // Only position and normal are indexed here, so a triangle counts 6 indices rather than the 9
    // of a model file.
    out << "POLYGON_DATA_BEGIN\nVERTEX_ID P\nNORMAL_ID N\nPOLYGON_INDEX_COUNT " << mesh.positions.size() * 2
        << "\n";
    for (size_t k = 0; k < mesh.positions.size(); ++k)
    {
        out << (k ? " " : "") << k << ' ' << k;
    }
    out << "\nPOLYGON_DATA_END\nGEOMETRY_END\n";
    return out.str();
}

std::string CapsuleColliderText(const std::string& id, Vec3 a, Vec3 b, float radius)
{
    std::ostringstream out;
    // The capsule is given by its radius and the two end points of its axis, stored as an array of
    // two elements.
    out << "MODEL_ID\n"
        << id << "\nGEOMETRY_BEGIN\nGEOMETRY_ID " << id << "Capsule\n"
        << "COLLIDER_TYPE COLLIDER_TYPE_CAPSULE\nR " << Number(radius) << "\n"
        << FloatArray("Axis", 3, {a.x, a.y, a.z, b.x, b.y, b.z}) << "GEOMETRY_END\n";
    return out.str();
}

bool WriteTextFile(const std::string& gameDir, const std::string& relativePath, const std::string& text)
{
    const std::string path = gameDir + "/" + relativePath;
    // The "/" joined in above guarantees that a slash is found.
    const size_t slash = path.find_last_of('/');
    if (!MakeDirectories(path.substr(0, slash)))
    {
        return false;
    }
    std::ofstream file(path, std::ios::binary);
    file << text;
    // A failed open leaves the stream in a failed state, so this check reports it as well.
    return bool(file);
}
} // namespace demogen
