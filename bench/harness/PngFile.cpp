/*
 * Converts between files and tightly packed 8-bit RGBA buffers, and measures how far two such
 * buffers differ. Writing drives a WIC encoder through raw COM pointers that are released at a
 * single exit, while reading lets DirectXTex decode and then strips the row padding. The
 * comparison ignores alpha, which suits the writer, since it stores every pixel as opaque.
 */
#include "bench/harness/PngFile.h"

#include "render/TexImage.h"

#include <wincodec.h>

#include <cstdlib>
#include <cstring>
#include <utility>

namespace
{
template <typename T> void Release(T*& p)
{
    if (p)
    {
        p->Release();
        p = nullptr;
    }
}
} // namespace

bool WritePng(const wchar_t* path, uint32_t width, uint32_t height, const uint8_t* rgba)
{
    IWICImagingFactory* factory = nullptr;
    IWICStream* stream = nullptr;
    IWICBitmapEncoder* encoder = nullptr;
    IWICBitmapFrameEncode* frame = nullptr;
    // The chain stops at the first failure, so pointers not yet created stay null and the releases
    // at the end skip them.
    bool ok = SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_PPV_ARGS(&factory))) &&
              SUCCEEDED(factory->CreateStream(&stream)) &&
              SUCCEEDED(stream->InitializeFromFilename(path, GENERIC_WRITE)) &&
              SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) &&
              SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) &&
              SUCCEEDED(encoder->CreateNewFrame(&frame, nullptr)) && SUCCEEDED(frame->Initialize(nullptr)) &&
              SUCCEEDED(frame->SetSize(width, height));
    if (ok)
    {
        // PNG keeps the byte order R, G, B, A; the frame is opaque, so alpha is written as 255.
        WICPixelFormatGUID format = GUID_WICPixelFormat32bppRGBA;
        // SetPixelFormat takes the wanted format and hands back the one the encoder will use, so
        // success alone does not prove that RGBA was accepted.
        ok = SUCCEEDED(frame->SetPixelFormat(&format));
        // A copy, because the swap and the alpha fill below work in place and the caller's pixels
        // are const.
        std::vector<uint8_t> pixels(rgba, rgba + size_t(width) * height * 4);
        if (ok && !IsEqualGUID(format, GUID_WICPixelFormat32bppRGBA))
        {
            // The encoder wants blue first.
            for (size_t i = 0; i < pixels.size(); i += 4)
            {
                std::swap(pixels[i], pixels[i + 2]);
            }
            ok = IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA);
        }
        for (size_t i = 3; i < pixels.size(); i += 4)
        {
            pixels[i] = 255;
        }
        // The frame has to be committed before the encoder that contains it.
        ok = ok && SUCCEEDED(frame->WritePixels(height, width * 4, UINT(pixels.size()), pixels.data())) &&
             SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
    }
    Release(frame);
    Release(encoder);
    Release(stream);
    Release(factory);
    return ok;
}

bool ReadPng(const wchar_t* path, uint32_t& width, uint32_t& height, std::vector<uint8_t>& rgba)
{
    DirectX::TexMetadata metadata;
    DirectX::ScratchImage image;
    if (FAILED(DirectX::LoadFromWICFile(path, DirectX::WIC_FLAGS_FORCE_RGB, &metadata, image)))
    {
        return false;
    }
    const DirectX::Image* level = image.GetImage(0, 0, 0);
    if (!level || level->format != DXGI_FORMAT_R8G8B8A8_UNORM)
    {
        return false;
    }
    width = uint32_t(level->width);
    height = uint32_t(level->height);
    rgba.resize(size_t(width) * height * 4);
    // Copied row by row because rowPitch may be larger than width * 4.
    for (uint32_t row = 0; row < height; ++row)
    {
        std::memcpy(rgba.data() + size_t(row) * width * 4, level->pixels + size_t(row) * level->rowPitch,
                    size_t(width) * 4);
    }
    return true;
}

PictureDifference ComparePictures(const uint8_t* a, const uint8_t* b, uint64_t pixelCount, int tolerance)
{
    PictureDifference result;
    result.pixels = pixelCount;
    for (uint64_t i = 0; i < pixelCount; ++i)
    {
        int largest = 0;
        for (int c = 0; c < 3; ++c)
        {
            // Widened to int so the difference can go negative: 10 against 13 gives 3, which a
            // tolerance of 3 still accepts.
            const int d = std::abs(int(a[i * 4 + c]) - int(b[i * 4 + c]));
            largest = d > largest ? d : largest;
        }
        if (largest > tolerance)
        {
            ++result.differing;
        }
        result.largest = largest > result.largest ? largest : result.largest;
    }
    return result;
}
