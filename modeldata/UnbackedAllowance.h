#pragma once

// Memory that counts alone may ask a reader for: the zero rows and zero values that a count announces
// and no number of the file backs. It is in proportion to the file's size, so that a short file with a
// huge count cannot size an allocation, while the counts of real files, whose numbers are there, never
// touch it.

#include <cstdint>

class CUnbackedAllowance
{
public:
    // Eight bytes for each byte of the source, and 4 MB whatever its size.
    static constexpr uint64_t kBytesPerSourceByte = 8;
    static constexpr uint64_t kConstantBytes = 4ull << 20;

    CUnbackedAllowance() = default;
    explicit CUnbackedAllowance(uint64_t sourceBytes)
        : m_left(sourceBytes > (UINT64_MAX - kConstantBytes) / kBytesPerSourceByte
                     ? UINT64_MAX
                     : sourceBytes * kBytesPerSourceByte + kConstantBytes)
    {
    }

    // True, and the bytes are taken from what is left, when they fit; false changes nothing.
    bool Take(uint64_t bytes)
    {
        if (bytes > m_left)
        {
            return false;
        }
        m_left -= bytes;
        return true;
    }

private:
    uint64_t m_left = kConstantBytes;
};
