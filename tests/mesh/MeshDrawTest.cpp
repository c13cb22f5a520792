// What the draws of a mesh write for the GPU: nothing before the mesh is ready; then per vertex buffer a
// mesh constant block of its own (placement, group matrix, bone matrices, all transposed) and the
// material block. Recorded on a real list under the game's root signature (the list is never executed).
#include "MeshTestSupport.h"

#include "modeldata/ModelData.h"
#include "render/CCommonDevice.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <vector>

namespace
{
class MeshDrawTest : public MeshDeviceTest
{
protected:
    void SetUp() override
    {
        MeshDeviceTest::SetUp();
        m_device.m_stopOnFailure = false;
        m_device.m_device = m_bench.Device();
        ASSERT_TRUE(m_device.CreateRootSignature()) << m_device.m_failure;
        m_bench.List()->SetGraphicsRootSignature(m_device.m_rootSignature);
        ID3D12DescriptorHeap* heaps[] = {m_pool->m_heap};
        m_bench.List()->SetDescriptorHeaps(1, heaps);
    }
    void TearDown() override
    {
        m_bench.List()->Close();
        MeshDeviceTest::TearDown();
        m_device.m_device = nullptr;
    }
    CMesh* BuiltMesh()
    {
        EXPECT_TRUE(LoadFixture(L"textured.mdl"));
        CMesh* mesh = NewMesh();
        EXPECT_TRUE(mesh->BuildInUploadHeap(model, m_pool.get(), true));
        return mesh;
    }
    // The block of draw number `draw` of the mesh.
    static const MeshConstants& Block(const CMesh* mesh, uint64_t draw)
    {
        return *reinterpret_cast<const MeshConstants*>(
            static_cast<const uint8_t*>(mesh->m_mappedMeshConstants) + mesh->MeshConstantRegionOffset(draw));
    }
    static const MaterialConstants& MaterialBlock(const CConstantBuffer* material)
    {
        return *static_cast<const MaterialConstants*>(material->m_mapped);
    }

    CCommonDevice1 m_device;
};

class NotReadyDrawTest : public MeshDrawTest, public ::testing::WithParamInterface<int32_t>
{
};

TEST_P(NotReadyDrawTest, RecordsAndWritesNothing)
{
    CMesh* mesh = BuiltMesh();
    mesh->m_uploadState = GetParam();
    const size_t size = kMeshConstantBufferSize * size_t(mesh->m_meshConstantRegionCount);
    std::memset(mesh->m_mappedMeshConstants, 0xCD, size);
    CConstantBuffer* material = mesh->DrawGroup(0)->Material(1);
    std::memset(material->m_mapped, 0xCD, sizeof(MaterialConstants));
    EXPECT_FALSE(mesh->Draw(m_bench.List()));
    EXPECT_FALSE(mesh->DrawInstanced(m_bench.List(), 3));
    const uint8_t* bytes = static_cast<const uint8_t*>(mesh->m_mappedMeshConstants);
    for (size_t i = 0; i < size; ++i)
    {
        ASSERT_EQ(bytes[i], 0xCD) << i;
    }
    EXPECT_EQ(static_cast<const uint8_t*>(material->m_mapped)[0], 0xCD);
    EXPECT_EQ(mesh->m_meshConstantDraws, 0u);
}

INSTANTIATE_TEST_SUITE_P(States, NotReadyDrawTest,
                         ::testing::Values(kUploadNew, kUploadRecorded, kUploadToSubmit, kUploadSubmitted));

TEST_F(MeshDrawTest, EveryVertexBufferGetsABlockOfItsOwn)
{
    CMesh* mesh = BuiltMesh();
    mesh->m_position[0] = 10;
    mesh->m_position[1] = 20;
    mesh->m_position[2] = 30;
    mesh->Update();
    ASSERT_TRUE(mesh->Draw(m_bench.List()));
    // Two buffers in the box group, one in the ground group: three draws, three regions.
    ASSERT_EQ(mesh->m_meshConstantDraws, 3u);
    for (uint64_t draw = 0; draw < 3; ++draw)
    {
        EXPECT_EQ(mesh->MeshConstantRegionOffset(draw) % 256, 0u);
        for (uint64_t other = 0; other < draw; ++other)
        {
            EXPECT_NE(mesh->MeshConstantRegionOffset(draw), mesh->MeshConstantRegionOffset(other));
        }
        const MeshConstants& block = Block(mesh, draw);
        // The world matrix, transposed: its translation ends rows 0 to 2 of the stored form.
        EXPECT_EQ(block.worldMatrix.m[3], 10.0f);
        EXPECT_EQ(block.worldMatrix.m[7], 20.0f);
        EXPECT_EQ(block.worldMatrix.m[11], 30.0f);
        EXPECT_EQ(block.worldMatrix.m[12], 0.0f);
        EXPECT_EQ(block.rotationMatrix.m[0], 1.0f);
        for (float v : {block.reserved.x, block.reserved.y, block.reserved.z, block.reserved.w})
        {
            EXPECT_EQ(v, 0.0f);
        }
    }
    // The box group's bind-shape matrix moves by (5, 6, 7); the ground group's is the identity. Each
    // draw keeps its own, although all were written before the GPU reads any.
    EXPECT_EQ(Block(mesh, 0).groupMatrix.m[3], 5.0f);
    EXPECT_EQ(Block(mesh, 1).groupMatrix.m[11], 7.0f);
    EXPECT_EQ(Block(mesh, 2).groupMatrix.m[3], 0.0f);
    EXPECT_EQ(Block(mesh, 2).groupMatrix.m[0], 1.0f);

    // A second draw in the same frame (the other pass) takes the next regions.
    ASSERT_TRUE(mesh->DrawInstanced(m_bench.List(), 3));
    EXPECT_EQ(mesh->m_meshConstantDraws, 6u);
    EXPECT_EQ(Block(mesh, 3).groupMatrix.m[3], 5.0f);
    EXPECT_EQ(Block(mesh, 0).groupMatrix.m[3], 5.0f);
    EXPECT_EQ(Block(mesh, 2).groupMatrix.m[3], 0.0f);
}

TEST_F(MeshDrawTest, MaterialBlocksOfBothDraws)
{
    CMesh* mesh = BuiltMesh();
    for (bool instanced : {false, true})
    {
        const CConstantBuffer* grey = mesh->DrawGroup(0)->Material(1);
        const CConstantBuffer* yellow = mesh->DrawGroup(1)->Material(0);
        std::memset(grey->m_mapped, 0xCD, 256);
        std::memset(yellow->m_mapped, 0xCD, 256);
        ASSERT_TRUE(instanced ? mesh->DrawInstanced(m_bench.List(), 2) : mesh->Draw(m_bench.List()));
        const MaterialConstants& g = MaterialBlock(grey);
        EXPECT_EQ(g.diffuse.x, 0.5f) << instanced;
        EXPECT_EQ(g.diffuse.y, 0.25f);
        EXPECT_EQ(g.ambient.w, 0.4f);
        EXPECT_EQ(g.specular.x, 0.9f);
        EXPECT_EQ(g.parameter.x, 1.0f);
        EXPECT_EQ(g.parameter.y, 0.0f);
        EXPECT_EQ(g.parameter.w, 0.0f);
        // A group without the splat-map flag gets a zero splat vector...
        EXPECT_EQ(g.splat.x, 0.0f);
        EXPECT_EQ(g.splat.z, 0.0f);
        EXPECT_EQ(g.pad, 0.0f);
        // ...the splat-map group (count 9, layout 1, decal 3) gets its numbers, in both draws.
        const MaterialConstants& y = MaterialBlock(yellow);
        EXPECT_EQ(y.splat.x, 9.0f) << instanced;
        EXPECT_EQ(y.splat.y, 1.0f);
        EXPECT_EQ(y.splat.z, 3.0f);
        EXPECT_EQ(y.pad, 0.0f);
        // Nothing past the 80-byte block is written.
        EXPECT_EQ(static_cast<const uint8_t*>(grey->m_mapped)[80], 0xCD);
    }
}

TEST_F(MeshDrawTest, BoneAreaHoldsAtMostTheFirst128FinalMatrices)
{
    std::ostringstream bones;
    bones << "MODEL_ID\nMany\nBONE_ARRAY\n";
    for (int i = 0; i < 130; ++i)
    {
        bones << (i ? " " : "") << "B" << i;
    }
    bones << "\nGEOMETRY_BEGIN\nGEOMETRY_ID G\n"
          << FloatArrayBlock("P", 3, {0, 0, 0, 1, 0, 0, 0, 1, 0})
          << "POLYGON_DATA_BEGIN\nVERTEX_ID P\nVERTEX_OFFSET 0\nPOLYGON_INDEX_COUNT 3\n0 1 "
             "2\nPOLYGON_DATA_END\n"
             "GEOMETRY_END\n";
    ASSERT_TRUE(LoadMdlText(bones.str()));
    CMesh* mesh = NewMesh();
    ASSERT_TRUE(mesh->BuildInUploadHeap(model, m_pool.get(), true));
    ASSERT_EQ(mesh->BoneCount(), 130);
    for (int32_t i = 0; i < 130; ++i)
    {
        mesh->Bone(i)->finalMatrix[12] = float(i); // a row-vector translation along x
    }
    ASSERT_TRUE(mesh->Draw(m_bench.List()));
    const MeshConstants& block = Block(mesh, 0);
    for (int32_t i = 0; i < kMaxBones; ++i)
    {
        // Transposed: the translation ends the first stored row.
        EXPECT_EQ(block.boneMatrices[i].m[3], float(i)) << i;
        EXPECT_EQ(block.boneMatrices[i].m[0], 1.0f) << i;
    }
}

TEST_F(MeshDrawTest, WithoutBonesTheBoneAreaIsZero)
{
    CMesh* mesh = BuiltMesh();
    std::memset(mesh->m_mappedMeshConstants, 0xCD, kMeshConstantBufferSize);
    ASSERT_TRUE(mesh->Draw(m_bench.List()));
    const uint8_t* area = reinterpret_cast<const uint8_t*>(Block(mesh, 0).boneMatrices);
    for (size_t i = 0; i < sizeof(MeshConstants::boneMatrices); ++i)
    {
        ASSERT_EQ(area[i], 0) << i;
    }
    // Bytes of the region beyond the 8400-byte block are never written.
    EXPECT_EQ(static_cast<const uint8_t*>(mesh->m_mappedMeshConstants)[8400], 0xCD);
}

TEST_F(MeshDrawTest, ADrawThatWouldReuseARegionTheGpuHasNotReadIsRefused)
{
    CMesh* mesh = BuiltMesh();
    uint64_t gpuWaits = 0;
    mesh->m_gpuWaits = &gpuWaits;
    ASSERT_TRUE(mesh->DrawInstanced(m_bench.List(), 3)); // shadow pass
    ASSERT_TRUE(mesh->Draw(m_bench.List()));             // main pass
    const size_t size = kMeshConstantBufferSize * size_t(mesh->m_meshConstantRegionCount);
    const uint8_t* mapped = static_cast<const uint8_t*>(mesh->m_mappedMeshConstants);
    const std::vector<uint8_t> written(mapped, mapped + size);

    // A third draw in the same frame would take the first draw's regions again before the GPU has read
    // them: it records nothing and leaves every region as it was.
    mesh->m_position[0] = 99;
    mesh->Update();
    EXPECT_FALSE(mesh->Draw(m_bench.List()));
    EXPECT_FALSE(mesh->DrawInstanced(m_bench.List(), 3));
    EXPECT_EQ(mesh->m_meshConstantDraws, 6u);
    EXPECT_TRUE(std::equal(written.begin(), written.end(), mapped));

    // Once the GPU has finished the frame, the next frame draws again.
    gpuWaits += 1;
    ASSERT_TRUE(mesh->Draw(m_bench.List()));
    EXPECT_EQ(Block(mesh, 6).worldMatrix.m[3], 99.0f);
    EXPECT_TRUE(mesh->DrawInstanced(m_bench.List(), 3));
    EXPECT_FALSE(mesh->Draw(m_bench.List()));

    // Without a count of the GPU's progress, a mesh never takes a region twice.
    CMesh* unclocked = NewMesh();
    ASSERT_TRUE(unclocked->BuildInUploadHeap(model, m_pool.get(), true));
    EXPECT_TRUE(unclocked->Draw(m_bench.List()));
    EXPECT_TRUE(unclocked->Draw(m_bench.List()));
    EXPECT_FALSE(unclocked->Draw(m_bench.List()));
}

TEST_F(MeshDrawTest, RegionsWrapAfterAFramesWorth)
{
    CMesh* mesh = BuiltMesh();
    const uint64_t regions = uint64_t(mesh->m_meshConstantRegionCount);
    EXPECT_EQ(mesh->MeshConstantRegionOffset(regions), 0u);
    EXPECT_EQ(mesh->MeshConstantRegionOffset(regions + 1), kMeshConstantBufferSize);
    EXPECT_EQ(mesh->MeshConstantRegionOffset(regions - 1), (regions - 1) * kMeshConstantBufferSize);
}
} // namespace
