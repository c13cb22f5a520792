// GPU time stamps at the boundaries of a frame's passes, for the frame benchmark: the frame's recording
// marks the end of each pass on its command list, and after the frame's GPU wait the marks are read
// back as times. The game itself never makes one (the device's pointer stays null, and marking is then
// a null test).
#pragma once

#include "render/D3D12Headers.h"

#include <cstdint>

class CCommonDevice;

// The points of a frame that are marked, in the order in which the frame reaches them.
enum class FramePass : uint8_t
{
    FrameStart,
    ShadowTiles,      // shadow map: clear and field tiles
    ShadowObjects,    // shadow map: plain grid objects
    ShadowMasters,    // shadow map: instance masters
    ShadowCharacters, // shadow map: characters
    FarTerrain,       // main pass: clear and far terrain
    FieldTiles,
    GridObjects,
    Masters,
    Characters,
    FrameCopy, // the offscreen target into the back buffer
    Count
};

constexpr int32_t kFramePassCount = int32_t(FramePass::Count);

class CPassTimestamps
{
public:
    CPassTimestamps() = default;
    ~CPassTimestamps();
    CPassTimestamps(const CPassTimestamps&) = delete;
    CPassTimestamps& operator=(const CPassTimestamps&) = delete;

    // Query heap and readback buffer on the device; false where the platform gives no time stamps.
    bool Create(ID3D12Device* device, ID3D12CommandQueue* queue);
    // Forgets the marks of the last frame; called before a frame is recorded.
    void BeginFrame();
    // Writes the GPU time stamp of `pass` into the list (at most once per frame and pass).
    void Mark(ID3D12GraphicsCommandList* list, FramePass pass);
    // Copies this frame's stamps to the readback buffer; recorded last on the frame's list.
    void Resolve(ID3D12GraphicsCommandList* list);
    // After the frame's GPU wait: milliseconds from the previous mark of the frame to each mark (0 for
    // FrameStart and for marks the frame did not reach), and the whole span. False when nothing was read.
    bool Read(double (&passMs)[kFramePassCount], double& frameMs);

private:
    ID3D12QueryHeap* m_heap = nullptr;
    ID3D12Resource* m_readback = nullptr;
    uint64_t m_frequency = 0;
    bool m_marked[kFramePassCount] = {};
    bool m_resolved = false;
};

// Marks `pass` on the device's main command list when the device has pass time stamps.
void MarkPass(CCommonDevice* device, FramePass pass);
