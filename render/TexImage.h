// The project's own small image library: decoding through the Windows Imaging Component into a scratch
// image with its metadata, and full mip chains by a 2x2 box filter. It offers exactly what the texture
// loaders need, with the names and results of the widely used texture library they were written against.
#pragma once

#include "render/D3D12Headers.h"

#include <cstddef>
#include <cstdint>

namespace DirectX
{
enum WIC_FLAGS : unsigned long
{
    WIC_FLAGS_NONE = 0x0,
    WIC_FLAGS_FORCE_RGB = 0x1,
    WIC_FLAGS_ALL_FRAMES = 0x10,
};

enum TEX_DIMENSION
{
    TEX_DIMENSION_TEXTURE1D = 2,
    TEX_DIMENSION_TEXTURE2D = 3,
    TEX_DIMENSION_TEXTURE3D = 4,
};

enum TEX_FILTER_FLAGS : unsigned long
{
    TEX_FILTER_DEFAULT = 0,
};

struct TexMetadata
{
    size_t width = 0;
    size_t height = 0;
    size_t depth = 0;
    size_t arraySize = 0;
    size_t mipLevels = 0;
    uint32_t miscFlags = 0;
    uint32_t miscFlags2 = 0;
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    TEX_DIMENSION dimension = TEX_DIMENSION_TEXTURE2D;
};

struct Image
{
    size_t width;
    size_t height;
    DXGI_FORMAT format;
    size_t rowPitch;
    size_t slicePitch;
    uint8_t* pixels;
};

// Owns the pixels of arraySize items x mipLevels levels, stored item by item, each item's levels from
// the largest down.
class ScratchImage
{
public:
    ScratchImage() = default;
    ~ScratchImage() { Release(); }
    ScratchImage(const ScratchImage&) = delete;
    ScratchImage& operator=(const ScratchImage&) = delete;

    // Allocates zeroed 2D images for the description (mipLevels 0 means the full chain). Releases first.
    HRESULT Initialize2D(DXGI_FORMAT format, size_t width, size_t height, size_t arraySize, size_t mipLevels);
    void Release();

    const TexMetadata& GetMetadata() const { return m_metadata; }
    // Null when mip, item or slice lies outside the image.
    const Image* GetImage(size_t mip, size_t item, size_t slice) const;
    const Image* GetImages() const { return m_images; }
    size_t GetImageCount() const { return m_imageCount; }
    uint8_t* GetPixels() const { return m_memory; }
    size_t GetPixelsSize() const { return m_size; }

private:
    TexMetadata m_metadata;
    Image* m_images = nullptr;
    size_t m_imageCount = 0;
    uint8_t* m_memory = nullptr;
    size_t m_size = 0;
};

// Bytes per pixel of the formats the decoder produces (0 for any other format).
size_t BitsPerPixel(DXGI_FORMAT format);
// 1 + the integer part of log2 of the larger side: the levels of a full chain down to 1 x 1.
size_t FullMipCount(size_t width, size_t height);

// Decodes the image file (the first frame, or every frame as array items with WIC_FLAGS_ALL_FRAMES) into
// the format closest to the file's own of R8G8B8A8_UNORM, B8G8R8A8_UNORM, B8G8R8X8_UNORM and R8_UNORM (8-bit
// grey); everything else becomes R8G8B8A8_UNORM. WIC_FLAGS_FORCE_RGB gives R8G8B8A8_UNORM in place of the
// blue-first formats, while 8-bit grey stays R8_UNORM with it too. Needs COM on the calling thread.
HRESULT LoadFromWICFile(const wchar_t* file, WIC_FLAGS flags, TexMetadata* metadata, ScratchImage& image);

// Builds levels 0 .. levels - 1 (0 = down to 1 x 1) of each item of the source images by repeated 2x2 box
// averaging (an odd last row or column is averaged with its neighbour). Level 0 is a copy.
HRESULT GenerateMipMaps(const Image* baseImages, size_t imageCount, const TexMetadata& metadata,
                        TEX_FILTER_FLAGS filter, size_t levels, ScratchImage& mipChain);
} // namespace DirectX
