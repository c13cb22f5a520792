/*
 * Pins the memory layout that the C++ structures share with the shaders. One test follows a
 * translation matrix into an instance record, which keeps rows, and into mesh constants, where
 * StoreTransposed turns rows into columns. The others check the transpose itself, byte offsets of
 * chosen members, the size rule for constant buffers and that a zeroed vertex has no skin
 * influences.
 */
#include "render/GpuFormats.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

namespace
{
// A translation to (10, 20, 30), row-major for row vectors.
const float kTranslation[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};

// Reads by byte offset, as a shader would, without going through the member names. The copy avoids
// reading the structure through a pointer of another type.
float FloatAt(const void* block, size_t offset)
{
    float value;
    std::memcpy(&value, static_cast<const unsigned char*>(block) + offset, sizeof value);
    return value;
}
} // namespace

TEST(GpuFormatsTest, InstanceRecordKeepsRowsAndConstantBlocksHoldColumns)
{
    InstanceRecord record = {};
    std::memcpy(record.world.m, kTranslation, sizeof kTranslation);
    // Row 3 of the world matrix is the float4 at offset 32 + 48 = 80.
    EXPECT_EQ(FloatAt(&record, 80), 10.0f);
    EXPECT_EQ(FloatAt(&record, 84), 20.0f);
    EXPECT_EQ(FloatAt(&record, 88), 30.0f);
    EXPECT_EQ(FloatAt(&record, 92), 1.0f);

    // The matrix begins at offset 80 here, so the first group of four floats is 1, 0, 0, 10: the x
    // translation ends up at 80 + 12.
    MeshConstants constants = {};
    StoreTransposed(constants.worldMatrix, kTranslation);
    // Transposed: the translation is the fourth float of each of the first three columns.
    EXPECT_EQ(FloatAt(&constants, 80 + 12), 10.0f);
    EXPECT_EQ(FloatAt(&constants, 96 + 12), 20.0f);
    EXPECT_EQ(FloatAt(&constants, 112 + 12), 30.0f);
    EXPECT_EQ(FloatAt(&constants, 128 + 12), 1.0f);
    EXPECT_EQ(FloatAt(&constants, 80), 1.0f);
    EXPECT_EQ(FloatAt(&constants, 80 + 4), 0.0f);
}

TEST(GpuFormatsTest, TransposeSwapsEveryElement)
{
    float m[16];
    // Sixteen different values, so any wrong pair of indices shows: the 1 at row 0, column 1 must
    // move to element 4.
    for (int i = 0; i < 16; ++i)
    {
        m[i] = float(i);
    }
    Matrix4 out;
    StoreTransposed(out, m);
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            EXPECT_EQ(out.m[c * 4 + r], m[r * 4 + c]);
        }
    }
}

TEST(GpuFormatsTest, MembersSitWhereTheShadersReadThem)
{
    struct Case
    {
        const char* member;
        size_t offset;
        size_t expected;
    };
    // For arrays an element other than the first is checked, which covers both the start and the
    // element size: 127 matrices of 64 bytes are 8128, so boneMatrices must begin at 208 to reach
    // 8336.
    const Case cases[] = {
        {"MeshVertex.skin[7]", offsetof(MeshVertex, skin) + 7 * sizeof(SkinInfluence), 104},
        {"InstanceRecord.normal row 3", offsetof(InstanceRecord, normal) + 48, 144},
        {"SceneConstants.lightProjection[2]", offsetof(SceneConstants, lightProjection) + 2 * sizeof(Matrix4),
         320},
        {"SceneConstants.lightColor[15]", offsetof(SceneConstants, lightColor) + 15 * sizeof(Float4), 624},
        {"MeshConstants.boneMatrices[127]", offsetof(MeshConstants, boneMatrices) + 127 * sizeof(Matrix4),
         8336},
        {"MaterialConstants.splat", offsetof(MaterialConstants, splat), 64},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.offset, c.expected) << c.member;
    }
    // Direct3D 12 requires the size of a constant buffer view to be a multiple of 256 bytes.
    EXPECT_EQ(kSceneConstantBufferSize % 256, 0u);
    EXPECT_EQ(kMeshConstantBufferSize % 256, 0u);
    EXPECT_EQ(kMaterialConstantBufferSize % 256, 0u);
}

TEST(GpuFormatsTest, VertexWithoutSkinHasZeroInfluences)
{
    MeshVertex vertex = {};
    for (const SkinInfluence& influence : vertex.skin)
    {
        EXPECT_EQ(influence.boneIndex, 0.0f);
        EXPECT_EQ(influence.weight, 0.0f);
    }
}
