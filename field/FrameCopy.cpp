/*
 * Copies a rectangle of a GPU texture into caller memory through a temporary readback buffer. The
 * commands are recorded on the device's shared list, executed and waited for, and only then is the
 * buffer mapped and its rows copied out. Each call therefore stalls the CPU until the GPU has
 * caught up.
 */
#include "field/FrameCopy.h"

#include "render/CCommonDevice.h"

#include <cstring>

bool ReadBackTexels(CCommonDevice* device, ID3D12Resource* texture, D3D12_RESOURCE_STATES state, uint32_t x,
                    uint32_t y, uint32_t width, uint32_t height, uint8_t* rgba)
{
    const uint32_t pitchAlign = D3D12_TEXTURE_DATA_PITCH_ALIGNMENT;
    // Buffer rows must start at multiples of 256 bytes, so the row size is rounded up: a width of
    // 100 needs 400 bytes and gets a pitch of 512.
    const uint32_t rowPitch = (width * 4 + pitchAlign - 1) / pitchAlign * pitchAlign;
    const CD3DX12_HEAP_PROPERTIES heap(D3D12_HEAP_TYPE_READBACK);
    const D3D12_RESOURCE_DESC desc = CD3DX12_RESOURCE_DESC::Buffer(UINT64(rowPitch) * height);
    ID3D12Resource* readback = nullptr;
    if (width == 0 || height == 0 ||
        FAILED(device->m_device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc,
                                                         D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
                                                         IID_PPV_ARGS(&readback))))
    {
        return false;
    }
    ID3D12GraphicsCommandList* list = device->m_commandList;
    // An allocator may be reset only after the GPU has finished its earlier commands, and the list
    // must be closed, so this cannot run in the middle of recording a frame.
    device->m_commandAllocator->Reset();
    list->Reset(device->m_commandAllocator, nullptr);
    D3D12_RESOURCE_BARRIER toCopy =
        CD3DX12_RESOURCE_BARRIER::Transition(texture, state, D3D12_RESOURCE_STATE_COPY_SOURCE, 0);
    list->ResourceBarrier(1, &toCopy);
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint = {};
    footprint.Footprint = {DXGI_FORMAT_R8G8B8A8_UNORM, width, height, 1, rowPitch};
    const CD3DX12_TEXTURE_COPY_LOCATION destination(readback, footprint);
    const CD3DX12_TEXTURE_COPY_LOCATION source(texture, 0);
    const D3D12_BOX box = {x, y, 0, x + width, y + height, 1};
    list->CopyTextureRegion(&destination, 0, 0, 0, &source, &box);
    // Puts the texture back into the caller's state, so later barriers that name that state stay
    // valid.
    D3D12_RESOURCE_BARRIER back =
        CD3DX12_RESOURCE_BARRIER::Transition(texture, D3D12_RESOURCE_STATE_COPY_SOURCE, state, 0);
    list->ResourceBarrier(1, &back);
    list->Close();
    ID3D12CommandList* lists[] = {list};
    device->m_commandQueue->ExecuteCommandLists(1, lists);
    device->WaitForGpu();

    void* mapped = nullptr;
    const D3D12_RANGE readRange = {0, SIZE_T(rowPitch) * height};
    bool ok = SUCCEEDED(readback->Map(0, &readRange, &mapped)) && mapped;
    if (ok)
    {
        for (uint32_t row = 0; row < height; ++row)
        {
            // Drops the row padding: at width 100, row 2 is read from byte 1024 and written to
            // byte 800.
            std::memcpy(rgba + size_t(row) * width * 4,
                        static_cast<const uint8_t*>(mapped) + size_t(row) * rowPitch, size_t(width) * 4);
        }
        // The empty range tells the driver that the CPU changed nothing.
        const D3D12_RANGE nothingWritten = {0, 0};
        readback->Unmap(0, &nothingWritten);
    }
    readback->Release();
    return ok;
}

bool ReadBackTexel(CCommonDevice* device, ID3D12Resource* texture, D3D12_RESOURCE_STATES state, uint32_t x,
                   uint32_t y, uint8_t rgba[4])
{
    return ReadBackTexels(device, texture, state, x, y, 1, 1, rgba);
}
