/*
 * Gives the GPU tests a small Direct3D 12 harness: a device, one direct queue, one command list
 * that stays open for recording, and a fence. Create or Attach has to succeed first, since the
 * other device calls go through m_device. Texture uploads, barriers and the tests' own draws are
 * recorded into the same list, and nothing reaches the GPU until Execute submits it, waits and
 * reopens the list. ReadBack calls Execute itself, so reading a texture also runs the work
 * recorded before it.
 */
#include "GpuBench.h"

#include <directx/d3dx12.h>
#include <dxgi1_4.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

// Packs red into the lowest byte and alpha into the highest, the byte order of R8G8B8A8 on a
// little-endian machine. Channels are expected in 0 to 1, as the mask wraps and does not clamp.
// Example: (1, 0.5, 0, 1) gives bytes 255, 128, 0, 255, that is 0xFF0080FF.
uint32_t Rgba(float r, float g, float b, float a)
{
    auto c = [](float v) { return uint32_t(std::lround(v * 255.0f)) & 0xFF; };
    return c(r) | c(g) << 8 | c(b) << 16 | c(a) << 24;
}

bool GpuBench::Create()
{
    // The software adapter under Wine is listed as hardware and only takes feature level 11_0.
    ComPtr<IDXGIFactory4> factory;
    if (FAILED(CreateDXGIFactory1(IID_PPV_ARGS(&factory))))
        return false;
    ComPtr<IDXGIAdapter1> adapter;
    for (UINT i = 0; factory->EnumAdapters1(i, &adapter) != DXGI_ERROR_NOT_FOUND; ++i)
    {
        DXGI_ADAPTER_DESC1 desc;
        adapter->GetDesc1(&desc);
        if (desc.Flags & DXGI_ADAPTER_FLAG_SOFTWARE)
            continue;
        // The first adapter that yields a device wins. If none does, the enumeration runs out with
        // m_device still null and the final return reports failure.
        if (SUCCEEDED(D3D12CreateDevice(adapter.Get(), D3D_FEATURE_LEVEL_11_0, IID_PPV_ARGS(&m_device))))
            break;
    }
    return m_device && CreateQueueAndList();
}

bool GpuBench::Attach(ID3D12Device* device)
{
    m_device = device;
    return m_device && CreateQueueAndList();
}

// A new command list is already in the recording state, so callers can record straight after this
// without a Reset.
bool GpuBench::CreateQueueAndList()
{
    D3D12_COMMAND_QUEUE_DESC queueDesc = {};
    queueDesc.Type = D3D12_COMMAND_LIST_TYPE_DIRECT;
    if (FAILED(m_device->CreateCommandQueue(&queueDesc, IID_PPV_ARGS(&m_queue))) ||
        FAILED(
            m_device->CreateCommandAllocator(D3D12_COMMAND_LIST_TYPE_DIRECT, IID_PPV_ARGS(&m_allocator))) ||
        FAILED(m_device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, m_allocator.Get(), nullptr,
                                           IID_PPV_ARGS(&m_list))) ||
        FAILED(m_device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(&m_fence))))
        return false;
    return true;
}

// Returns true only when the GPU has finished and the list is open again. A false result can leave
// the list closed, so recording should not continue after it.
bool GpuBench::Execute()
{
    if (FAILED(m_list->Close()))
        return false;
    ID3D12CommandList* lists[] = {m_list.Get()};
    m_queue->ExecuteCommandLists(1, lists);
    // The value is raised before signalling, so each submission waits for its own number and not
    // one already reached.
    ++m_fenceValue;
    if (FAILED(m_queue->Signal(m_fence.Get(), m_fenceValue)))
        return false;
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!event)
        return false;
    // The wait is bounded at 30 seconds, so a hung GPU fails the test instead of blocking the run.
    bool ok = SUCCEEDED(m_fence->SetEventOnCompletion(m_fenceValue, event)) &&
              WaitForSingleObject(event, 30000) == WAIT_OBJECT_0;
    CloseHandle(event);
    m_keepAlive.clear();
    // The order matters: an allocator may be reset only once the GPU is done with its commands,
    // and the list needs the reset allocator to record again.
    return ok && SUCCEEDED(m_device->GetDeviceRemovedReason()) && SUCCEEDED(m_allocator->Reset()) &&
           SUCCEEDED(m_list->Reset(m_allocator.Get(), nullptr));
}

ComPtr<ID3D12Resource> GpuBench::CreateTexture(DXGI_FORMAT format, uint32_t width, uint32_t height,
                                               uint16_t arraySize, D3D12_RESOURCE_FLAGS flags,
                                               const D3D12_CLEAR_VALUE* clear, D3D12_RESOURCE_STATES state)
{
    CD3DX12_HEAP_PROPERTIES heap(D3D12_HEAP_TYPE_DEFAULT);
    CD3DX12_RESOURCE_DESC desc =
        CD3DX12_RESOURCE_DESC::Tex2D(format, width, height, arraySize, 1, 1, 0, flags);
    ComPtr<ID3D12Resource> texture;
    if (FAILED(m_device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, state, clear,
                                                 IID_PPV_ARGS(&texture))))
        return nullptr;
    return texture;
}

ComPtr<ID3D12Resource> GpuBench::CreateUploadBuffer(const void* data, size_t size)
{
    CD3DX12_HEAP_PROPERTIES heap(D3D12_HEAP_TYPE_UPLOAD);
    CD3DX12_RESOURCE_DESC desc = CD3DX12_RESOURCE_DESC::Buffer(size);
    ComPtr<ID3D12Resource> buffer;
    // Resources on an upload heap must be created in the GENERIC_READ state.
    if (FAILED(m_device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc,
                                                 D3D12_RESOURCE_STATE_GENERIC_READ, nullptr,
                                                 IID_PPV_ARGS(&buffer))))
        return nullptr;
    void* mapped = nullptr;
    CD3DX12_RANGE noRead(0, 0);
    if (FAILED(buffer->Map(0, &noRead, &mapped)))
        return nullptr;
    std::memcpy(mapped, data, size);
    buffer->Unmap(0, nullptr);
    return buffer;
}

ComPtr<ID3D12Resource> GpuBench::CreateRgbaTexture(uint32_t width, uint32_t height,
                                                   const std::vector<uint32_t>& rgba)
{
    ComPtr<ID3D12Resource> texture =
        CreateTexture(DXGI_FORMAT_R8G8B8A8_UNORM, width, height, 1, D3D12_RESOURCE_FLAG_NONE, nullptr,
                      D3D12_RESOURCE_STATE_COPY_DEST);
    // Pixels are tightly packed, so exactly width * height values are required.
    if (!texture || rgba.size() != size_t(width) * height)
        return nullptr;
    D3D12_RESOURCE_DESC desc;
    texture->GetDesc(&desc);
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint;
    UINT64 total = 0;
    m_device->GetCopyableFootprints(&desc, 0, 1, 0, &footprint, nullptr, nullptr, &total);
    std::vector<uint8_t> staging(size_t(total), 0);
    // Rows are copied singly because the footprint pads each to a 256-byte pitch. With width 3, a
    // row holds 12 bytes and the next starts at 256.
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(&staging[footprint.Offset + size_t(y) * footprint.Footprint.RowPitch],
                    &rgba[size_t(y) * width], size_t(width) * 4);
    ComPtr<ID3D12Resource> upload = CreateUploadBuffer(staging.data(), staging.size());
    if (!upload)
        return nullptr;
    CD3DX12_TEXTURE_COPY_LOCATION dst(texture.Get(), 0);
    CD3DX12_TEXTURE_COPY_LOCATION src(upload.Get(), footprint);
    m_list->CopyTextureRegion(&dst, 0, 0, 0, &src, nullptr);
    Barrier(texture.Get(), D3D12_RESOURCE_STATE_COPY_DEST,
            D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE | D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE);
    // The command list holds no reference to the buffer, so it is kept here until Execute has
    // waited for the copy.
    m_keepAlive.push_back(upload);
    return texture;
}

void GpuBench::Barrier(ID3D12Resource* resource, D3D12_RESOURCE_STATES before, D3D12_RESOURCE_STATES after,
                       uint32_t subresource)
{
    CD3DX12_RESOURCE_BARRIER barrier =
        CD3DX12_RESOURCE_BARRIER::Transition(resource, before, after, subresource);
    m_list->ResourceBarrier(1, &barrier);
}

// The texture must be in the given state and is returned to it, so the caller can keep using it.
// On failure, out is left unchanged.
bool GpuBench::ReadBack(ID3D12Resource* texture, uint32_t subresource, D3D12_RESOURCE_STATES state,
                        Pixels& out)
{
    D3D12_RESOURCE_DESC desc;
    texture->GetDesc(&desc);
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT footprint;
    UINT rows = 0;
    UINT64 rowBytes = 0, total = 0;
    m_device->GetCopyableFootprints(&desc, subresource, 1, 0, &footprint, &rows, &rowBytes, &total);
    CD3DX12_HEAP_PROPERTIES heap(D3D12_HEAP_TYPE_READBACK);
    CD3DX12_RESOURCE_DESC bufferDesc = CD3DX12_RESOURCE_DESC::Buffer(total);
    ComPtr<ID3D12Resource> buffer;
    if (FAILED(m_device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &bufferDesc,
                                                 D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
                                                 IID_PPV_ARGS(&buffer))))
        return false;
    Barrier(texture, state, D3D12_RESOURCE_STATE_COPY_SOURCE);
    CD3DX12_TEXTURE_COPY_LOCATION dst(buffer.Get(), footprint);
    CD3DX12_TEXTURE_COPY_LOCATION src(texture, subresource);
    m_list->CopyTextureRegion(&dst, 0, 0, 0, &src, nullptr);
    Barrier(texture, D3D12_RESOURCE_STATE_COPY_SOURCE, state);
    if (!Execute())
        return false;
    void* mapped = nullptr;
    CD3DX12_RANGE all(0, size_t(total));
    if (FAILED(buffer->Map(0, &all, &mapped)))
        return false;
    out.width = footprint.Footprint.Width;
    out.height = rows;
    out.bytesPerPixel = uint32_t(rowBytes / footprint.Footprint.Width);
    out.bytes.resize(size_t(rowBytes) * rows);
    // Drops the row padding, so out.bytes is tightly packed: a 64-pixel RGBA8 row has 256 bytes, 4
    // per pixel.
    for (UINT y = 0; y < rows; ++y)
        std::memcpy(&out.bytes[size_t(y) * rowBytes],
                    static_cast<uint8_t*>(mapped) + footprint.Offset +
                        size_t(y) * footprint.Footprint.RowPitch,
                    size_t(rowBytes));
    // The empty range says the CPU wrote nothing.
    CD3DX12_RANGE none(0, 0);
    buffer->Unmap(0, &none);
    return true;
}

// A file that cannot be opened gives an empty vector, just like an empty file, so callers test for
// emptiness.
std::vector<char> GpuBench::ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
