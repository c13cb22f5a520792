// A small Direct3D 12 bench for GPU tests: a device on the first hardware adapter at feature level 11_0,
// one direct queue and command list with a blocking GPU wait, colour and depth targets, buffers and
// pixel readback. Every call is the real platform; failures come back as false or null.
#pragma once

// With WIN32_LEAN_AND_MEAN, windows.h leaves the RPC headers out, and d3d12.h would then demand a newer
// rpcndr.h than MinGW's; COM's base header brings the right one in first.
#include <windows.h>
#include <objbase.h>

#include <directx/d3d12.h>
#include <dxguids/dxguids.h>
#include <wrl/client.h>

#include "tests/shaderasm_gpu/Pixels.h"

#include <cstdint>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

class GpuBench
{
public:
    bool Create();
    // Uses an existing device, with a queue and command list of the bench's own.
    bool Attach(ID3D12Device* device);
    ID3D12Device* Device() const { return m_device.Get(); }
    ID3D12GraphicsCommandList* List() const { return m_list.Get(); }
    ID3D12CommandQueue* Queue() const { return m_queue.Get(); }

    // Closes the list, runs it, waits for the GPU and reopens the list.
    bool Execute();

    // Committed 2D texture (array) in the default heap, in RENDER_TARGET or DEPTH_WRITE as its flags say.
    ComPtr<ID3D12Resource> CreateTexture(DXGI_FORMAT format, uint32_t width, uint32_t height,
                                         uint16_t arraySize, D3D12_RESOURCE_FLAGS flags,
                                         const D3D12_CLEAR_VALUE* clear, D3D12_RESOURCE_STATES state);
    // Upload-heap buffer holding a copy of data, in GENERIC_READ.
    ComPtr<ID3D12Resource> CreateUploadBuffer(const void* data, size_t size);
    // Texture in the default heap filled from rgba (R8G8B8A8_UNORM, one level), left in
    // PIXEL_SHADER_RESOURCE.
    ComPtr<ID3D12Resource> CreateRgbaTexture(uint32_t width, uint32_t height,
                                             const std::vector<uint32_t>& rgba);

    // Copies one subresource (in state `state`, restored afterwards) to the CPU.
    bool ReadBack(ID3D12Resource* texture, uint32_t subresource, D3D12_RESOURCE_STATES state, Pixels& out);

    // Reads a compiled shader object into bytes; empty when the file cannot be read.
    static std::vector<char> ReadFile(const std::string& path);

    void Barrier(ID3D12Resource* resource, D3D12_RESOURCE_STATES before, D3D12_RESOURCE_STATES after,
                 uint32_t subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES);

private:
    bool CreateQueueAndList();

    ComPtr<ID3D12Device> m_device;
    ComPtr<ID3D12CommandQueue> m_queue;
    ComPtr<ID3D12CommandAllocator> m_allocator;
    ComPtr<ID3D12GraphicsCommandList> m_list;
    ComPtr<ID3D12Fence> m_fence;
    uint64_t m_fenceValue = 0;
    std::vector<ComPtr<ID3D12Resource>> m_keepAlive;
};

// Packs 0..1 colour channels into an R8G8B8A8 texel.
uint32_t Rgba(float r, float g, float b, float a);
