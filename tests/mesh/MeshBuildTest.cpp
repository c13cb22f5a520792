// The mesh build on a real device: draw groups and their lists, materials, the texture range in the pool,
// the bounding box, upload states and what Release gives back; both builds alike where they should be.
#include "MeshTestSupport.h"

#include "modeldata/ModelData.h"

#include <clocale>
#include <cstring>
#include <thread>

namespace
{
// Selects which of the two build functions a parameterised test calls. Every TEST_P below runs
// once per value, so a plain expectation there holds for both roads, and one that differs has to
// ask GetParam().
enum class Road
{
    UploadHeap,
    DefaultHeap
};

class MeshBuildTest : public MeshDeviceTest, public ::testing::WithParamInterface<Road>
{
protected:
    // Sends the fixture's current model and pool down the road under test. The model has to be
    // loaded with LoadFixture or LoadMdlText first, because this helper passes on whatever the
    // fixture holds.
    bool Build(CMesh* mesh, bool skinned = true)
    {
        return GetParam() == Road::UploadHeap ? mesh->BuildInUploadHeap(model, m_pool.get(), skinned)
                                              : mesh->BuildInDefaultHeap(model, m_pool.get(), skinned);
    }
};

TEST_P(MeshBuildTest, NullModelDataBuildsNothing)
{
    CMesh* mesh = NewMesh();
    // Build() would pass the fixture's model, so the null is handed to each function directly. A
    // refused build has to leave the mesh as constructed, with not even the pool remembered.
    EXPECT_FALSE(GetParam() == Road::UploadHeap ? mesh->BuildInUploadHeap(nullptr, m_pool.get(), true)
                                                : mesh->BuildInDefaultHeap(nullptr, m_pool.get(), true));
    EXPECT_EQ(mesh->m_uploadState, kUploadNew);
    EXPECT_EQ(mesh->m_pool, nullptr);
    EXPECT_EQ(mesh->DrawGroupCount(), 0);
    EXPECT_EQ(mesh->m_meshConstantBuffer, nullptr);
}

TEST_P(MeshBuildTest, DrawGroupsFollowGeometriesAndPolygonLists)
{
    ASSERT_TRUE(LoadFixture(L"textured.mdl"));
    CMesh* mesh = NewMesh();
    // A new mesh starts with m_skinned at 1, so only passing false shows that the argument reaches
    // the mesh.
    ASSERT_TRUE(Build(mesh, false));
    EXPECT_STREQ(mesh->m_name, L"Crate");
    EXPECT_EQ(mesh->m_skinned, 0);
    EXPECT_EQ(mesh->m_splatMapCount, 9);
    EXPECT_EQ(mesh->m_splatMapTextureLayout, 1);
    ASSERT_EQ(mesh->DrawGroupCount(), 2);

    const CDrawGroup* box = mesh->DrawGroup(0);
    ASSERT_EQ(box->BufferCount(), 2);
    EXPECT_EQ(box->VertexCount(0), 3);
    EXPECT_EQ(box->VertexCount(1), 6);
    // The upper half of each vertex-count element stays zero.
    EXPECT_EQ(box->m_vertexCounts->At<int32_t>(1)[1], 0);
    for (int32_t j = 0; j < 2; ++j)
    {
        const D3D12_VERTEX_BUFFER_VIEW* view = box->View(j);
        EXPECT_EQ(view->BufferLocation, box->VertexBuffer(j)->GetGPUVirtualAddress());
        // One vertex takes 112 bytes, so the two lists need 3 * 112 = 336 and 6 * 112 = 672 bytes.
        // View and resource have to agree exactly: a larger view would let the GPU read past the
        // end of the buffer.
        EXPECT_EQ(view->SizeInBytes, uint32_t(box->VertexCount(j)) * 112u);
        EXPECT_EQ(view->StrideInBytes, 112u);
        EXPECT_EQ(DescOf(box->VertexBuffer(j)).Width, uint64_t(box->VertexCount(j)) * 112u);
    }
    // The first list names a material the model lacks: a null entry keeps the lists in step.
    EXPECT_EQ(box->Material(0), nullptr);
    ASSERT_NE(box->Material(1), nullptr);
    // The matrix is in row-vector form, with its translation in elements 12 to 14. The draw code
    // transposes it later, so the values must not be transposed yet here.
    EXPECT_EQ(box->m_groupMatrix[12], 5.0f);
    EXPECT_EQ(box->m_groupMatrix[14], 7.0f);
    EXPECT_EQ(box->m_splatMap, 0);

    const CDrawGroup* ground = mesh->DrawGroup(1);
    EXPECT_EQ(ground->m_splatMap, 1);
    EXPECT_EQ(ground->m_splatMapDecalTextureNum, 3);
    EXPECT_EQ(ground->m_groupMatrix[12], 0.0f);
}

TEST_P(MeshBuildTest, MaterialsCopyColoursAndNameTheirTextureSlot)
{
    ASSERT_TRUE(LoadFixture(L"textured.mdl"));
    CMesh* mesh = NewMesh();
    ASSERT_TRUE(Build(mesh));
    // Index 1, because the first list of this group has a null material. Materials are looked up
    // by the position of their polygon list, not by a count of the materials that were found.
    const CConstantBuffer* grey = mesh->DrawGroup(0)->Material(1);
    EXPECT_EQ(grey->m_diffuse[1], 0.25f);
    EXPECT_EQ(grey->m_ambient[3], 0.4f);
    EXPECT_EQ(grey->m_specular[0], 0.9f);
    EXPECT_EQ(grey->m_emission[1], 1.0f);
    ASSERT_NE(grey->m_buffer, nullptr);
    EXPECT_NE(grey->m_mapped, nullptr);
    // Direct3D 12 wants constant buffer views sized in multiples of 256 bytes, so the small
    // material block still gets a buffer of 256.
    EXPECT_EQ(DescOf(grey->m_buffer).Width, 256u);
    // Grey names the second texture record, Yellow the third.
    EXPECT_EQ(grey->m_textureDescriptorIndex, int64_t(mesh->m_firstTextureIndex) + 1);
    ASSERT_NE(grey->m_texture, nullptr);
    // m_texture is dereferenced once before the comparison: it points at a place that holds the
    // resource pointer, not at the resource itself.
    EXPECT_EQ(*grey->m_texture, mesh->Texture(1));
    const CConstantBuffer* yellow = mesh->DrawGroup(1)->Material(0);
    EXPECT_EQ(yellow->m_textureDescriptorIndex, int64_t(mesh->m_firstTextureIndex) + 2);
    EXPECT_EQ(*yellow->m_texture, mesh->Texture(2));
}

TEST_P(MeshBuildTest, TexturesTakeOneRangeAndReleaseGivesAllOfItBack)
{
    uint64_t before = 0;
    D3D12_CPU_DESCRIPTOR_HANDLE handle;
    // Occupying slots 0 to 11 first moves the mesh's range away from 0, so an index counted from
    // the mesh's own start instead of the pool's would show up.
    ASSERT_TRUE(m_pool->AllocateRange(&before, &handle, 12)); // what start-up holds
    ASSERT_TRUE(LoadFixture(L"textured.mdl"));
    CMesh* mesh = NewMesh();
    ASSERT_TRUE(Build(mesh));
    EXPECT_EQ(mesh->m_firstTextureIndex, 12u);
    EXPECT_EQ(mesh->m_textureRangeCount, 3);
    ASSERT_EQ(mesh->TextureCount(), 3);
    for (int32_t i = 0; i < 3; ++i)
    {
        // A used slot carries the first index of its range plus one, which leaves 0 free to mean
        // an unused slot. The range starting at 12 therefore marks slots 12, 13 and 14 with 13.
        EXPECT_EQ(m_pool->UsedMark(12 + uint64_t(i)), 13) << i;
        ASSERT_NE(mesh->Texture(i), nullptr);
    }
    EXPECT_EQ(m_pool->UsedMark(15), 0);
    // Texture 0 is 8 x 8: levels 8, 4, 2, 1.
    const D3D12_RESOURCE_DESC quadrants = DescOf(mesh->Texture(0));
    EXPECT_EQ(quadrants.Width, 8u);
    EXPECT_EQ(quadrants.MipLevels, 4);
    EXPECT_EQ(quadrants.Format, DXGI_FORMAT_R8G8B8A8_UNORM);

    mesh->Release();
    for (int32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(m_pool->UsedMark(12 + uint64_t(i)), 0) << i;
    }
    // The neighbouring range started at 0, so its mark is 0 + 1. It has to survive the release of
    // the mesh's range right behind it.
    EXPECT_EQ(m_pool->UsedMark(11), 1);
    EXPECT_EQ(mesh->m_uploadState, kUploadNew);
    EXPECT_EQ(mesh->TextureCount(), 0);
    EXPECT_EQ(mesh->DrawGroupCount(), 0);
    EXPECT_EQ(mesh->m_firstTextureIndex, 0u);
    uint64_t again = 0;
    // Cleared marks alone would not prove that the slots can be used again. A new range of the
    // same size has to land on 12, not behind the old one at 15.
    ASSERT_TRUE(m_pool->AllocateRange(&again, &handle, 3));
    EXPECT_EQ(again, 12u);
}

TEST_P(MeshBuildTest, WithoutTextureRecordsNoSlotIsReserved)
{
    ASSERT_TRUE(LoadMdlText("MODEL_ID\nPlain\nGEOMETRY_BEGIN\nGEOMETRY_ID G\n" +
                            FloatArrayBlock("P", 3, {0, 0, 0, 1, 0, 0, 0, 1, 0}) +
                            "POLYGON_DATA_BEGIN\nVERTEX_ID P\nVERTEX_OFFSET 0\nPOLYGON_INDEX_COUNT 3\n0 1 2\n"
                            "POLYGON_DATA_END\nGEOMETRY_END\n"));
    CMesh* mesh = NewMesh();
    ASSERT_TRUE(Build(mesh));
    EXPECT_EQ(mesh->m_textureRangeCount, 0);
    EXPECT_EQ(mesh->TextureCount(), 0);
    EXPECT_EQ(m_pool->UsedMark(0), 0);
    // The single vertex buffer is the only resource with data to copy here, so the default-heap
    // road keeps one upload buffer and the other road none.
    EXPECT_EQ(mesh->m_pendingUploadBuffers->count, GetParam() == Road::UploadHeap ? 0 : 1);
}

TEST_P(MeshBuildTest, AFullPoolLeavesTheMeshWithoutTexturesAndOtherOwnersUntouched)
{
    uint64_t first = 0;
    D3D12_CPU_DESCRIPTOR_HANDLE handle;
    // Leaves two free slots, one short of the three the model's textures need. The reservation
    // fails as a whole, yet the build still succeeds.
    ASSERT_TRUE(m_pool->AllocateRange(&first, &handle, kDescriptorPoolSlots - 2));
    ASSERT_TRUE(LoadFixture(L"textured.mdl"));
    CMesh* mesh = NewMesh();
    ASSERT_TRUE(Build(mesh));
    EXPECT_EQ(mesh->m_textureRangeCount, 0);
    // The list keeps one entry per record, none loaded, and no material points at a texture.
    ASSERT_EQ(mesh->TextureCount(), 3);
    for (int32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(mesh->Texture(i), nullptr);
    }
    // -1 stands for no texture, since 0 is a valid slot in the pool.
    EXPECT_EQ(mesh->DrawGroup(0)->Material(1)->m_textureDescriptorIndex, -1);
    EXPECT_EQ(mesh->DrawGroup(0)->Material(1)->m_texture, nullptr);
    // With a range count of 0, Release must free nothing. The checks below look at the first and
    // last slot of the other owner's range and at the first of the two slots that were free all
    // along.
    mesh->Release();
    EXPECT_EQ(m_pool->UsedMark(0), 1);
    EXPECT_EQ(m_pool->UsedMark(kDescriptorPoolSlots - 3), 1);
    EXPECT_EQ(m_pool->UsedMark(kDescriptorPoolSlots - 2), 0);
}

TEST_P(MeshBuildTest, BoxAndCentreOfThePositions)
{
    ASSERT_TRUE(LoadFixture(L"textured.mdl"));
    CMesh* mesh = NewMesh();
    ASSERT_TRUE(Build(mesh));
    // Box geometry spans -1..1 on every axis, the ground lies inside it.
    EXPECT_EQ(mesh->m_boundingBox.corners[0][0], -1.0f);
    EXPECT_EQ(mesh->m_boundingBox.corners[0][2], -1.0f);
    EXPECT_EQ(mesh->m_boundingBox.corners[6][0], 1.0f);
    EXPECT_EQ(mesh->m_boundingBox.corners[6][1], 1.0f);
    EXPECT_EQ(mesh->m_boundingBox.corners[6][2], 1.0f);
    // The centre is halfway between the extremes, (-1 + 1) / 2 = 0 on each axis. The loop also
    // covers the fourth component, which is 0 and not 1.
    for (int a = 0; a < 4; ++a)
    {
        EXPECT_EQ(mesh->m_centre[a], 0.0f) << a;
    }
}

TEST_P(MeshBuildTest, WithoutPositionsTheStartingBoxStays)
{
    ASSERT_TRUE(LoadMdlText("MODEL_ID\nFlat\nGEOMETRY_BEGIN\nGEOMETRY_ID G\n" +
                            FloatArrayBlock("N", 3, {0, 0, 1}) +
                            "POLYGON_DATA_BEGIN\nNORMAL_ID N\nNORMAL_OFFSET 0\nPOLYGON_INDEX_COUNT 3\n0 0 0\n"
                            "POLYGON_DATA_END\nGEOMETRY_END\n"));
    CMesh* mesh = NewMesh();
    ASSERT_TRUE(Build(mesh));
    // The box starts inside out, minima at 10000 and maxima at -10000, so that the first position
    // replaces both. With only normals in the model nothing does, and the midpoint of the two
    // starting values is still 0.
    EXPECT_EQ(mesh->m_boundingBox.corners[0][0], 10000.0f);
    EXPECT_EQ(mesh->m_boundingBox.corners[1][1], -10000.0f);
    EXPECT_EQ(mesh->m_boundingBox.corners[7][2], -10000.0f);
    EXPECT_EQ(mesh->m_centre[0], 0.0f);
    EXPECT_EQ(mesh->m_centre[1], 0.0f);
    EXPECT_EQ(mesh->m_centre[2], 0.0f);
}

TEST_P(MeshBuildTest, ListsWithoutACompleteGroupMakeNoBuffer)
{
    // The first list reads its position index at offset 2, so even one vertex needs three indices
    // and two are too few. The second list has three indices but names no input to read with them.
    ASSERT_TRUE(
        LoadMdlText("MODEL_ID\nShort\nGEOMETRY_BEGIN\nGEOMETRY_ID G\n" + FloatArrayBlock("P", 3, {0, 0, 0}) +
                    "POLYGON_DATA_BEGIN\nVERTEX_ID P\nVERTEX_OFFSET 2\nPOLYGON_INDEX_COUNT 2\n0 0\n"
                    "POLYGON_DATA_END\nPOLYGON_DATA_BEGIN\nPOLYGON_INDEX_COUNT 3\n0 0 0\nPOLYGON_DATA_END\n"
                    "GEOMETRY_END\n"));
    CMesh* mesh = NewMesh();
    ASSERT_TRUE(Build(mesh));
    // The geometry still gets its draw group. The skipped lists add no null material either, so
    // materials and vertex buffers keep matching by index.
    ASSERT_EQ(mesh->DrawGroupCount(), 1);
    EXPECT_EQ(mesh->DrawGroup(0)->BufferCount(), 0);
    EXPECT_EQ(mesh->DrawGroup(0)->m_materials->count, 0);
}

TEST_P(MeshBuildTest, UploadStateAndPendingBuffersOfEachRoad)
{
    ASSERT_TRUE(LoadFixture(L"textured.mdl"));
    CMesh* mesh = NewMesh(3);
    ASSERT_TRUE(Build(mesh));
    EXPECT_EQ(mesh->m_pool, m_pool.get());
    EXPECT_EQ(mesh->m_loaderSlotIndex, 3);
    if (GetParam() == Road::UploadHeap)
    {
        EXPECT_EQ(mesh->m_uploadState, kUploadReady);
        EXPECT_EQ(mesh->m_pendingUploadBuffers->count, 0);
    }
    else
    {
        // One upload buffer per texture and per vertex buffer.
        EXPECT_EQ(mesh->m_uploadState, kUploadRecorded);
        EXPECT_EQ(mesh->m_pendingUploadBuffers->count, 3 + 3);
    }
    // The mesh constant buffer holds its own block for every draw of a frame.
    ASSERT_NE(mesh->m_meshConstantBuffer, nullptr);
    EXPECT_NE(mesh->m_mappedMeshConstants, nullptr);
    // The factor 3 is the number of vertex buffers, two in the box group and one in the ground
    // group, as each buffer's draw takes a region of its own.
    EXPECT_EQ(mesh->m_meshConstantRegionCount, 3 * kMeshConstantDrawsPerFrame);
    // A region is the 8400-byte constant block rounded up to the next multiple of 256: 33 * 256 =
    // 8448. Without the rounding the second region would start at an address that a constant
    // buffer view cannot use.
    EXPECT_EQ(DescOf(mesh->m_meshConstantBuffer).Width, 8448u * uint64_t(mesh->m_meshConstantRegionCount));
}

TEST_P(MeshBuildTest, TexturesTheDeviceCannotMakeStillGiveTheirSlotsBack)
{
    ASSERT_TRUE(LoadFixture(L"textured.mdl"));
    // A mesh without a device decodes its images but can make none of its resources.
    CMesh* mesh = new CMesh(nullptr, m_slots.m_lists[0], 0);
    m_meshes.push_back(mesh);
    ASSERT_TRUE(Build(mesh));
    // The range is reserved by the number of texture records, whether or not the resources can be
    // made. Release therefore has to go by the range count and not by the textures that exist.
    EXPECT_EQ(mesh->m_textureRangeCount, 3);
    ASSERT_EQ(mesh->TextureCount(), 3);
    EXPECT_EQ(mesh->Texture(0), nullptr);
    EXPECT_EQ(m_pool->UsedMark(2), 1);
    EXPECT_EQ(mesh->DrawGroupCount(), 2);
    EXPECT_EQ(mesh->DrawGroup(0)->BufferCount(), 0);
    mesh->Release();
    for (uint64_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(m_pool->UsedMark(i), 0) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, MeshBuildTest, ::testing::Values(Road::UploadHeap, Road::DefaultHeap),
                         [](const ::testing::TestParamInfo<Road>& info) {
                             // Names the instances after their road, so a failure reads UploadHeap
                             // or DefaultHeap instead of an index.
                             return info.param == Road::UploadHeap ? std::string("UploadHeap")
                                                                   : std::string("DefaultHeap");
                         });

TEST_F(MeshDeviceTest, ConstructorDefaults)
{
    CMesh* mesh = NewMesh(5);
    EXPECT_EQ(mesh->m_loaderSlotIndex, 5);
    EXPECT_EQ(mesh->m_loaderCommandList, m_slots.m_lists[5]);
    EXPECT_EQ(mesh->m_device, m_bench.Device());
    EXPECT_EQ(mesh->m_uploadState, kUploadNew);
    EXPECT_EQ(mesh->m_skinned, 1);
    EXPECT_EQ(mesh->m_animationSpeed, 1.0f);
    EXPECT_EQ(mesh->m_materialParameter, 1.0f);
    EXPECT_EQ(mesh->m_worldMatrix[0], 1.0f);
    EXPECT_EQ(mesh->m_worldMatrix[15], 1.0f);
    // Unlike the world matrix, the rotation matrix does not start as the identity, whose first
    // element would be 1.
    EXPECT_EQ(mesh->m_rotationMatrix[0], 0.0f);
    EXPECT_EQ(mesh->m_scale[2], 1.0f);
    EXPECT_EQ(mesh->m_position[3], 1.0f);
    EXPECT_EQ(mesh->m_rotation[3], 1.0f);
    EXPECT_STREQ(mesh->m_name, L"");
    // Minima start at 10000, maxima at -10000.
    EXPECT_EQ(mesh->m_boundingBox.corners[1][0], 10000.0f);
    EXPECT_EQ(mesh->m_boundingBox.corners[1][1], -10000.0f);
    EXPECT_EQ(mesh->m_boundingBox.corners[3][0], -10000.0f);
    EXPECT_EQ(mesh->m_boundingBox.corners[4][2], -10000.0f);
}
} // namespace

namespace
{
TEST_F(MeshDeviceTest, AnImageWithSeveralFramesGivesAnArrayWithItsFirstSliceFilled)
{
    ASSERT_TRUE(LoadFixture(L"frames.mdl"));
    CMesh* mesh = NewMesh();
    ASSERT_TRUE(mesh->BuildInUploadHeap(model, m_pool.get(), false));
    ID3D12Resource* texture = mesh->Texture(0);
    ASSERT_NE(texture, nullptr);
    const D3D12_RESOURCE_DESC desc = DescOf(texture);
    EXPECT_EQ(desc.DepthOrArraySize, 2);
    // 4 x 2 pixels: levels 4 x 2, 2 x 1, 1 x 1.
    EXPECT_EQ(desc.MipLevels, 3);
    Pixels first;
    // Subresource 0 is the largest level of the first array slice, the slice that the build fills.
    ASSERT_TRUE(m_bench.ReadBack(texture, 0, D3D12_RESOURCE_STATE_COMMON, first));
    ASSERT_EQ(first.width, 4u);
    const uint32_t colour[3] = {10, 20, 30};
    for (int c = 0; c < 3; ++c)
    {
        // Pixel (3, 1) is the last one of the 4 x 2 level, so it is right only if the second row
        // was copied to its proper place too.
        EXPECT_EQ(first.Channel(3, 1, c), colour[c]) << c;
    }
}
} // namespace

namespace
{
TEST_F(MeshDeviceTest, LoaderThreadsBuildingAtOnceGetRangesOfTheirOwn)
{
    constexpr int kLoaders = 8;
    CModelData* data[kLoaders] = {};
    CMesh* meshes[kLoaders] = {};
    for (int i = 0; i < kLoaders; ++i)
    {
        // Every mesh is made before the first thread starts and gets its own loader slot, hence
        // its own command list. Direct3D 12 command lists must not be recorded from several
        // threads at once.
        meshes[i] = NewMesh(i);
    }
    std::vector<std::thread> loaders;
    for (int i = 0; i < kLoaders; ++i)
    {
        loaders.emplace_back(
            [&, i]
            {
                _wsetlocale(LC_ALL, L"Japanese");
                data[i] = new CModelData();
                data[i]->LoadMdl(L"fixtures/textured.mdl");
                // Odd loaders take one road and even ones the other, so both compete for the same
                // pool at the same time.
                if (i % 2)
                {
                    meshes[i]->BuildInUploadHeap(data[i], m_pool.get(), true);
                }
                else
                {
                    meshes[i]->BuildInDefaultHeap(data[i], m_pool.get(), true);
                }
            });
    }
    // Nothing the loaders wrote is read before this point. Joining also has to come before the
    // vector is destroyed, since destroying a thread that is still joinable ends the program.
    for (std::thread& loader : loaders)
    {
        loader.join();
    }
    // One entry per slot that eight meshes with three textures need, -1 meaning unclaimed. All 24
    // slots found have to be below 24 and different from each other, so the ranges fill slots 0 to
    // 23 with neither overlap nor gap.
    std::vector<int> owners(kLoaders * 3, -1);
    for (int i = 0; i < kLoaders; ++i)
    {
        ASSERT_EQ(meshes[i]->m_textureRangeCount, 3) << i;
        for (uint64_t k = 0; k < 3; ++k)
        {
            const uint64_t slot = meshes[i]->m_firstTextureIndex + k;
            ASSERT_LT(slot, owners.size());
            EXPECT_EQ(owners[slot], -1) << "slot " << slot << " reserved twice";
            owners[slot] = i;
            // All three slots carry the mark of their own range's start: a range beginning at 6
            // marks slots 6, 7 and 8 with 7.
            EXPECT_EQ(m_pool->UsedMark(slot), int32_t(meshes[i]->m_firstTextureIndex + 1));
        }
        EXPECT_EQ(meshes[i]->TextureCount(), 3);
    }
    for (int i = 0; i < kLoaders; ++i)
    {
        meshes[i]->Release();
        // The loaders created these models with new, apart from the fixture's own model, so the
        // test has to free them itself.
        data[i]->Clear();
        delete data[i];
    }
    for (uint64_t slot = 0; slot < owners.size(); ++slot)
    {
        EXPECT_EQ(m_pool->UsedMark(slot), 0) << slot;
    }
}
} // namespace
