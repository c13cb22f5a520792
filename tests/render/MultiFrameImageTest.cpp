// Images with several frames: written here with the platform's GIF encoder, read back by the decoder.
#include "render/TexImage.h"

#include <wincodec.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <string>

using namespace DirectX;

namespace
{
using Microsoft::WRL::ComPtr;

// Writes a GIF whose frame k is width x height pixels of colour k of the palette.
HRESULT WriteGif(const std::wstring& path, const UINT (&sizes)[2][2], const WICColor (&colours)[2])
{
    // Each step below runs only while hr is a success, so the first failure skips the rest and is
    // what the caller gets.
    ComPtr<IWICImagingFactory> factory;
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapEncoder> encoder;
    ComPtr<IWICPalette> palette;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_PPV_ARGS(factory.GetAddressOf()));
    if (SUCCEEDED(hr))
        hr = factory->CreateStream(stream.GetAddressOf());
    if (SUCCEEDED(hr))
        hr = stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE);
    if (SUCCEEDED(hr))
        hr = factory->CreateEncoder(GUID_ContainerFormatGif, nullptr, encoder.GetAddressOf());
    if (SUCCEEDED(hr))
        hr = encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache);
    if (SUCCEEDED(hr))
        hr = factory->CreatePalette(palette.GetAddressOf());
    // The cast is needed only because the interface takes a pointer to non-const colours.
    if (SUCCEEDED(hr))
        hr = palette->InitializeCustom(const_cast<WICColor*>(colours), 2);
    for (BYTE k = 0; k < 2 && SUCCEEDED(hr); ++k)
    {
        ComPtr<IWICBitmapFrameEncode> frame;
        hr = encoder->CreateNewFrame(frame.GetAddressOf(), nullptr);
        if (SUCCEEDED(hr))
            hr = frame->Initialize(nullptr);
        if (SUCCEEDED(hr))
            hr = frame->SetSize(sizes[k][0], sizes[k][1]);
        // Passed by address because the encoder may replace it with the nearest format it
        // supports. Indexed pixels let the frame number serve as the colour.
        WICPixelFormatGUID format = GUID_WICPixelFormat8bppIndexed;
        if (SUCCEEDED(hr))
            hr = frame->SetPixelFormat(&format);
        if (SUCCEEDED(hr))
            hr = frame->SetPalette(palette.Get());
        // One byte per pixel, all with palette index k. Rows have no padding, so the stride given
        // below is the width: a 4 x 2 frame is 8 bytes.
        std::string pixels(size_t(sizes[k][0]) * sizes[k][1], char(k));
        if (SUCCEEDED(hr))
            hr = frame->WritePixels(sizes[k][1], sizes[k][0], UINT(pixels.size()),
                                    reinterpret_cast<BYTE*>(&pixels[0]));
        // Each frame has to be committed before the encoder's own Commit, which completes the
        // file.
        if (SUCCEEDED(hr))
            hr = frame->Commit();
    }
    if (SUCCEEDED(hr))
        hr = encoder->Commit();
    return hr;
}

struct MultiFrameImageTest : ::testing::Test
{
    void SetUp() override
    {
        // The imaging factory is a COM object, so COM has to be ready on this thread before it can
        // be created.
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // The process id keeps test programs that run at the same time from writing the same file.
        path = std::wstring(temp) + L"velosari_frames_" + std::to_wstring(GetCurrentProcessId()) + L".gif";
    }
    void TearDown() override
    {
        // Runs after a failed assertion too, so no file is left behind.
        DeleteFileW(path.c_str());
        CoUninitialize();
    }
    // Writes the two frames and decodes every frame of the file.
    void WriteAndLoadAllFrames(const UINT (&sizes)[2][2], TexMetadata& metadata, ScratchImage& image)
    {
        const WICColor colours[2] = {0xFFFF0000u, 0xFF0000FFu}; // opaque red, opaque blue (ARGB)
        ASSERT_EQ(WriteGif(path, sizes, colours), S_OK);
        // Forcing RGB fixes the byte order: red is byte 0 of a pixel and blue is byte 2, which the
        // pixel checks in the tests rely on.
        ASSERT_EQ(LoadFromWICFile(path.c_str(), WIC_FLAGS(WIC_FLAGS_FORCE_RGB | WIC_FLAGS_ALL_FRAMES),
                                  &metadata, image),
                  S_OK);
        ASSERT_EQ(metadata.arraySize, 2u);
        ASSERT_EQ(metadata.format, DXGI_FORMAT_R8G8B8A8_UNORM);
    }
    std::wstring path;
};
} // namespace

TEST_F(MultiFrameImageTest, AllFramesBecomeArrayItemsOfTheFirstFramesSize)
{
    const UINT sizes[2][2] = {{4, 2}, {4, 2}};
    TexMetadata metadata;
    ScratchImage image;
    WriteAndLoadAllFrames(sizes, metadata, image);
    // A fatal assertion in the helper returns from the helper only. Without this check the test
    // would go on with an image that may be empty.
    if (HasFatalFailure())
    {
        return;
    }
    EXPECT_EQ(metadata.width, 4u);
    EXPECT_EQ(metadata.height, 2u);
    // The arguments are level, item and slice, so the frames differ in the second one.
    const uint8_t* first = image.GetImage(0, 0, 0)->pixels;
    const uint8_t* second = image.GetImage(0, 1, 0)->pixels;
    EXPECT_EQ(first[0], 255);
    EXPECT_EQ(first[2], 0);
    EXPECT_EQ(second[0], 0);
    EXPECT_EQ(second[2], 255);

    // The model textures' chain keeps both items, each with its full set of levels.
    ScratchImage chain;
    // The 0 asks for the full chain: 4 x 2, 2 x 1 and 1 x 1 make the three levels checked below.
    ASSERT_EQ(
        GenerateMipMaps(image.GetImages(), image.GetImageCount(), metadata, TEX_FILTER_DEFAULT, 0, chain),
        S_OK);
    EXPECT_EQ(chain.GetMetadata().arraySize, 2u);
    EXPECT_EQ(chain.GetMetadata().mipLevels, 3u);
    // The single pixel of the second item's last level. Averaging pixels that are all blue must
    // leave it fully blue, with nothing mixed in from the red item.
    EXPECT_EQ(chain.GetImage(2, 1, 0)->pixels[2], 255);

    ScratchImage single;
    // Without the flag for all frames the same file gives one image. This overwrites metadata, so
    // the checks of the array come before it.
    ASSERT_EQ(LoadFromWICFile(path.c_str(), WIC_FLAGS_FORCE_RGB, &metadata, single), S_OK);
    EXPECT_EQ(metadata.arraySize, 1u);
}

// The items of a texture array share one size, so the 2 x 1 frame has to be enlarged to 4 x 2.
TEST_F(MultiFrameImageTest, SmallerFrameIsScaledToTheFirstFramesSize)
{
    const UINT sizes[2][2] = {{4, 2}, {2, 1}};
    TexMetadata metadata;
    ScratchImage image;
    WriteAndLoadAllFrames(sizes, metadata, image);
    if (HasFatalFailure())
    {
        return;
    }
    const Image* second = image.GetImage(0, 1, 0);
    ASSERT_EQ(second->width, 4u);
    ASSERT_EQ(second->height, 2u);
    // All eight pixels are checked, four bytes each. The frame has one colour, so scaling must
    // give exactly 255 and 0; a frame placed in a corner without scaling would leave other pixels
    // different.
    for (size_t i = 0; i < 8; ++i)
    {
        EXPECT_EQ(second->pixels[i * 4 + 2], 255) << i;
        EXPECT_EQ(second->pixels[i * 4 + 0], 0) << i;
    }
}
