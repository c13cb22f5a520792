/*
 * Loads and assembles fixture shaders for the tests, and reads or patches the containers as
 * little-endian dwords. The dword helpers do no bounds checks, so callers must pass an offset with
 * four bytes left.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "Assembler.h"
#include "Checksum.h"

namespace shaderasm_test
{

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<uint8_t> assembleFixture(const std::string& name)
{
    std::string path = "fixtures/" + name;
    std::string text = readText(path);
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value;
    // execution goes on after a failure.
    EXPECT_FALSE(text.empty()) << path;
    shaderasm::AssembleResult r = shaderasm::assembleSource(text, path);
    EXPECT_TRUE(r.ok) << r.error;
    return r.container;
}

uint32_t readU32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

void writeU32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

void fixChecksum(std::vector<uint8_t>& container)
{
    std::array<uint32_t, 4> sum = shaderasm::containerChecksum(container.data(), container.size());
    for (int i = 0; i < 4; ++i)
        writeU32(container, 4 + 4 * i, sum[i]);
}

size_t chunkDataOffset(const std::vector<uint8_t>& c, const char* fourcc)
{
    uint32_t count = readU32(c, 28);
    for (uint32_t i = 0; i < count; ++i)
    {
        // Offsets are listed from byte 32 and point at the chunk's fourcc, with its size next, so
        // the data begins 8 bytes later.
        uint32_t off = readU32(c, 32 + 4 * i);
        if (std::memcmp(c.data() + off, fourcc, 4) == 0)
            return off + 8;
    }
    return 0;
}

} // namespace shaderasm_test
