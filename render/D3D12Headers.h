// The Direct3D 12 headers in the order MinGW needs them. With WIN32_LEAN_AND_MEAN windows.h leaves the RPC
// headers out, and d3d12.h would then find an rpcndr.h too old for it; objbase.h brings the right one first.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <directx/d3d12.h>
#include <directx/d3dx12.h>
#include <dxguids/dxguids.h>
#include <dxgi1_4.h>

// Methods returning a structure take it through an out-pointer with this compiler; these helpers keep
// those calls in one place.
inline D3D12_CPU_DESCRIPTOR_HANDLE CpuStart(ID3D12DescriptorHeap* heap)
{
    D3D12_CPU_DESCRIPTOR_HANDLE handle = {};
    if (heap)
    {
        heap->GetCPUDescriptorHandleForHeapStart(&handle);
    }
    return handle;
}

inline D3D12_GPU_DESCRIPTOR_HANDLE GpuStart(ID3D12DescriptorHeap* heap)
{
    D3D12_GPU_DESCRIPTOR_HANDLE handle = {};
    if (heap)
    {
        heap->GetGPUDescriptorHandleForHeapStart(&handle);
    }
    return handle;
}

// Releases a COM pointer that may be null and clears it.
template <typename T> void ReleaseAndClear(T*& p)
{
    if (p)
    {
        p->Release();
        p = nullptr;
    }
}

inline D3D12_RESOURCE_DESC DescOf(ID3D12Resource* resource)
{
    D3D12_RESOURCE_DESC desc = {};
    resource->GetDesc(&desc);
    return desc;
}
