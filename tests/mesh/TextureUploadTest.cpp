// The video-memory texture loader's recording step: with its upload buffer it fills the buffer and records
// the copies of every level; without one (creation failed) it records nothing, maps nothing and drops
// the texture, so the mesh never keeps a texture whose pixels cannot arrive.
#include "MeshTestSupport.h"

#include "render/TexImage.h"

namespace
{
class TextureUploadTest : public MeshDeviceTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first because it supplies the device that the texture below is
        // created on.
        MeshDeviceTest::SetUp();
        DirectX::TexMetadata metadata;
        DirectX::ScratchImage image;
        ASSERT_TRUE(SUCCEEDED(DirectX::LoadFromWICFile(
            L"fixtures/quadrants.png",
            DirectX::WIC_FLAGS(DirectX::WIC_FLAGS_FORCE_RGB | DirectX::WIC_FLAGS_ALL_FRAMES), &metadata,
            image)));
        // A level count of 0 asks for the full chain down to one texel, so the tests have smaller
        // levels to copy besides level 0.
        ASSERT_TRUE(
            SUCCEEDED(DirectX::GenerateMipMaps(image.GetImages(), image.GetImageCount(), image.GetMetadata(),
                                               DirectX::TEX_FILTER_DEFAULT, 0, m_chain)));
        // The resource takes its format, size and level count from the chain, so each level in
        // memory has a subresource of the same shape to land in.
        const DirectX::TexMetadata& chain = m_chain.GetMetadata();
        const CD3DX12_RESOURCE_DESC desc =
            CD3DX12_RESOURCE_DESC::Tex2D(chain.format, chain.width, uint32_t(chain.height),
                                         uint16_t(chain.arraySize), uint16_t(chain.mipLevels));
        const CD3DX12_HEAP_PROPERTIES heap(D3D12_HEAP_TYPE_DEFAULT);
        // Created in the copy destination state, so copies can be recorded into it at once. The
        // fixture never releases this reference: each test passes it on.
        ASSERT_TRUE(SUCCEEDED(m_bench.Device()->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc,
                                                                        D3D12_RESOURCE_STATE_COPY_DEST,
                                                                        nullptr, IID_PPV_ARGS(&m_texture))));
    }

    DirectX::ScratchImage m_chain;
    ID3D12Resource* m_texture = nullptr;
};

struct FailureCase
{
    // The creation result handed to the loader, then the result the loader must answer with.
    HRESULT created;
    HRESULT result;
};

class FailedUploadBufferTest : public TextureUploadTest, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(FailedUploadBufferTest, RecordsNothingAndReleasesTheTexture)
{
    CMesh* mesh = NewMesh();
    ID3D12Resource* held = m_texture;
    // The second reference keeps the object alive after the loader's release, so its count can
    // still be read: 2 here, 1 after the loader, 0 after the last line.
    held->AddRef();
    ID3D12Resource* texture = m_texture;
    // The loader gets the address of a local pointer, so it can null the caller's pointer as well
    // as release the texture.
    EXPECT_EQ(mesh->RecordTextureUpload(&texture, nullptr, GetParam().created, m_chain), GetParam().result);
    EXPECT_EQ(texture, nullptr);
    EXPECT_EQ(mesh->m_pendingUploadBuffers->count, 0);
    // The loader let go of the texture: only the reference taken here is left.
    EXPECT_EQ(held->Release(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Failures, FailedUploadBufferTest,
                         ::testing::Values(FailureCase{E_OUTOFMEMORY, E_OUTOFMEMORY},
                                           // Reported as made, yet no buffer came back.
                                           FailureCase{S_OK, E_FAIL}));

TEST_F(TextureUploadTest, WithItsBufferEveryLevelIsCopied)
{
    // The mesh records into the list of this slot, which the test later closes and executes
    // itself.
    const int32_t slot = m_slots.Take();
    CMesh* mesh = NewMesh(slot);
    const CD3DX12_HEAP_PROPERTIES heap(D3D12_HEAP_TYPE_UPLOAD);
    const CD3DX12_RESOURCE_DESC desc = CD3DX12_RESOURCE_DESC::Buffer(64 * 1024);
    ID3D12Resource* upload = nullptr;
    ASSERT_TRUE(SUCCEEDED(m_bench.Device()->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc,
                                                                    D3D12_RESOURCE_STATE_GENERIC_READ,
                                                                    nullptr, IID_PPV_ARGS(&upload))));
    ID3D12Resource* texture = m_texture;
    ASSERT_EQ(mesh->RecordTextureUpload(&texture, upload, S_OK, m_chain), S_OK);
    EXPECT_EQ(texture, m_texture);
    // The GPU reads the upload buffer only when the list executes, so the mesh has to hold on to
    // it after recording.
    ASSERT_EQ(mesh->m_pendingUploadBuffers->count, 1);
    EXPECT_EQ(mesh->m_pendingUploadBuffers->PointerAt<ID3D12Resource>(0), upload);

    // A command list must be closed before a queue accepts it.
    m_slots.CloseList(slot);
    ID3D12CommandList* list = m_slots.m_lists[slot];
    m_bench.Queue()->ExecuteCommandLists(1, &list);
    ASSERT_TRUE(m_bench.Execute());
    Pixels level2;
    // Level 2 is read because a loader that copied only level 0 would pass a check of the first
    // level. The state named here is the one the recorded commands must have left the texture in.
    ASSERT_TRUE(m_bench.ReadBack(texture, 2, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, level2));
    ASSERT_EQ(level2.width, 2u);
    EXPECT_EQ(level2.Channel(0, 0, 0), 200u);
    EXPECT_EQ(level2.Channel(1, 0, 1), 200u);
    EXPECT_EQ(level2.Channel(0, 1, 2), 200u);
    EXPECT_EQ(level2.Channel(1, 1, 0), 200u);
    EXPECT_EQ(level2.Channel(1, 1, 2), 200u);
    // The slot goes back only after the wait in Execute, since its list must not be reused while
    // the GPU may still run it.
    m_slots.GiveBack(slot);
    texture->Release();
}
} // namespace
