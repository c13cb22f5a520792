/*
 * Decodes image files into plain memory through WIC and builds mip chains from them on the CPU.
 * Both jobs write into a ScratchImage, which lays out one zeroed block of pixels and a table of
 * Image entries pointing into it. Loading takes size and format from the first frame, has the
 * block laid out to match, then copies frames in as array items of one level. Mip building lays
 * out a second block and fills it from the largest level down. A failed load or build leaves its
 * output image empty.
 */
#include "render/TexImage.h"

#include <wincodec.h>
#include <wrl/client.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace DirectX
{
namespace
{
using Microsoft::WRL::ComPtr;

// Halves by shifting and stops at 1: a side of 5 gives 5, 2, 1, 1. The clamp holds the short side
// of an oblong texture at 1 while the long side goes on shrinking.
size_t LevelSize(size_t size, size_t level)
{
    size_t s = size >> level;
    return s ? s : 1;
}

// The DXGI format a frame of the given WIC format is stored in, and the WIC format to convert it to.
DXGI_FORMAT ChooseFormat(const WICPixelFormatGUID& source, bool forceRgb, WICPixelFormatGUID& target)
{
    if (source == GUID_WICPixelFormat32bppRGBA)
    {
        target = GUID_WICPixelFormat32bppRGBA;
        return DXGI_FORMAT_R8G8B8A8_UNORM;
    }
    if (source == GUID_WICPixelFormat32bppBGRA && !forceRgb)
    {
        target = GUID_WICPixelFormat32bppBGRA;
        return DXGI_FORMAT_B8G8R8A8_UNORM;
    }
    if (source == GUID_WICPixelFormat32bppBGR && !forceRgb)
    {
        target = GUID_WICPixelFormat32bppBGR;
        return DXGI_FORMAT_B8G8R8X8_UNORM;
    }
    if (source == GUID_WICPixelFormat8bppGray)
    {
        target = GUID_WICPixelFormat8bppGray;
        return DXGI_FORMAT_R8_UNORM;
    }
    // Everything else (24-bit colour, palettes, 16-bit channels) becomes 32-bit RGBA.
    target = GUID_WICPixelFormat32bppRGBA;
    return DXGI_FORMAT_R8G8B8A8_UNORM;
}

// Copies one frame, converted to the target format and scaled to width x height, into image.
HRESULT CopyFrame(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame, const WICPixelFormatGUID& target,
                  const Image& image)
{
    IWICBitmapSource* source = frame;
    // Declared out here so that the scaler outlives the block below: source is a plain pointer to
    // it and holds no reference.
    ComPtr<IWICBitmapScaler> scaler;
    UINT w = 0;
    UINT h = 0;
    HRESULT hr = frame->GetSize(&w, &h);
    if (FAILED(hr))
    {
        return hr;
    }
    // Array items share the size of the first frame, so a later frame of another size is resampled
    // to fit.
    if (w != image.width || h != image.height)
    {
        hr = factory->CreateBitmapScaler(scaler.GetAddressOf());
        if (SUCCEEDED(hr))
        {
            hr = scaler->Initialize(frame, UINT(image.width), UINT(image.height),
                                    WICBitmapInterpolationModeFant);
        }
        if (FAILED(hr))
        {
            return hr;
        }
        source = scaler.Get();
    }
    // Asked of the source that is really copied, scaler included. A later frame may differ in
    // format from the first, which chose the target.
    WICPixelFormatGUID format;
    hr = source->GetPixelFormat(&format);
    if (FAILED(hr))
    {
        return hr;
    }
    // The casts lose nothing: Initialize2D limits sides to 16384, so a 32-bit image has at most
    // 65536 bytes a row and 1073741824 in all.
    const UINT stride = UINT(image.rowPitch);
    const UINT size = UINT(image.slicePitch);
    if (format == target)
    {
        return source->CopyPixels(nullptr, stride, size, image.pixels);
    }
    ComPtr<IWICFormatConverter> converter;
    hr = factory->CreateFormatConverter(converter.GetAddressOf());
    if (SUCCEEDED(hr))
    {
        hr = converter->Initialize(source, target, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeMedianCut);
    }
    if (SUCCEEDED(hr))
    {
        hr = converter->CopyPixels(nullptr, stride, size, image.pixels);
    }
    return hr;
}
} // namespace

// Counts bits, so callers divide by 8. The 0 for an unlisted format makes Initialize2D refuse it.
// GenerateMipMaps relies on each byte of a pixel being one channel.
size_t BitsPerPixel(DXGI_FORMAT format)
{
    switch (format)
    {
    case DXGI_FORMAT_R8G8B8A8_UNORM:
    case DXGI_FORMAT_B8G8R8A8_UNORM:
    case DXGI_FORMAT_B8G8R8X8_UNORM:
        return 32;
    case DXGI_FORMAT_R8_UNORM:
        return 8;
    default:
        return 0;
    }
}

// For 800 x 600 the larger side goes 800, 400, 200, 100, 50, 25, 12, 6, 3, 1, which makes 10
// levels.
size_t FullMipCount(size_t width, size_t height)
{
    size_t larger = width > height ? width : height;
    size_t levels = 1;
    while (larger > 1)
    {
        larger >>= 1;
        ++levels;
    }
    return levels;
}

HRESULT ScratchImage::Initialize2D(DXGI_FORMAT format, size_t width, size_t height, size_t arraySize,
                                   size_t mipLevels)
{
    Release();
    const size_t bpp = BitsPerPixel(format);
    const size_t fullChain = FullMipCount(width, height);
    if (bpp == 0 || width == 0 || height == 0 || arraySize == 0 || width > 16384 || height > 16384 ||
        arraySize > 2048 || mipLevels > fullChain)
    {
        return E_INVALIDARG;
    }
    const size_t levels = mipLevels ? mipLevels : fullChain;
    size_t itemSize = 0;
    // Size of one item with all its levels: 4 x 4 at 32 bits with 3 levels takes 64 + 16 + 4 = 84
    // bytes.
    for (size_t level = 0; level < levels; ++level)
    {
        itemSize += LevelSize(width, level) * bpp / 8 * LevelSize(height, level);
    }
    // calloc also fails when arraySize x itemSize would overflow, instead of returning a short
    // block.
    m_memory = static_cast<uint8_t*>(std::calloc(arraySize, itemSize));
    m_images = new (std::nothrow) Image[arraySize * levels];
    // Either allocation may have succeeded alone; Release frees whichever did, as free and
    // delete[] accept null.
    if (!m_memory || !m_images)
    {
        Release();
        return E_OUTOFMEMORY;
    }
    m_size = arraySize * itemSize;
    m_imageCount = arraySize * levels;
    uint8_t* pixels = m_memory;
    for (size_t item = 0; item < arraySize; ++item)
    {
        for (size_t level = 0; level < levels; ++level)
        {
            // Same index as in GetImage: with 3 levels, level 2 of item 1 is entry 5. The pixel
            // pointer runs in the same order, so item 1 starts right after the last level of item
            // 0.
            Image& image = m_images[item * levels + level];
            image.width = LevelSize(width, level);
            image.height = LevelSize(height, level);
            image.format = format;
            image.rowPitch = image.width * bpp / 8;
            image.slicePitch = image.rowPitch * image.height;
            image.pixels = pixels;
            pixels += image.slicePitch;
        }
    }
    m_metadata = TexMetadata();
    m_metadata.width = width;
    m_metadata.height = height;
    m_metadata.depth = 1;
    m_metadata.arraySize = arraySize;
    m_metadata.mipLevels = levels;
    m_metadata.format = format;
    m_metadata.dimension = TEX_DIMENSION_TEXTURE2D;
    return S_OK;
}

// Puts every member back to its initial state, so a second call does nothing and GetImage returns
// null until the next Initialize2D. Image pointers handed out earlier become invalid.
void ScratchImage::Release()
{
    delete[] m_images;
    std::free(m_memory);
    m_images = nullptr;
    m_memory = nullptr;
    m_imageCount = 0;
    m_size = 0;
    m_metadata = TexMetadata();
}

const Image* ScratchImage::GetImage(size_t mip, size_t item, size_t slice) const
{
    if (!m_images || mip >= m_metadata.mipLevels || item >= m_metadata.arraySize || slice != 0)
    {
        return nullptr;
    }
    return &m_images[item * m_metadata.mipLevels + mip];
}

HRESULT LoadFromWICFile(const wchar_t* file, WIC_FLAGS flags, TexMetadata* metadata, ScratchImage& image)
{
    image.Release();
    if (!file)
    {
        return E_INVALIDARG;
    }
    ComPtr<IWICImagingFactory> factory;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_PPV_ARGS(factory.GetAddressOf()));
    if (FAILED(hr))
    {
        return hr;
    }
    ComPtr<IWICBitmapDecoder> decoder;
    hr = factory->CreateDecoderFromFilename(file, nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                            decoder.GetAddressOf());
    if (FAILED(hr))
    {
        return hr;
    }
    UINT frames = 0;
    hr = decoder->GetFrameCount(&frames);
    if (FAILED(hr))
    {
        return hr;
    }
    if (frames == 0)
    {
        return E_FAIL;
    }
    if (!(flags & WIC_FLAGS_ALL_FRAMES))
    {
        frames = 1;
    }
    ComPtr<IWICBitmapFrameDecode> first;
    hr = decoder->GetFrame(0, first.GetAddressOf());
    UINT width = 0;
    UINT height = 0;
    WICPixelFormatGUID sourceFormat;
    if (SUCCEEDED(hr))
    {
        hr = first->GetSize(&width, &height);
    }
    if (SUCCEEDED(hr))
    {
        hr = first->GetPixelFormat(&sourceFormat);
    }
    if (FAILED(hr))
    {
        return hr;
    }
    WICPixelFormatGUID target;
    // The first frame decides the format for the whole array; CopyFrame converts the others to it.
    const DXGI_FORMAT format = ChooseFormat(sourceFormat, (flags & WIC_FLAGS_FORCE_RGB) != 0, target);
    hr = image.Initialize2D(format, width, height, frames, 1);
    if (FAILED(hr))
    {
        return hr;
    }
    for (UINT i = 0; i < frames && SUCCEEDED(hr); ++i)
    {
        ComPtr<IWICBitmapFrameDecode> frame;
        hr = decoder->GetFrame(i, frame.GetAddressOf());
        if (SUCCEEDED(hr))
        {
            hr = CopyFrame(factory.Get(), frame.Get(), target, *image.GetImage(0, i, 0));
        }
    }
    // A failure part-way leaves earlier items filled and later ones zeroed, so the whole image is
    // dropped.
    if (FAILED(hr))
    {
        image.Release();
        return hr;
    }
    if (metadata)
    {
        *metadata = image.GetMetadata();
    }
    return S_OK;
}

// baseImages must not belong to mipChain, whose memory is freed before anything is read. The
// filter argument is ignored.
HRESULT GenerateMipMaps(const Image* baseImages, size_t imageCount, const TexMetadata& metadata,
                        TEX_FILTER_FLAGS /*filter*/, size_t levels, ScratchImage& mipChain)
{
    mipChain.Release();
    if (!baseImages || imageCount == 0 || imageCount < metadata.arraySize)
    {
        return E_INVALIDARG;
    }
    HRESULT hr =
        mipChain.Initialize2D(metadata.format, metadata.width, metadata.height, metadata.arraySize, levels);
    if (FAILED(hr))
    {
        return hr;
    }
    const size_t channels = BitsPerPixel(metadata.format) / 8;
    // Read back because levels may be 0, which Initialize2D has turned into the real count.
    const size_t chainLevels = mipChain.GetMetadata().mipLevels;
    for (size_t item = 0; item < metadata.arraySize; ++item)
    {
        // The base images hold each item's levels in a row; level 0 of item k is image k x mipLevels.
        const size_t baseLevels = metadata.mipLevels ? metadata.mipLevels : 1;
        const Image& base = baseImages[item * baseLevels < imageCount ? item * baseLevels : 0];
        const Image* top = mipChain.GetImage(0, item, 0);
        if (base.width != top->width || base.height != top->height || base.format != top->format)
        {
            mipChain.Release();
            return E_INVALIDARG;
        }
        // Row by row, because the source may have a wider row pitch than the tightly packed chain.
        for (size_t y = 0; y < top->height; ++y)
        {
            std::memcpy(top->pixels + y * top->rowPitch, base.pixels + y * base.rowPitch, top->rowPitch);
        }
        for (size_t level = 1; level < chainLevels; ++level)
        {
            const Image* src = mipChain.GetImage(level - 1, item, 0);
            const Image* dst = mipChain.GetImage(level, item, 0);
            for (size_t y = 0; y < dst->height; ++y)
            {
                const size_t y0 = 2 * y < src->height ? 2 * y : src->height - 1;
                // When the source is one row high, y1 stays on row 0 and that row counts twice: 4
                // x 1 shrinks to 2 x 1 by averaging pairs across. x1 does the same for a width of
                // 1.
                const size_t y1 = y0 + 1 < src->height ? y0 + 1 : y0;
                const uint8_t* row0 = src->pixels + y0 * src->rowPitch;
                const uint8_t* row1 = src->pixels + y1 * src->rowPitch;
                uint8_t* out = dst->pixels + y * dst->rowPitch;
                for (size_t x = 0; x < dst->width; ++x)
                {
                    const size_t x0 = 2 * x < src->width ? 2 * x : src->width - 1;
                    const size_t x1 = x0 + 1 < src->width ? x0 + 1 : x0;
                    for (size_t c = 0; c < channels; ++c)
                    {
                        const unsigned sum = row0[x0 * channels + c] + row0[x1 * channels + c] +
                                             row1[x0 * channels + c] + row1[x1 * channels + c];
                        // Adding 2 rounds to nearest: 10, 10, 11, 11 sum to 42 and give 44 / 4 =
                        // 11, where plain division gives 10. Four times 255 gives 1022 / 4 = 255,
                        // so the result fits a byte.
                        out[x * channels + c] = uint8_t((sum + 2) / 4);
                    }
                }
            }
        }
    }
    return S_OK;
}
} // namespace DirectX
