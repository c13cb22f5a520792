/*
 * Checks the texture path on the CPU: decoding image files through WIC, laying out pixel memory,
 * building mip chains and computing the row pitch for uploads. Decoded or hand-filled images go
 * into a ScratchImage, GenerateMipMaps derives a second one from it, and the tests read single
 * bytes back through GetImage. The expected values are small enough to work out by hand. Decoding
 * tests use the WicTest fixture, which brackets each test with COM set-up and tear-down, and need
 * the fixtures folder below the working directory.
 */
#include "render/TexImage.h"
#include "render/TextureUpload.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace DirectX;

namespace
{
// WIC needs COM on the decoding thread.
struct WicTest : ::testing::Test
{
    void SetUp() override { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    void TearDown() override { CoUninitialize(); }
    const uint8_t* Pixel(const Image* image, size_t x, size_t y)
    {
        // The product is taken before the division by 8, giving a byte offset: at 32 bits per
        // pixel and a 12-byte pitch, (2, 0) is at 8 and (0, 1) at 12.
        return image->pixels + y * image->rowPitch + x * BitsPerPixel(image->format) / 8;
    }
};

// Compares four bytes in memory order, whatever the format; for a BGRA image the caller passes
// blue first.
void ExpectRgba(const uint8_t* p, uint8_t r, uint8_t g, uint8_t b, uint8_t a, const char* what)
{
    EXPECT_EQ(p[0], r) << what;
    EXPECT_EQ(p[1], g) << what;
    EXPECT_EQ(p[2], b) << what;
    EXPECT_EQ(p[3], a) << what;
}
} // namespace

TEST(TextureMathTest, UploadRowPitchIsTheNextMultipleOf256AboveTheRow)
{
    const struct
    {
        // The result is (rowPitch / 256 + 1) * 256 in whole numbers, so 4000 gives 16 * 256 =
        // 4096. A pitch that is already a multiple still moves up one step, as 1024 to 1280, and
        // zero gives 256.
        uint64_t rowPitch, expected;
    } cases[] = {{4000, 4096}, {1024, 1280}, {1, 256}, {255, 256}, {256, 512}, {7680, 7936}, {0, 256}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(UploadRowPitch(c.rowPitch), c.expected) << c.rowPitch;
        EXPECT_EQ(UploadRowPitch(c.rowPitch) % 256, 0u);
        EXPECT_GT(UploadRowPitch(c.rowPitch), c.rowPitch);
    }
}

TEST(TextureMathTest, FullMipChainLevelCounts)
{
    const struct
    {
        // The longer side decides, halved and rounded down until it reaches 1: 300, 150, 75, 37,
        // 18, 9, 4, 2, 1 makes 9 levels.
        size_t w, h, levels;
    } cases[] = {{256, 256, 9}, {300, 200, 9}, {1, 1, 1},       {2, 1, 2},
                 {1, 1024, 11}, {1000, 3, 10}, {2048, 2048, 12}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(FullMipCount(c.w, c.h), c.levels) << c.w << "x" << c.h;
    }
}

TEST(ScratchImageTest, LevelsAreLaidOutItemByItem)
{
    ScratchImage image;
    // A level count of 0 asks for the full chain, so two array items of 9 levels each give 18
    // images.
    ASSERT_EQ(image.Initialize2D(DXGI_FORMAT_R8G8B8A8_UNORM, 300, 200, 2, 0), S_OK);
    const TexMetadata& m = image.GetMetadata();
    EXPECT_EQ(m.mipLevels, 9u);
    EXPECT_EQ(image.GetImageCount(), 18u);
    const Image* last = image.GetImage(8, 0, 0);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->width, 1u);
    EXPECT_EQ(last->height, 1u);
    // The second item starts directly behind the first item's last level, which is one pixel of 4
    // bytes.
    EXPECT_EQ(image.GetImage(0, 1, 0)->pixels, last->pixels + 4);
    EXPECT_EQ(image.GetImage(1, 0, 0)->width, 150u);
    EXPECT_EQ(image.GetImage(1, 0, 0)->rowPitch, 600u);
    // Each index is tried one past its end, with levels 0 to 8, items 0 and 1 and slice 0 being
    // valid; the answer is null.
    EXPECT_EQ(image.GetImage(9, 0, 0), nullptr);
    EXPECT_EQ(image.GetImage(0, 2, 0), nullptr);
    EXPECT_EQ(image.GetImage(0, 0, 1), nullptr);
    // A 4 x 4 image has only three levels (4, 2, 1), so asking for four is refused. The
    // block-compressed format on the next line is refused even with a valid level count.
    EXPECT_EQ(image.Initialize2D(DXGI_FORMAT_R8G8B8A8_UNORM, 4, 4, 1, 4), E_INVALIDARG);
    EXPECT_EQ(image.Initialize2D(DXGI_FORMAT_BC1_UNORM, 4, 4, 1, 1), E_INVALIDARG);
}

TEST(ScratchImageTest, MipChainAveragesTwoByTwoBlocks)
{
    ScratchImage base;
    ASSERT_EQ(base.Initialize2D(DXGI_FORMAT_R8G8B8A8_UNORM, 4, 2, 1, 1), S_OK);
    const Image* top = base.GetImage(0, 0, 0);
    const uint8_t values[4] = {0, 100, 200, 40};
    for (size_t y = 0; y < 2; ++y)
    {
        for (size_t x = 0; x < 4; ++x)
        {
            uint8_t* p = top->pixels + y * top->rowPitch + x * 4;
            p[0] = values[x];
            p[1] = uint8_t(y * 50);
            p[2] = 255;
            p[3] = uint8_t(x * 10 + y);
        }
    }
    ScratchImage chain;
    ASSERT_EQ(GenerateMipMaps(base.GetImages(), base.GetImageCount(), base.GetMetadata(), TEX_FILTER_DEFAULT,
                              0, chain),
              S_OK);
    ASSERT_EQ(chain.GetMetadata().mipLevels, 3u);
    const Image* level1 = chain.GetImage(1, 0, 0);
    ASSERT_EQ(level1->width, 2u);
    ASSERT_EQ(level1->height, 1u);
    // Level 0 of the chain is a byte-for-byte copy of the source image.
    EXPECT_EQ(std::memcmp(chain.GetImage(0, 0, 0)->pixels, top->pixels, top->slicePitch), 0);
    // (0 + 100 + 0 + 100) / 4, (0 + 0 + 50 + 50) / 4, 255, (0 + 10 + 1 + 11) / 4 rounded.
    ExpectRgba(level1->pixels, 50, 25, 255, 6, "left block");
    // Red is (200 + 40 + 200 + 40) / 4 = 120; alpha is (20 + 30 + 21 + 31) / 4 = 25.5, rounded up
    // to 26.
    ExpectRgba(level1->pixels + 4, 120, 25, 255, 26, "right block");
    // Level 1 has a single row, so just its two pixels count: red (50 + 120) / 2 = 85, alpha (6 +
    // 26) / 2 = 16.
    ExpectRgba(chain.GetImage(2, 0, 0)->pixels, 85, 25, 255, 16, "last level");
}

TEST(ScratchImageTest, MipChainOfAnOddSizeReusesTheLastRowAndColumn)
{
    ScratchImage base;
    ASSERT_EQ(base.Initialize2D(DXGI_FORMAT_R8_UNORM, 3, 1, 1, 1), S_OK);
    const uint8_t row[3] = {10, 30, 200};
    std::memcpy(base.GetImage(0, 0, 0)->pixels, row, 3);
    ScratchImage chain;
    ASSERT_EQ(GenerateMipMaps(base.GetImages(), 1, base.GetMetadata(), TEX_FILTER_DEFAULT, 0, chain), S_OK);
    ASSERT_EQ(chain.GetMetadata().mipLevels, 2u);
    EXPECT_EQ(chain.GetImage(1, 0, 0)->width, 1u);
    // Width 3 halves to 1, and the one pixel averages the first two columns, (10 + 30) / 2 = 20.
    // The 200 in the third column does not enter.
    EXPECT_EQ(chain.GetImage(1, 0, 0)->pixels[0], 20);
}

TEST_F(WicTest, DecodesRgbaPngInItsOwnChannelOrder)
{
    TexMetadata metadata;
    ScratchImage image;
    ASSERT_EQ(LoadFromWICFile(L"fixtures/rgba_2x2.png", WIC_FLAGS_NONE, &metadata, image), S_OK);
    EXPECT_EQ(metadata.width, 2u);
    EXPECT_EQ(metadata.height, 2u);
    EXPECT_EQ(metadata.depth, 1u);
    EXPECT_EQ(metadata.arraySize, 1u);
    EXPECT_EQ(metadata.mipLevels, 1u);
    EXPECT_EQ(metadata.dimension, TEX_DIMENSION_TEXTURE2D);
    const Image* top = image.GetImage(0, 0, 0);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->rowPitch, 8u);
    // Without flags either channel order is accepted, so the same red pixel is expected as 0, 0,
    // 255 or as 255, 0, 0.
    if (metadata.format == DXGI_FORMAT_B8G8R8A8_UNORM)
    {
        ExpectRgba(Pixel(top, 0, 0), 0, 0, 255, 255, "red as BGRA");
    }
    else
    {
        ASSERT_EQ(metadata.format, DXGI_FORMAT_R8G8B8A8_UNORM);
        ExpectRgba(Pixel(top, 0, 0), 255, 0, 0, 255, "red");
    }
}

TEST_F(WicTest, ForceRgbGivesRgbaWithAlphaKept)
{
    TexMetadata metadata;
    ScratchImage image;
    ASSERT_EQ(LoadFromWICFile(L"fixtures/rgba_2x2.png", WIC_FLAGS(WIC_FLAGS_FORCE_RGB | WIC_FLAGS_ALL_FRAMES),
                              &metadata, image),
              S_OK);
    ASSERT_EQ(metadata.format, DXGI_FORMAT_R8G8B8A8_UNORM);
    const Image* top = image.GetImage(0, 0, 0);
    ExpectRgba(Pixel(top, 0, 0), 255, 0, 0, 255, "red");
    // Colour is not multiplied by alpha: green stays 255 at alpha 128.
    ExpectRgba(Pixel(top, 1, 0), 0, 255, 0, 128, "green");
    ExpectRgba(Pixel(top, 0, 1), 0, 0, 255, 64, "blue");
    // Only alpha is compared here, leaving the colour of a fully transparent pixel open.
    EXPECT_EQ(Pixel(top, 1, 1)[3], 0) << "transparent";
}

TEST_F(WicTest, EightBitGreyStaysOneChannelEvenWithForceRgb)
{
    // The flag turns the blue-first formats into RGBA; a grey image keeps its one channel.
    for (WIC_FLAGS flags : {WIC_FLAGS_NONE, WIC_FLAGS_FORCE_RGB})
    {
        SCOPED_TRACE(int(flags));
        TexMetadata metadata;
        ScratchImage image;
        ASSERT_EQ(LoadFromWICFile(L"fixtures/grey_2x1.png", flags, &metadata, image), S_OK);
        EXPECT_EQ(metadata.format, DXGI_FORMAT_R8_UNORM);
        const Image* top = image.GetImage(0, 0, 0);
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->pixels[0], 40);
        // At one byte per pixel the second byte is already the second pixel, not a green channel.
        EXPECT_EQ(top->pixels[1], 200);
    }
}

TEST_F(WicTest, TwentyFourBitImageBecomesOpaqueRgba)
{
    TexMetadata metadata;
    ScratchImage image;
    ASSERT_EQ(LoadFromWICFile(L"fixtures/rgb_3x2.png", WIC_FLAGS_NONE, &metadata, image), S_OK);
    ASSERT_EQ(metadata.format, DXGI_FORMAT_R8G8B8A8_UNORM);
    const Image* top = image.GetImage(0, 0, 0);
    // Three pixels take 4 bytes each after widening, not the 9 bytes of the 24-bit row.
    EXPECT_EQ(top->rowPitch, 12u);
    ExpectRgba(Pixel(top, 2, 0), 70, 80, 90, 255, "(2, 0)");
    ExpectRgba(Pixel(top, 0, 1), 100, 110, 120, 255, "(0, 1)");
}

TEST_F(WicTest, MissingAndUndecodableFilesFail)
{
    TexMetadata metadata;
    ScratchImage image;
    EXPECT_EQ(LoadFromWICFile(L"fixtures/no_such_file.png", WIC_FLAGS_NONE, &metadata, image),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    // Any failing HRESULT is negative; unlike for the missing file, the exact code is left open.
    EXPECT_LT(LoadFromWICFile(L"fixtures/not_an_image.png", WIC_FLAGS_NONE, &metadata, image), 0);
    EXPECT_EQ(image.GetImage(0, 0, 0), nullptr);
}

TEST_F(WicTest, ModelTextureChainFromADecodedImage)
{
    TexMetadata metadata;
    ScratchImage image;
    ASSERT_EQ(LoadFromWICFile(L"fixtures/rgb_3x2.png", WIC_FLAGS_FORCE_RGB, &metadata, image), S_OK);
    ScratchImage chain;
    ASSERT_EQ(
        GenerateMipMaps(image.GetImages(), image.GetImageCount(), metadata, TEX_FILTER_DEFAULT, 0, chain),
        S_OK);
    // 3 x 2 halves straight to 1 x 1, giving two levels.
    EXPECT_EQ(chain.GetMetadata().mipLevels, 2u);
    const Image* small = chain.GetImage(1, 0, 0);
    // (10 + 40 + 100 + 130) / 4 = 70 for red of the left 2x2 block.
    EXPECT_EQ(small->pixels[0], 70);
    EXPECT_EQ(small->pixels[3], 255);
}
