#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace shaderasm
{

// The container checksum: MD5 rounds over everything after the checksum field,
// with the container's own (non-standard) final padding block.
std::array<uint32_t, 4> containerChecksum(const uint8_t* data, size_t size);

} // namespace shaderasm
