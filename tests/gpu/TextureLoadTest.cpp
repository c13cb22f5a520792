/*
 * Loads images through LoadTexture on the shared device and checks the result from three sides:
 * the texture's pixels, the view in its descriptor slot and the failure text. A load records into
 * the main command list, so a test opens that list, loads, then closes and executes it and waits
 * before reading anything back. Slots come from a fresh reservation in the device's pool, and
 * LoadTexture gets the start of that range plus an index within it. The device outlives the tests,
 * so a test must leave the list closed and the failure text empty.
 */
#include "GpuTestSupport.h"

#include "render/CDescriptorPool.h"
#include "render/MissingTexture.h"
#include "render/TexImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>

namespace
{
// Opens the main list for start-up uploads, as Initialize leaves it.
void OpenMainList(CCommonDevice& device)
{
    // An allocator may be reset only when the GPU has finished its commands; the wait at the end
    // of RunMainList sees to that.
    device.m_commandAllocator->Reset();
    device.m_commandList->Reset(device.m_commandAllocator, nullptr);
}

// Also needed after a refused load: it closes the list again, and a list that is still open cannot
// be reset by the next OpenMainList.
void RunMainList(CCommonDevice& device)
{
    device.m_commandList->Close();
    ID3D12CommandList* lists[] = {device.m_commandList};
    device.m_commandQueue->ExecuteCommandLists(1, lists);
    // Without the wait a readback or the next allocator reset could overtake the upload.
    device.WaitForGpu();
}

// The shared device with a fresh reservation in its pool; clears the failure text a test leaves.
struct TextureLoadTest : ::testing::Test
{
    void SetUp() override { ASSERT_NE(device.m_device, nullptr); }
    void TearDown() override { device.m_failure[0] = L'\0'; }
    // Returns the pool index of the first slot; a view then lies at first + index, with index from
    // 0 to count - 1.
    uint64_t Reserve(int32_t count)
    {
        uint64_t first = 0;
        D3D12_CPU_DESCRIPTOR_HANDLE handle;
        EXPECT_TRUE(pool.AllocateRange(&first, &handle, count));
        return first;
    }
    // Declared before pool, which is initialised from it: members are set up in the order of their
    // declaration.
    CCommonDevice1& device = SharedDevice();
    CDescriptorPool& pool = *device.m_descriptorPool;
};
} // namespace

TEST_F(TextureLoadTest, ImagesReadBackWithTheirPixels)
{
    // A terrain image of the game, and a small one whose 12-byte rows sit in 256-byte upload rows.
    const std::wstring fixture = FixturePath("rgb_3x2.png");
    const wchar_t* const paths[] = {L"./pict/MainField/field001.jpg", fixture.c_str()};

    const uint64_t first = Reserve(9);
    for (int32_t index = 0; index < 2; ++index)
    {
        const wchar_t* const path = paths[index];
        const int64_t releasesBefore = device.m_deferredReleases.count;
        ID3D12Resource* texture = nullptr;
        OpenMainList(device);
        // The views go to indices 4 and 5 of the nine reserved, so an index other than zero is
        // covered too.
        ASSERT_TRUE(device.LoadTexture(&texture, &pool, first, index + 4, path)) << device.m_failure;
        RunMainList(device);
        ASSERT_NE(texture, nullptr);
        // A successful load adds one entry to the deferred releases; the missing-image test checks
        // that a failed one adds none.
        EXPECT_EQ(device.m_deferredReleases.count, releasesBefore + 1);

        DirectX::TexMetadata metadata;
        DirectX::ScratchImage decoded;
        // Decodes the file a second time on the CPU, as the reference for size, format and pixels.
        ASSERT_EQ(DirectX::LoadFromWICFile(path, DirectX::WIC_FLAGS_NONE, &metadata, decoded), S_OK);
        const D3D12_RESOURCE_DESC desc = DescOf(texture);
        EXPECT_EQ(desc.MipLevels, 1);
        EXPECT_EQ(desc.Format, metadata.format);
        ASSERT_EQ(desc.Width, metadata.width);
        ASSERT_EQ(desc.Height, metadata.height);

        TexturePixels pixels;
        ASSERT_TRUE(ReadBackTexture(device, texture, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, pixels));
        const DirectX::Image* image = decoded.GetImage(0, 0, 0);
        size_t differing = 0;
        for (uint32_t y = 0; y < pixels.height; ++y)
        {
            // Counts rows, not pixels. At packs its rows, so row 1 of the 3-pixel image starts at
            // byte 12, although the upload placed it at byte 256.
            differing +=
                std::memcmp(pixels.At(0, y), image->pixels + y * image->rowPitch, image->rowPitch) != 0;
        }
        EXPECT_EQ(differing, 0u) << "rows that differ from the decoded image, image " << index;
        // Not a blank image: the comparison above would then prove little.
        bool varied = false;
        for (uint32_t x = 1; x < pixels.width && !varied; ++x)
        {
            // Compares three bytes and leaves alpha out, as a constant alpha says nothing. In the
            // small image the middle row is row 1, where 100, 110, 120 and 130, 140, 150 already
            // differ at x = 1.
            varied = std::memcmp(pixels.At(x, pixels.height / 2), pixels.At(0, pixels.height / 2), 3) != 0;
        }
        EXPECT_TRUE(varied) << index;
    }
}

TEST_F(TextureLoadTest, SmallImageKeepsItsKnownColours)
{
    const uint64_t first = Reserve(1);
    ID3D12Resource* texture = nullptr;
    OpenMainList(device);
    ASSERT_TRUE(device.LoadTexture(&texture, &pool, first, 0, FixturePath("rgb_3x2.png").c_str()));
    RunMainList(device);
    TexturePixels pixels;
    ASSERT_TRUE(ReadBackTexture(device, texture, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, pixels));
    ASSERT_EQ(pixels.width, 3u);
    ASSERT_EQ(pixels.height, 2u);
    // Indexed by row, column and channel. These fixed numbers do not depend on the WIC decoder,
    // unlike the comparison in the test above.
    const uint8_t expected[2][3][3] = {{{10, 20, 30}, {40, 50, 60}, {70, 80, 90}},
                                       {{100, 110, 120}, {130, 140, 150}, {160, 170, 180}}};
    for (uint32_t y = 0; y < 2; ++y)
    {
        for (uint32_t x = 0; x < 3; ++x)
        {
            EXPECT_EQ(pixels.At(x, y)[0], expected[y][x][0]) << x << "," << y;
            EXPECT_EQ(pixels.At(x, y)[1], expected[y][x][1]) << x << "," << y;
            EXPECT_EQ(pixels.At(x, y)[2], expected[y][x][2]) << x << "," << y;
            EXPECT_EQ(pixels.At(x, y)[3], 255) << x << "," << y;
        }
    }
}

TEST_F(TextureLoadTest, ViewInItsSlotShowsTheImageToTheShaders)
{
    // The 3 x 2 image copied over the whole back buffer by the quad pipeline: each texel covers a block
    // of 640 x 540 pixels.
    ASSERT_TRUE(EnsurePipelines(device)) << device.m_failure;
    const uint64_t first = Reserve(2);
    ID3D12Resource* texture = nullptr;
    OpenMainList(device);
    // Index 1 of two, so the view must land in slot first + 1, the one drawn below.
    ASSERT_TRUE(device.LoadTexture(&texture, &pool, first, 1, FixturePath("rgb_3x2.png").c_str()));
    RunMainList(device);
    // The offscreen target plays no part here, so it is not cleared; the quad samples the image's
    // own view.
    ASSERT_TRUE(PresentQuadCopy(device, first + 1, false));
    TexturePixels back;
    ASSERT_TRUE(ReadBackTexture(device, PresentedBackBuffer(device), D3D12_RESOURCE_STATE_PRESENT, back));
    const uint8_t expected[2][3][3] = {{{10, 20, 30}, {40, 50, 60}, {70, 80, 90}},
                                       {{100, 110, 120}, {130, 140, 150}, {160, 170, 180}}};
    for (uint32_t ty = 0; ty < 2; ++ty)
    {
        for (uint32_t tx = 0; tx < 3; ++tx)
        {
            // The centre of each block, where filtering between texels would add next to nothing
            // from the neighbours. For tx = 2, ty = 1 that is pixel 1600, 810, which must show
            // 160, 170, 180.
            const uint8_t* p = back.At(tx * 640 + 320, ty * 540 + 270);
            EXPECT_EQ(p[0], expected[ty][tx][0]) << tx << "," << ty;
            EXPECT_EQ(p[1], expected[ty][tx][1]) << tx << "," << ty;
            EXPECT_EQ(p[2], expected[ty][tx][2]) << tx << "," << ty;
        }
    }
}

TEST_F(TextureLoadTest, ViewOutsideTheCallersReservationIsNeverWritten)
{
    const uint64_t first = Reserve(1);
    ID3D12Resource* texture = nullptr;
    OpenMainList(device);
    // Index 1 of a range of one is the next owner's slot (or a free one); index -1 lies before the range.
    EXPECT_FALSE(device.LoadTexture(&texture, &pool, first, 1, L"./pict/MainField/perlin1.jpg"));
    EXPECT_FALSE(device.LoadTexture(&texture, &pool, first, -1, L"./pict/MainField/perlin1.jpg"));
    EXPECT_EQ(texture, nullptr);
    // The slot after the range must still be unmarked: the refused load has not claimed it.
    EXPECT_EQ(pool.UsedMark(first + 1), 0);
    EXPECT_NE(std::wcsstr(device.m_failure, L"has no reserved view slot"), nullptr) << device.m_failure;
    // The same open list and reservation still work after two refusals, so a refused index leaves
    // both usable.
    ASSERT_TRUE(device.LoadTexture(&texture, &pool, first, 0, L"./pict/MainField/perlin1.jpg"));
    RunMainList(device);
    EXPECT_NE(texture, nullptr);
}

TEST_F(TextureLoadTest, MissingImageStopsWithTheMessageText)
{
    const uint64_t first = Reserve(1);
    const int64_t releasesBefore = device.m_deferredReleases.count;
    ID3D12Resource* texture = nullptr;
    const wchar_t* const path = L"./pict/MainField/field404.jpg";
    OpenMainList(device);
    // No box and no exit here: the failure comes back as false, so the text can be compared in
    // this process.
    EXPECT_FALSE(device.LoadTexture(&texture, &pool, first, 0, path));
    RunMainList(device);
    EXPECT_EQ(texture, nullptr);
    EXPECT_EQ(device.m_deferredReleases.count, releasesBefore);
    wchar_t expected[1024];
    FormatMissingTextureText(expected, 1024, path);
    EXPECT_STREQ(device.m_failure, expected);
    // The expected text above comes from the same formatter, so its first five characters are also
    // checked against fixed ones.
    EXPECT_EQ(std::wcsncmp(device.m_failure, L"\u30c6\u30af\u30b9\u30c1\u30e3", 5), 0);
}
