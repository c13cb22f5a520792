#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace shaderasm
{

struct Chunk
{
    std::string fourcc;
    std::vector<uint8_t> data;
};

// Chunks laid out back to back after the header and offset table, with the
// checksum filled in.
std::vector<uint8_t> buildContainer(const std::vector<Chunk>& chunks);

struct ContainerReadResult
{
    bool ok = false;
    std::string error;
    bool checksumMatches = false;
    bool canonicalLayout = false; // buildContainer(chunks) would give the same bytes
};

// Every offset and size is checked against the file before it is used.
ContainerReadResult readContainer(const std::vector<uint8_t>& file, std::vector<Chunk>& chunks);

} // namespace shaderasm
