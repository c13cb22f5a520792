// The two texture loaders of a mesh: decode with a full mip chain, then either write the pixels into a
// CPU-writable texture at once, or fill one upload buffer and record its copies on the loader slot's list.
#include "render/CMesh.h"

#include "render/CDescriptorPool.h"
#include "render/MissingTexture.h"
#include "render/TexImage.h"
#include "render/TextureView.h"

#include <cstring>
#include <vector>

namespace
{
// The decoded image and its mip chain; a file that cannot be decoded ends the process.
HRESULT DecodeWithMips(const wchar_t* path, DirectX::ScratchImage& chain)
{
    DirectX::TexMetadata metadata;
    DirectX::ScratchImage image;
    // A file with several frames loads as an array texture, one slice per frame, and BGR pixel
    // formats arrive as RGB ones.
    const HRESULT decoded = DirectX::LoadFromWICFile(
        path, DirectX::WIC_FLAGS(DirectX::WIC_FLAGS_FORCE_RGB | DirectX::WIC_FLAGS_ALL_FRAMES), &metadata,
        image);
    if (FAILED(decoded))
    {
        ShowMissingTextureAndExit(path);
    }
    // A level count of 0 asks for the whole chain down to 1x1, the base image included: 256x64
    // gives 9 levels.
    const HRESULT mips = DirectX::GenerateMipMaps(image.GetImages(), image.GetImageCount(),
                                                  image.GetMetadata(), DirectX::TEX_FILTER_DEFAULT, 0, chain);
    // The chain holds its own copy of the base level, so the decoded image can go before the
    // texture is made.
    image.Release();
    return FAILED(mips) ? mips : decoded;
}

CD3DX12_RESOURCE_DESC TextureDesc(const DirectX::TexMetadata& metadata)
{
    // The mip count comes from the generated chain, so texture and chain agree level by level.
    return CD3DX12_RESOURCE_DESC::Tex2D(metadata.format, uint64_t(metadata.width), uint32_t(metadata.height),
                                        uint16_t(metadata.arraySize), uint16_t(metadata.mipLevels), 1, 0,
                                        D3D12_RESOURCE_FLAG_NONE, D3D12_TEXTURE_LAYOUT_UNKNOWN);
}

// Copyable footprints of every level of the texture's first slice, and their total size.
struct Footprints
{
    // The arrays are sized before the body runs because the device writes one entry per level into
    // them. The base offset of 0 makes each placed offset relative to the start of the upload
    // buffer.
    explicit Footprints(ID3D12Device* device, const D3D12_RESOURCE_DESC& desc)
        : placed(desc.MipLevels), rows(desc.MipLevels), rowSizes(desc.MipLevels)
    {
        device->GetCopyableFootprints(&desc, 0, desc.MipLevels, 0, placed.data(), rows.data(),
                                      rowSizes.data(), &total);
    }
    std::vector<D3D12_PLACED_SUBRESOURCE_FOOTPRINT> placed;
    std::vector<UINT> rows;
    // Bytes of pixels in one row without padding, while the placed RowPitch is rounded up to 256:
    // 100 pixels of 4 bytes give 400 here and a pitch of 512.
    std::vector<UINT64> rowSizes;
    UINT64 total = 0;
};
} // namespace

// Writes every level from the CPU and makes the view before returning, with no command list
// involved. On success the caller holds the reference in *texture; on failure *texture is null.
HRESULT CMesh::LoadTextureCpuHeap(ID3D12Resource** texture, CDescriptorPool* pool, uint64_t firstIndex,
                                  int32_t index, const wchar_t* path)
{
    *texture = nullptr;
    DirectX::ScratchImage chain;
    const HRESULT result = DecodeWithMips(path, chain);
    if (FAILED(result) || !m_device)
    {
        return FAILED(result) ? result : E_POINTER;
    }
    const DirectX::TexMetadata& metadata = chain.GetMetadata();
    const CD3DX12_RESOURCE_DESC desc = TextureDesc(metadata);
    const CD3DX12_HEAP_PROPERTIES heap(D3D12_CPU_PAGE_PROPERTY_WRITE_BACK, D3D12_MEMORY_POOL_L0);
    // The CPU writes the texture with WriteToSubresource, which wants it in the common state; shader reads
    // promote it from there.
    HRESULT created = m_device->CreateCommittedResource(
        &heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_COMMON, nullptr, IID_PPV_ARGS(texture));
    if (FAILED(created))
    {
        *texture = nullptr;
        return created;
    }
    // Images are ordered slice by slice, each with its full chain, so the first mipLevels entries
    // are the levels of slice 0 and the level doubles as the subresource index.
    const DirectX::Image* images = chain.GetImages();
    for (uint32_t level = 0; level < uint32_t(metadata.mipLevels); ++level)
    {
        const DirectX::Image& image = images[level];
        const D3D12_BOX box = {0, 0, 0, uint32_t(image.width), uint32_t(image.height), 1};
        // Direct3D wants the subresource mapped for the write; the platform here refuses to map textures
        // and writes them all the same.
        const bool mapped = SUCCEEDED((*texture)->Map(level, nullptr, nullptr));
        const HRESULT written = (*texture)->WriteToSubresource(
            level, &box, image.pixels, uint32_t(image.rowPitch), uint32_t(image.slicePitch));
        if (mapped)
        {
            (*texture)->Unmap(level, nullptr);
        }
        // A failure at a later level drops the levels already written too, so a partly filled
        // texture never gets a view.
        if (FAILED(written))
        {
            (*texture)->Release();
            *texture = nullptr;
            return written;
        }
    }
    CreateTextureView(m_device, *texture, pool->CpuHandle(firstIndex + uint64_t(index)));
    return result;
}

// Only records the upload, so the pixels are not in the texture on return. The pool arguments stay
// unused because FinishUpload makes the view from the mesh's own pool and first index.
HRESULT CMesh::LoadTextureGpuHeap(ID3D12Resource** texture, CDescriptorPool* /*pool*/,
                                  uint64_t /*firstIndex*/, int32_t /*index*/, const wchar_t* path)
{
    *texture = nullptr;
    DirectX::ScratchImage chain;
    const HRESULT decoded = DecodeWithMips(path, chain);
    if (FAILED(decoded) || !m_device || !m_loaderCommandList)
    {
        return FAILED(decoded) ? decoded : E_POINTER;
    }
    const CD3DX12_RESOURCE_DESC desc = TextureDesc(chain.GetMetadata());
    const CD3DX12_HEAP_PROPERTIES defaultHeap(D3D12_HEAP_TYPE_DEFAULT);
    // Starting as a copy destination lets the copies be recorded without a barrier before them.
    const HRESULT created =
        m_device->CreateCommittedResource(&defaultHeap, D3D12_HEAP_FLAG_NONE, &desc,
                                          D3D12_RESOURCE_STATE_COPY_DEST, nullptr, IID_PPV_ARGS(texture));
    if (FAILED(created))
    {
        *texture = nullptr;
        return created;
    }
    const CD3DX12_HEAP_PROPERTIES uploadHeap(D3D12_HEAP_TYPE_UPLOAD);
    const CD3DX12_RESOURCE_DESC uploadDesc = CD3DX12_RESOURCE_DESC::Buffer(Footprints(m_device, desc).total);
    ID3D12Resource* upload = nullptr;
    const HRESULT result =
        m_device->CreateCommittedResource(&uploadHeap, D3D12_HEAP_FLAG_NONE, &uploadDesc,
                                          D3D12_RESOURCE_STATE_GENERIC_READ, nullptr, IID_PPV_ARGS(&upload));
    // A failed buffer creation is passed on as well, so that the texture is released in one place.
    return RecordTextureUpload(texture, FAILED(result) ? nullptr : upload, result, chain);
}

// Does everything that can fail before it records the first command, then fills the buffer and
// records the copies. It takes over the upload buffer: released here on failure, otherwise kept in
// the pending list, since the GPU reads it only when the list executes.
HRESULT CMesh::RecordTextureUpload(ID3D12Resource** texture, ID3D12Resource* upload, HRESULT created,
                                   const DirectX::ScratchImage& chain)
{
    uint8_t* mapped = nullptr;
    // An empty read range tells the driver that the CPU will only write through this pointer.
    const CD3DX12_RANGE noRead(0, 0);
    HRESULT result = created;
    if (SUCCEEDED(result) && (!upload || FAILED(upload->Map(0, &noRead, reinterpret_cast<void**>(&mapped)))))
    {
        result = E_FAIL;
    }
    if (FAILED(result))
    {
        // Nothing was recorded, so nothing on the loader's list refers to either resource.
        if (upload)
        {
            upload->Release();
        }
        (*texture)->Release();
        *texture = nullptr;
        return result;
    }
    // The same description sized the upload buffer, so these offsets fit inside it.
    const Footprints footprints(m_device, DescOf(*texture));
    const DirectX::Image* images = chain.GetImages();
    for (uint32_t level = 0; level < footprints.placed.size() && level < chain.GetImageCount(); ++level)
    {
        const DirectX::Image& image = images[level];
        const D3D12_PLACED_SUBRESOURCE_FOOTPRINT& placed = footprints.placed[level];
        const size_t rowSize = size_t(footprints.rowSizes[level]);
        // The smaller size keeps the copy inside both the source row and the destination row.
        const size_t rowBytes = rowSize < image.rowPitch ? rowSize : image.rowPitch;
        for (uint32_t row = 0; row < footprints.rows[level] && row < image.height; ++row)
        {
            // The two sides step by different pitches: with 400-byte source rows and a placed
            // pitch of 512, row 2 goes from byte 800 to byte 1024 of its level.
            std::memcpy(mapped + placed.Offset + uint64_t(row) * placed.Footprint.RowPitch,
                        image.pixels + uint64_t(row) * image.rowPitch, rowBytes);
        }
    }
    upload->Unmap(0, nullptr);

    for (uint32_t level = 0; level < footprints.placed.size(); ++level)
    {
        // The texture side is addressed by subresource index and the buffer side by footprint, as
        // a buffer has no levels of its own.
        const CD3DX12_TEXTURE_COPY_LOCATION destination(*texture, level);
        const CD3DX12_TEXTURE_COPY_LOCATION source(upload, footprints.placed[level]);
        m_loaderCommandList->CopyTextureRegion(&destination, 0, 0, 0, &source, nullptr);
    }
    // With no subresource named, the one barrier moves all levels to the shader-readable state. It
    // has to follow the copies, which need the destination state.
    const CD3DX12_RESOURCE_BARRIER barrier = CD3DX12_RESOURCE_BARRIER::Transition(
        *texture, D3D12_RESOURCE_STATE_COPY_DEST, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    m_loaderCommandList->ResourceBarrier(1, &barrier);
    // The view waits for the copies: the upload protocol makes it.
    m_pendingUploadBuffers->Add(&upload);
    return result;
}
