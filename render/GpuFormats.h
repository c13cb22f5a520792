// Records the CPU writes for the GPU: vertices, instance records and constant blocks. The input layouts of
// the pipelines and the shader programs read them byte for byte, so their sizes and offsets are checked at
// compile time. Matrices in constant blocks are stored transposed (first float4 = first column); the
// matrices of InstanceRecord are stored as rows.
#pragma once

#include <cstddef>
#include <cstdint>

struct Float2
{
    float x, y;
};

struct Float3
{
    float x, y, z;
};

struct Float4
{
    float x, y, z, w;
};

// 64-byte 4x4 float matrix, 16 floats in the order they are stored.
struct Matrix4
{
    float m[16];
};

// One skin influence of a vertex: the bone's position in the mesh's all-bones list, and its weight.
struct SkinInfluence
{
    float boneIndex;
    float weight;
};

struct MeshVertex
{
    Float3 position;
    Float3 normal;
    Float4 color;
    Float2 uv;
    SkinInfluence skin[8];
};

struct QuadVertex
{
    Float3 position;
    Float3 normal;
    Float2 uv;
};

struct InstanceRecord
{
    Float4 position; // INSTANCE_DATA 0
    Float4 data;     // INSTANCE_DATA 1: x holds the shadow slice in shadow records
    Matrix4 world;   // INSTANCE_MATRIX 0..3, rows
    Matrix4 normal;  // INSTANCE_NORMAL_MATRIX 0..3, rows
};

struct SceneConstants
{
    Matrix4 view;
    Matrix4 projection;
    Matrix4 lightView;
    Matrix4 lightProjection[3];
    Float4 lightColor[16];
    Float4 lightPosition[16];
    Float4 eyePosition;
    Float4 targetPosition;
    Float4 frameParams;
    Float4 scroll;
};

constexpr int kMaxBones = 128;

struct MeshConstants
{
    Float4 reserved;
    Matrix4 groupMatrix;
    Matrix4 worldMatrix;
    Matrix4 rotationMatrix;
    Matrix4 boneMatrices[kMaxBones];
};

struct MaterialConstants
{
    Float4 diffuse;
    Float4 ambient;
    Float4 specular;
    Float4 parameter; // (material parameter, 0, 0, 0)
    Float3 splat;     // (splat-map count, texture layout, decal texture number)
    float pad;
};

// Sizes of the upload buffers that hold the constant blocks (multiples of 256).
constexpr uint64_t kSceneConstantBufferSize = 2560;
constexpr uint64_t kMeshConstantBufferSize = 8448;
constexpr uint64_t kMaterialConstantBufferSize = 256;

static_assert(sizeof(MeshVertex) == 112, "MeshVertex layout");
static_assert(offsetof(MeshVertex, normal) == 12 && offsetof(MeshVertex, color) == 24, "MeshVertex layout");
static_assert(offsetof(MeshVertex, uv) == 40 && offsetof(MeshVertex, skin) == 48, "MeshVertex layout");
static_assert(sizeof(QuadVertex) == 32, "QuadVertex layout");
static_assert(offsetof(QuadVertex, normal) == 12 && offsetof(QuadVertex, uv) == 24, "QuadVertex layout");
static_assert(sizeof(InstanceRecord) == 160, "InstanceRecord layout");
static_assert(offsetof(InstanceRecord, data) == 16 && offsetof(InstanceRecord, world) == 32,
              "InstanceRecord layout");
static_assert(offsetof(InstanceRecord, normal) == 96, "InstanceRecord layout");
static_assert(sizeof(SceneConstants) == 960, "SceneConstants layout");
static_assert(offsetof(SceneConstants, projection) == 64 && offsetof(SceneConstants, lightView) == 128,
              "SceneConstants layout");
static_assert(offsetof(SceneConstants, lightProjection) == 192 && offsetof(SceneConstants, lightColor) == 384,
              "SceneConstants layout");
static_assert(offsetof(SceneConstants, lightPosition) == 640 && offsetof(SceneConstants, eyePosition) == 896,
              "SceneConstants layout");
static_assert(offsetof(SceneConstants, targetPosition) == 912 && offsetof(SceneConstants, frameParams) == 928,
              "SceneConstants layout");
static_assert(offsetof(SceneConstants, scroll) == 944, "SceneConstants layout");
static_assert(sizeof(MeshConstants) == 8400, "MeshConstants layout");
static_assert(offsetof(MeshConstants, groupMatrix) == 16 && offsetof(MeshConstants, worldMatrix) == 80,
              "MeshConstants layout");
static_assert(offsetof(MeshConstants, rotationMatrix) == 144 && offsetof(MeshConstants, boneMatrices) == 208,
              "MeshConstants layout");
static_assert(sizeof(MaterialConstants) == 80, "MaterialConstants layout");
static_assert(offsetof(MaterialConstants, parameter) == 48 && offsetof(MaterialConstants, splat) == 64,
              "MaterialConstants layout");
static_assert(sizeof(SceneConstants) <= kSceneConstantBufferSize &&
                  sizeof(MeshConstants) <= kMeshConstantBufferSize &&
                  sizeof(MaterialConstants) <= kMaterialConstantBufferSize,
              "constant blocks fit their buffers");

// Stores the transpose of a row-major matrix, the form constant blocks hold.
inline void StoreTransposed(Matrix4& out, const float* rowMajor)
{
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            out.m[c * 4 + r] = rowMajor[r * 4 + c];
        }
    }
}
