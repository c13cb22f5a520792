#include "GpuTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace
{
// Records one frame that only clears the current back buffer, runs it and presents it, as the frame loop
// does (execute, present, wait).
void PresentClearedFrame(CCommonDevice& device, const float colour[4])
{
    device.m_commandAllocator->Reset();
    ID3D12GraphicsCommandList* list = device.m_commandList;
    list->Reset(device.m_commandAllocator, nullptr);
    ID3D12Resource* backBuffer = device.m_backBuffers[device.m_backBufferIndex];
    D3D12_CPU_DESCRIPTOR_HANDLE rtv = CpuStart(device.m_backBufferRtvHeap);
    rtv.ptr += SIZE_T(device.m_backBufferIndex) * device.m_backBufferRtvIncrement;
    const CD3DX12_RESOURCE_BARRIER toTarget = CD3DX12_RESOURCE_BARRIER::Transition(
        backBuffer, D3D12_RESOURCE_STATE_PRESENT, D3D12_RESOURCE_STATE_RENDER_TARGET, 0);
    const CD3DX12_RESOURCE_BARRIER toPresent = CD3DX12_RESOURCE_BARRIER::Transition(
        backBuffer, D3D12_RESOURCE_STATE_RENDER_TARGET, D3D12_RESOURCE_STATE_PRESENT, 0);
    list->ResourceBarrier(1, &toTarget);
    list->ClearRenderTargetView(rtv, colour, 0, nullptr);
    list->ResourceBarrier(1, &toPresent);
    list->Close();
    ID3D12CommandList* lists[] = {list};
    device.m_commandQueue->ExecuteCommandLists(1, lists);
    EXPECT_TRUE(device.Present());
    device.WaitForGpu();
}

// How many captured pixels lie within 3 of the colour in every channel.
size_t CountNear(const std::vector<uint32_t>& pixels, uint32_t rgb)
{
    size_t n = 0;
    for (uint32_t p : pixels)
    {
        const int dr = int((p >> 16) & 0xFF) - int((rgb >> 16) & 0xFF);
        const int dg = int((p >> 8) & 0xFF) - int((rgb >> 8) & 0xFF);
        const int db = int(p & 0xFF) - int(rgb & 0xFF);
        n += (std::abs(dr) <= 3 && std::abs(dg) <= 3 && std::abs(db) <= 3) ? 1 : 0;
    }
    return n;
}

// Captures the area until every pixel shows the colour (the display may take a moment to show a frame);
// returns how many did on the last capture.
size_t CaptureUntilShown(const RECT& area, uint32_t rgb)
{
    size_t shown = 0;
    const size_t total = size_t(area.right - area.left) * size_t(area.bottom - area.top);
    for (int attempt = 0; attempt < 40 && shown != total; ++attempt)
    {
        PumpMessages();
        std::vector<uint32_t> pixels;
        if (CaptureScreen(area, pixels))
        {
            shown = CountNear(pixels, rgb);
        }
        if (shown != total)
        {
            Sleep(50);
        }
    }
    return shown;
}

RECT ClientRectOnScreen(HWND window)
{
    RECT client = {};
    GetClientRect(window, &client);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    return {origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
}
} // namespace

TEST(PresentTest, ClearedFramesShowInTheDisplayWindowOnScreen)
{
    CCommonDevice1& device = SharedDevice();
    ASSERT_NE(device.m_device, nullptr);
    const RECT area = ClientRectOnScreen(SharedWindows().child);
    const size_t total = size_t(area.right - area.left) * size_t(area.bottom - area.top);
    ASSERT_GT(total, 0u);

    // Two frames, one per back buffer, each with its own colour; the window shows the last one whole.
    const struct
    {
        float colour[4];
        uint32_t rgb;
    } frames[] = {{{0.2f, 0.6f, 0.4f, 1.0f}, 0x339966u}, {{0.8f, 0.2f, 0.0f, 1.0f}, 0xCC3300u}};
    uint64_t previousIndex = device.m_backBufferIndex;
    for (const auto& frame : frames)
    {
        PresentClearedFrame(device, frame.colour);
        EXPECT_NE(device.m_backBufferIndex, previousIndex) << "the next frame goes to the other buffer";
        previousIndex = device.m_backBufferIndex;
        EXPECT_EQ(CaptureUntilShown(area, frame.rgb), total) << std::hex << frame.rgb;
    }
}

TEST(PresentTest, TopLevelWindowGetsTheSwapChain)
{
    // Kept to the end of the program, as the program keeps its device and windows.
    CTestWindows* windows = new CTestWindows(900, 80, 480, 270);
    CCommonDevice1* device = new CCommonDevice1();
    device->m_stopOnFailure = false;
    ASSERT_TRUE(device->Initialize(windows->popup)) << device->m_failure;
    device->m_commandList->Close();
    ID3D12CommandList* lists[] = {device->m_commandList};
    device->m_commandQueue->ExecuteCommandLists(1, lists);
    device->WaitForGpu();
    ASSERT_EQ(device->m_presentPath, PresentPath::SwapChain);
    ASSERT_NE(device->m_swapChain, nullptr);

    const RECT area = ClientRectOnScreen(windows->popup);
    const size_t total = size_t(area.right - area.left) * size_t(area.bottom - area.top);
    const float colour[4] = {0.0f, 0.4f, 1.0f, 1.0f};
    const uint64_t first = device->m_backBufferIndex;
    PresentClearedFrame(*device, colour);
    EXPECT_NE(device->m_backBufferIndex, first);
    // The frame loop presents every frame; a few frames may pass before the display shows one.
    size_t shown = 0;
    for (int frame = 0; frame < 20 && shown != total; ++frame)
    {
        PresentClearedFrame(*device, colour);
        PumpMessages();
        std::vector<uint32_t> pixels;
        shown = CaptureScreen(area, pixels) ? CountNear(pixels, 0x0066FFu) : 0;
    }
    EXPECT_EQ(shown, total);
}

TEST(PresentTest, OffscreenTargetReachesTheDisplayThroughTheQuadCopy)
{
    // The frame loop's road: the scene clears the offscreen target, pipeline 1 copies it to the back
    // buffer with the full-screen quad, and the frame is presented.
    CCommonDevice1& device = SharedDevice();
    ASSERT_NE(device.m_device, nullptr);
    ASSERT_TRUE(EnsurePipelines(device)) << device.m_failure;
    const RECT area = ClientRectOnScreen(SharedWindows().child);
    const size_t total = size_t(area.right - area.left) * size_t(area.bottom - area.top);
    for (int frame = 0; frame < 2; ++frame)
    {
        EXPECT_TRUE(PresentQuadCopy(device, device.m_offscreenSrvIndex, true));
    }
    // Every pixel of the presented buffer is the offscreen grey (0.8 is 204): none of the red survives.
    TexturePixels back;
    ASSERT_TRUE(ReadBackTexture(device, PresentedBackBuffer(device), D3D12_RESOURCE_STATE_PRESENT, back));
    const uint8_t grey[4] = {204, 204, 204, 255};
    size_t copied = 0;
    for (uint32_t y = 0; y < back.height; ++y)
    {
        for (uint32_t x = 0; x < back.width; ++x)
        {
            copied += std::memcmp(back.At(x, y), grey, 4) == 0;
        }
    }
    EXPECT_EQ(copied, size_t(back.width) * back.height);
    EXPECT_EQ(CaptureUntilShown(area, 0xCCCCCCu), total);
}
