/*
 * Checks the shared device once it is set up: its objects, texture sizes, presentation choice,
 * fence and loader slots. The tests all work on the one device from SharedDevice(), so what one of
 * them changes is what the next one finds. For that reason the slot test hands its slots back at
 * the end, and the fence test compares with the value it read first rather than with a fixed
 * number. Pointers that a test goes on to use are checked with ASSERT, which ends the test before
 * a null is followed.
 */
#include "GpuTestSupport.h"

#include "render/CDescriptorPool.h"
#include "render/CLoaderSlots.h"

#include <gtest/gtest.h>

namespace
{
// The ASSERT on null leaves only this helper, not the calling test, so the test goes on to its
// next texture; `what` tells the failures apart.
void ExpectTexture(ID3D12Resource* resource, DXGI_FORMAT format, UINT64 width, UINT height, UINT16 slices,
                   const char* what)
{
    ASSERT_NE(resource, nullptr) << what;
    const D3D12_RESOURCE_DESC desc = DescOf(resource);
    EXPECT_EQ(desc.Format, format) << what;
    EXPECT_EQ(desc.Width, width) << what;
    EXPECT_EQ(desc.Height, height) << what;
    EXPECT_EQ(desc.DepthOrArraySize, slices) << what;
}
} // namespace

TEST(DeviceTest, InitialisesOnAChildWindowOfAPopup)
{
    CCommonDevice1& device = SharedDevice();
    // Checked first so that a failed setup prints the device's own message instead of a bare null
    // pointer.
    ASSERT_EQ(device.m_failure[0], L'\0') << device.m_failure;
    ASSERT_NE(device.m_device, nullptr);
    EXPECT_GE(device.m_featureLevel, D3D_FEATURE_LEVEL_11_0);
    EXPECT_NE(device.m_adapter, nullptr);
    EXPECT_NE(device.m_commandQueue, nullptr);
    EXPECT_NE(device.m_fence, nullptr);
    EXPECT_NE(device.m_commandList, nullptr);
    ASSERT_NE(device.m_loaderSlots, nullptr);
    ASSERT_NE(device.m_descriptorPool, nullptr);
    EXPECT_NE(device.m_descriptorPool->m_heap, nullptr);
    EXPECT_GT(device.m_descriptorPool->m_increment, 0u);
    // Room past the last slot for the widest table, so a table bound at any slot stays inside the heap.
    D3D12_DESCRIPTOR_HEAP_DESC heapDesc = {};
    device.m_descriptorPool->m_heap->GetDesc(&heapDesc);
    EXPECT_EQ(heapDesc.NumDescriptors, UINT(kDescriptorPoolSlots + kWidestDescriptorTable));
    EXPECT_EQ(heapDesc.Type, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    EXPECT_EQ(heapDesc.Flags, D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE);

    D3D12_FEATURE_DATA_ARCHITECTURE architecture = {};
    ASSERT_TRUE(SUCCEEDED(device.m_device->CheckFeatureSupport(D3D12_FEATURE_ARCHITECTURE, &architecture,
                                                               sizeof architecture)));
    EXPECT_EQ(device.m_uma, architecture.UMA ? 1 : 0);

    ExpectTexture(device.m_depthBuffer, DXGI_FORMAT_D32_FLOAT, 1920, 1080, 1, "depth buffer");
    ExpectTexture(device.m_shadowMap, DXGI_FORMAT_R32_TYPELESS, 2048, 2048, 3, "shadow map");
    ExpectTexture(device.m_offscreenTarget, DXGI_FORMAT_R8G8B8A8_UNORM, 1920, 1080, 1, "offscreen target");
    ExpectTexture(device.m_backBuffers[0], DXGI_FORMAT_R8G8B8A8_UNORM, 1920, 1080, 1, "back buffer 0");
    ExpectTexture(device.m_backBuffers[1], DXGI_FORMAT_R8G8B8A8_UNORM, 1920, 1080, 1, "back buffer 1");
    // Full mip chains: 1920 halves ten times down to 1, which makes 11 levels, and 2048 halves
    // eleven times, which makes 12.
    EXPECT_EQ(DescOf(device.m_depthBuffer).MipLevels, 11);
    EXPECT_EQ(DescOf(device.m_shadowMap).MipLevels, 12);

    ASSERT_NE(device.m_quadVertexBufferView, nullptr);
    // 128 bytes at a stride of 32 are four vertices, the number the quad's triangle strip draws.
    EXPECT_EQ(device.m_quadVertexBufferView->SizeInBytes, 128u);
    EXPECT_EQ(device.m_quadVertexBufferView->StrideInBytes, 32u);
    EXPECT_NE(device.m_mappedSceneConstants, nullptr);
    EXPECT_EQ(DescOf(device.m_sceneConstantBuffer).Width, 2560u);

    // Shadow map and offscreen views took the first two pool slots.
    EXPECT_EQ(device.m_shadowSrvIndex, 0u);
    EXPECT_EQ(device.m_offscreenSrvIndex, 1u);
    // The mark read back is the slot index plus one, 1 for slot 0 and 2 for slot 1.
    EXPECT_EQ(device.m_descriptorPool->UsedMark(0), 1);
    EXPECT_EQ(device.m_descriptorPool->UsedMark(1), 2);
    EXPECT_EQ(device.m_offscreenClearValue.Color[0], 0.8f);
    EXPECT_EQ(device.m_depthClearValue.DepthStencil.Depth, 1.0f);
}

TEST(DeviceTest, PresentationChoiceIsVisibleAndConsistent)
{
    CCommonDevice1& device = SharedDevice();
    ASSERT_NE(device.m_device, nullptr);
    if (device.m_swapChain)
    {
        EXPECT_EQ(device.m_presentPath, PresentPath::SwapChain);
    }
    else
    {
        EXPECT_EQ(device.m_presentPath, PresentPath::Cpu);
    }
    // The overlay is all or nothing: the frame loop tests only the device context.
    if (device.m_d2dDeviceContext)
    {
        EXPECT_NE(device.m_d2dTargets[0], nullptr);
        EXPECT_NE(device.m_d2dTargets[1], nullptr);
        EXPECT_NE(device.m_d3d11Context, nullptr);
    }
}

TEST(DeviceTest, WaitForGpuWhenIdleReturnsAtOnce)
{
    CCommonDevice1& device = SharedDevice();
    ASSERT_NE(device.m_fence, nullptr);
    const uint64_t before = device.m_fenceValue;
    const uint32_t index = device.WaitForGpu();
    // One wait raises the fence value by exactly one and returns only when the GPU has reached it.
    // The second wait must return the same index, so waiting alone does not move it.
    EXPECT_EQ(device.m_fenceValue, before + 1);
    EXPECT_EQ(device.m_fence->GetCompletedValue(), device.m_fenceValue);
    EXPECT_EQ(device.WaitForGpu(), index);
    EXPECT_EQ(device.m_fence->GetCompletedValue(), before + 2);
}

TEST(DeviceTest, LoaderSlotGivenBackIsOpenForTheNextLoader)
{
    CCommonDevice1& device = SharedDevice();
    ASSERT_NE(device.m_loaderSlots, nullptr);
    CLoaderSlotTable& slots = *device.m_loaderSlots;
    for (int32_t i = 0; i < kLoaderSlotCount; ++i)
    {
        // Slots are handed out from 0 upwards, which holds only if no earlier test kept one.
        ASSERT_EQ(slots.Take(), i);
    }
    EXPECT_EQ(slots.Take(), kNoLoaderSlot);

    // Slot 3 records a copy-free barrier, runs with a "frame", and is given back after the wait.
    ID3D12GraphicsCommandList* list = slots.m_lists[3];
    const CD3DX12_RESOURCE_BARRIER barrier = CD3DX12_RESOURCE_BARRIER::UAV(nullptr);
    list->ResourceBarrier(1, &barrier);
    slots.CloseList(3);
    ID3D12CommandList* lists[] = {list};
    device.m_commandQueue->ExecuteCommandLists(1, lists);
    device.WaitForGpu();
    slots.GiveBack(3);
    // Slot 3 is the only free one, so Take must return it. The barrier and the successful Close
    // then show that its list was open again for recording.
    ASSERT_EQ(slots.Take(), 3);
    list->ResourceBarrier(1, &barrier);
    EXPECT_EQ(list->Close(), S_OK);
    // The list was closed here directly, not through CloseList, so it is reopened by hand to leave
    // the slot as the table expects it. The allocator can stay as it is, since a closed list may
    // be reset on it.
    slots.m_lists[3]->Reset(slots.m_allocators[3], nullptr);

    // A slot whose loader recorded nothing was never closed and comes back open as it was.
    slots.GiveBack(7);
    ASSERT_EQ(slots.Take(), 7);
    // Close succeeds only on a list that is open, so S_OK is the proof that nothing had closed it.
    EXPECT_EQ(slots.m_lists[7]->Close(), S_OK);
    slots.m_allocators[7]->Reset();
    slots.m_lists[7]->Reset(slots.m_allocators[7], nullptr);

    // The device is shared, so a slot kept here would be missing for later tests.
    for (int32_t i = 0; i < kLoaderSlotCount; ++i)
    {
        slots.GiveBack(i);
    }
}
