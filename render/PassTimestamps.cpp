/*
 * Measures how long the GPU spends in each pass of a frame, using one timestamp query and one
 * 64-bit readback slot per pass. Create makes both, Mark writes a query at the end of a pass,
 * Resolve copies the marked queries into their slots and Read turns ticks into milliseconds. A
 * frame calls BeginFrame, Mark, Resolve and then Read, which maps the buffer without waiting, so
 * the GPU must have finished the list by then. The m_marked and m_resolved flags carry the frame's
 * state between these calls.
 */
#include "render/PassTimestamps.h"

#include "render/CCommonDevice.h"

CPassTimestamps::~CPassTimestamps()
{
    ReleaseAndClear(m_heap);
    ReleaseAndClear(m_readback);
}

bool CPassTimestamps::Create(ID3D12Device* device, ID3D12CommandQueue* queue)
{
    UINT64 frequency = 0;
    // Read divides by the frequency, so a queue that reports zero is refused before anything is
    // created.
    if (!device || !queue || FAILED(queue->GetTimestampFrequency(&frequency)) || frequency == 0)
    {
        return false;
    }
    m_frequency = frequency;
    D3D12_QUERY_HEAP_DESC desc = {};
    desc.Type = D3D12_QUERY_HEAP_TYPE_TIMESTAMP;
    desc.Count = UINT(kFramePassCount);
    if (FAILED(device->CreateQueryHeap(&desc, IID_PPV_ARGS(&m_heap))))
    {
        m_heap = nullptr;
        return false;
    }
    const CD3DX12_HEAP_PROPERTIES heap(D3D12_HEAP_TYPE_READBACK);
    const D3D12_RESOURCE_DESC buffer = CD3DX12_RESOURCE_DESC::Buffer(sizeof(uint64_t) * kFramePassCount);
    if (FAILED(device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &buffer,
                                               D3D12_RESOURCE_STATE_COPY_DEST, nullptr,
                                               IID_PPV_ARGS(&m_readback))))
    {
        m_readback = nullptr;
        return false;
    }
    return true;
}

void CPassTimestamps::BeginFrame()
{
    for (bool& marked : m_marked)
    {
        marked = false;
    }
    m_resolved = false;
}

void CPassTimestamps::Mark(ID3D12GraphicsCommandList* list, FramePass pass)
{
    const int32_t index = int32_t(pass);
    // A second mark of the same pass in one frame is dropped, so the first stamp stands.
    if (!m_heap || !list || index < 0 || index >= kFramePassCount || m_marked[index])
    {
        return;
    }
    // Timestamp queries have no begin; EndQuery alone records the time.
    list->EndQuery(m_heap, D3D12_QUERY_TYPE_TIMESTAMP, UINT(index));
    m_marked[index] = true;
}

void CPassTimestamps::Resolve(ID3D12GraphicsCommandList* list)
{
    if (!m_heap || !list)
    {
        return;
    }
    // Only the stamps written this frame: the others hold nothing to resolve.
    for (int32_t i = 0; i < kFramePassCount; ++i)
    {
        if (m_marked[i])
        {
            list->ResolveQueryData(m_heap, D3D12_QUERY_TYPE_TIMESTAMP, UINT(i), 1, m_readback,
                                   UINT64(i) * sizeof(uint64_t));
        }
    }
    m_resolved = true;
}

bool CPassTimestamps::Read(double (&passMs)[kFramePassCount], double& frameMs)
{
    for (double& ms : passMs)
    {
        ms = 0.0;
    }
    frameMs = 0.0;
    void* mapped = nullptr;
    const D3D12_RANGE range = {0, sizeof(uint64_t) * kFramePassCount};
    // Slot 0 is the origin of all the differences, so without FrameStart there is nothing to
    // measure from.
    if (!m_resolved || !m_marked[0] || FAILED(m_readback->Map(0, &range, &mapped)) || !mapped)
    {
        return false;
    }
    const uint64_t* stamps = static_cast<const uint64_t*>(mapped);
    const double toMs = 1000.0 / double(m_frequency);
    // With a frequency of 10,000,000 and stamps 1000, 21000, unmarked, 51000, the passes get 2.0,
    // 0 and 3.0 ms and the frame 5.0 ms: the time of an unmarked pass falls to the next marked
    // one.
    uint64_t previous = stamps[0];
    uint64_t last = stamps[0];
    for (int32_t i = 1; i < kFramePassCount; ++i)
    {
        if (!m_marked[i])
        {
            continue;
        }
        // A stamp before the previous one (a clock that is not monotonic across passes) counts as 0.
        passMs[i] = stamps[i] > previous ? double(stamps[i] - previous) * toMs : 0.0;
        previous = stamps[i] > previous ? stamps[i] : previous;
        last = previous;
    }
    frameMs = double(last - stamps[0]) * toMs;
    // The empty range tells the driver that the CPU changed nothing in the buffer.
    const D3D12_RANGE nothingWritten = {0, 0};
    m_readback->Unmap(0, &nothingWritten);
    return true;
}

void MarkPass(CCommonDevice* device, FramePass pass)
{
    if (device && device->m_passTimestamps)
    {
        device->m_passTimestamps->Mark(device->m_commandList, pass);
    }
}
