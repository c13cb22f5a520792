// CCommonDevice::LoadTexture: the terrain images loaded once at start-up onto the main command list.
#include "render/CCommonDevice.h"

#include "render/CDescriptorPool.h"
#include "render/MissingTexture.h"
#include "render/TexImage.h"
#include "render/TextureUpload.h"
#include "render/TextureView.h"

#include <cstdio>
#include <cstring>

// Decodes an image file, fills an upload buffer and records the copy into a new texture on
// m_commandList, so the texture holds its pixels only once that list has executed. *texture is set
// on success alone; the caller then owns the reference.
bool CCommonDevice::LoadTexture(ID3D12Resource** texture, CDescriptorPool* pool, uint64_t firstIndex,
                                int32_t index, const wchar_t* path)
{
    wchar_t message[kFailureTextLength];
    FormatMissingTextureText(message, kFailureTextLength, path);
    // The view goes into the caller's reservation only; a slot of another owner is never written.
    const uint64_t slot = firstIndex + uint64_t(index);
    // Each slot of a reservation carries the mark first index + 1. With firstIndex 40 and index 3,
    // slot 43 must hold 41; any other mark means the slot is not part of this reservation.
    if (!texture || !pool || !m_device || !m_commandList || index < 0 ||
        pool->UsedMark(slot) != int32_t(firstIndex + 1))
    {
        wchar_t misuse[kFailureTextLength];
        std::swprintf(misuse, kFailureTextLength,
                      L"The texture \"%ls\" has no reserved view slot (first %llu, index %d).",
                      path ? path : L"", static_cast<unsigned long long>(firstIndex), int(index));
        return Fail(misuse);
    }

    DirectX::TexMetadata metadata;
    DirectX::ScratchImage scratch;
    if (FAILED(DirectX::LoadFromWICFile(path, DirectX::WIC_FLAGS_NONE, &metadata, scratch)))
    {
        return Fail(message);
    }
    // Only the top mip level of the first image is used, which matches the single level in the
    // description below.
    const DirectX::Image* image = scratch.GetImage(0, 0, 0);
    // Texture copies from a buffer need row pitches that are multiples of 256 bytes, so the
    // decoded image's own pitch cannot simply be reused.
    const uint64_t pitch = UploadRowPitch(image->rowPitch);

    const D3D12_RESOURCE_DESC desc = CD3DX12_RESOURCE_DESC::Tex2D(
        metadata.format, UINT64(metadata.width), UINT(metadata.height), UINT16(metadata.arraySize), 1, 1, 0);
    const CD3DX12_HEAP_PROPERTIES deviceHeap(D3D12_HEAP_TYPE_DEFAULT);
    ID3D12Resource* resource = nullptr;
    if (FAILED(m_device->CreateCommittedResource(&deviceHeap, D3D12_HEAP_FLAG_NONE, &desc,
                                                 D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
                                                 IID_PPV_ARGS(&resource))))
    {
        return Fail(message);
    }
    const CD3DX12_HEAP_PROPERTIES uploadHeap(D3D12_HEAP_TYPE_UPLOAD);
    const D3D12_RESOURCE_DESC bufferDesc = CD3DX12_RESOURCE_DESC::Buffer(pitch * image->height);
    ID3D12Resource* upload = nullptr;
    uint8_t* mapped = nullptr;
    if (FAILED(m_device->CreateCommittedResource(&uploadHeap, D3D12_HEAP_FLAG_NONE, &bufferDesc,
                                                 D3D12_RESOURCE_STATE_GENERIC_READ, nullptr,
                                                 IID_PPV_ARGS(&upload))) ||
        FAILED(upload->Map(0, nullptr, reinterpret_cast<void**>(&mapped))))
    {
        // The texture has not been handed to the caller yet, so its reference must be dropped
        // here.
        resource->Release();
        return Fail(message);
    }
    // The source steps by the image's pitch and the target by the upload pitch; one block copy
    // would shift the rows wherever the two differ.
    for (size_t r = 0; r < image->height; ++r)
    {
        std::memcpy(mapped + r * pitch, image->pixels + r * image->rowPitch, image->rowPitch);
    }
    upload->Unmap(0, nullptr);

    // Describes to the GPU how the rows just written lie in the upload buffer; the pitch must be
    // the one used in the loop above.
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint = {};
    footprint.Offset = 0;
    footprint.Footprint.Format = image->format;
    footprint.Footprint.Width = UINT(image->width);
    footprint.Footprint.Height = UINT(image->height);
    footprint.Footprint.Depth = UINT(metadata.depth);
    footprint.Footprint.RowPitch = UINT(pitch);
    const CD3DX12_TEXTURE_COPY_LOCATION destination(resource, 0);
    const CD3DX12_TEXTURE_COPY_LOCATION source(upload, footprint);
    m_commandList->CopyTextureRegion(&destination, 0, 0, 0, &source, nullptr);
    // The copy must be complete before a pixel shader may sample the texture.
    const CD3DX12_RESOURCE_BARRIER barrier = CD3DX12_RESOURCE_BARRIER::Transition(
        resource, D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    m_commandList->ResourceBarrier(1, &barrier);

    CreateTextureView(m_device, resource, pool->CpuHandle(slot));

    // The deferred-release list owns the upload buffer's reference until after the first frame.
    m_deferredReleases.Add(&upload);
    *texture = resource;
    return true;
}
