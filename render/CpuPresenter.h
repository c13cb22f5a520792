// Drawing finished frames into a window with GDI, on a thread of its own, for the device's presentation
// through the CPU: the frame loop hands a frame over and goes on with the next one while this thread
// waits for the GPU to finish the frame, takes its pixels and draws them (scaled by the platform into the
// window), in the order they were handed over.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

struct ID3D12Fence;

class CCpuPresenter
{
public:
    // Fills `pixels` (R8G8B8A8 rows of `rowPitch` bytes, top row first) with the frame of back buffer
    // `index`; called on the presenter's thread once the GPU has finished that frame. False when the
    // pixels cannot be had.
    using ReadPixels = std::function<bool(uint32_t index, uint8_t* pixels, uint32_t rowPitch)>;

    CCpuPresenter(HWND window, int32_t width, int32_t height, ID3D12Fence* fence, ReadPixels read);
    // Finishes the frame in hand and stops the thread.
    ~CCpuPresenter();
    CCpuPresenter(const CCpuPresenter&) = delete;
    CCpuPresenter& operator=(const CCpuPresenter&) = delete;

    // Hands over back buffer `index`, to be drawn once the fence reaches `fenceValue`. Returns whether the
    // last frame drawn so far was drawn (true before the first).
    bool Hand(uint32_t index, uint64_t fenceValue);
    // Waits until no more than `pending` frames handed over are still to be drawn (or being drawn);
    // returns whether the last frame drawn was drawn.
    bool WaitUntilPending(size_t pending);

private:
    void Run();
    bool Draw(uint32_t index, uint64_t fenceValue);

    HWND m_window;
    int32_t m_width;
    int32_t m_height;
    uint32_t m_rowPitch;
    ID3D12Fence* m_fence;
    ReadPixels m_read;
    HANDLE m_fenceEvent = nullptr;
    std::vector<uint8_t> m_pixels;

    struct Frame
    {
        uint32_t index;
        uint64_t fenceValue;
    };
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Frame> m_frames; // the first is being drawn
    bool m_stop = false;
    bool m_lastDrawn = true;
    std::thread m_thread;
};
