// A float4 that one thread writes and another reads, always as a whole (never a mix of an old and a new
// value): the player position, written by the frame update and read by the streaming turns.
#pragma once

#include "render/GpuFormats.h"

#include <mutex>

class CSharedFloat4
{
public:
    CSharedFloat4() = default;
    CSharedFloat4(const CSharedFloat4&) = delete;

    CSharedFloat4& operator=(const Float4& value)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_value = value;
        return *this;
    }
    operator Float4() const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_value;
    }

private:
    mutable std::mutex m_lock;
    Float4 m_value = {};
};
