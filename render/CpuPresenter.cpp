/*
 * Shows rendered frames in a window by CPU copy, on a thread of its own. Hand queues a frame index
 * with its fence value; the thread waits for that fence, reads the pixels through the supplied
 * callback and stretches them onto the client area. The queue, stop flag and last result share one
 * lock, and one condition variable signals both new work and finished frames.
 */
#include "render/CpuPresenter.h"

#include "render/D3D12Headers.h"

CCpuPresenter::CCpuPresenter(HWND window, int32_t width, int32_t height, ID3D12Fence* fence, ReadPixels read)
    : m_window(window), m_width(width), m_height(height), m_rowPitch(uint32_t(width) * 4), m_fence(fence),
      m_read(std::move(read))
{
    m_fenceEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    m_pixels.resize(size_t(m_rowPitch) * size_t(height));
    // Started last, since Run uses the event and the pixel buffer set up above.
    m_thread = std::thread([this] { Run(); });
}

CCpuPresenter::~CCpuPresenter()
{
    WaitUntilPending(0);
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
    CloseHandle(m_fenceEvent);
}

bool CCpuPresenter::Hand(uint32_t index, uint64_t fenceValue)
{
    std::unique_lock<std::mutex> hold(m_lock);
    // This is the result of the last frame finished so far, not of the one being queued.
    const bool drawn = m_lastDrawn;
    m_frames.push_back({index, fenceValue});
    hold.unlock();
    m_changed.notify_all();
    return drawn;
}

bool CCpuPresenter::WaitUntilPending(size_t pending)
{
    std::unique_lock<std::mutex> hold(m_lock);
    m_changed.wait(hold, [&] { return m_frames.size() <= pending; });
    return m_lastDrawn;
}

void CCpuPresenter::Run()
{
    std::unique_lock<std::mutex> hold(m_lock);
    for (;;)
    {
        m_changed.wait(hold, [this] { return !m_frames.empty() || m_stop; });
        if (m_frames.empty())
        {
            return;
        }
        const Frame frame = m_frames.front();
        // Drawing runs unlocked so that Hand can queue meanwhile. The frame stays at the front
        // until it is drawn, so WaitUntilPending(0) also waits for the one in progress.
        hold.unlock();
        const bool drawn = Draw(frame.index, frame.fenceValue);
        hold.lock();
        m_lastDrawn = drawn;
        m_frames.pop_front();
        m_changed.notify_all();
    }
}

bool CCpuPresenter::Draw(uint32_t index, uint64_t fenceValue)
{
    if (m_fence->GetCompletedValue() < fenceValue &&
        SUCCEEDED(m_fence->SetEventOnCompletion(fenceValue, m_fenceEvent)))
    {
        WaitForSingleObject(m_fenceEvent, INFINITE);
    }
    if (!m_read(index, m_pixels.data(), m_rowPitch))
    {
        return false;
    }
    BITMAPV4HEADER header = {};
    header.bV4Size = sizeof header;
    header.bV4Width = LONG(m_width);
    header.bV4Height = -LONG(m_height); // top-down rows
    header.bV4Planes = 1;
    header.bV4BitCount = 32;
    header.bV4V4Compression = BI_BITFIELDS;
    // Red sits in the lowest byte, so the masks have to spell out an order that differs from the
    // blue-first default of 32-bit bitmaps.
    header.bV4RedMask = 0x000000FF;
    header.bV4GreenMask = 0x0000FF00;
    header.bV4BlueMask = 0x00FF0000;
    RECT client = {};
    GetClientRect(m_window, &client);
    bool drawn = false;
    if (HDC dc = GetDC(m_window))
    {
        SetStretchBltMode(dc, COLORONCOLOR);
        drawn = StretchDIBits(dc, 0, 0, client.right - client.left, client.bottom - client.top, 0, 0, m_width,
                              m_height, m_pixels.data(), reinterpret_cast<const BITMAPINFO*>(&header),
                              DIB_RGB_COLORS, SRCCOPY) != 0;
        ReleaseDC(m_window, dc);
    }
    return drawn;
}
